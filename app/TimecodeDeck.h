#pragma once

#include "cues/Cue.h"
#include "cues/CueStore.h"
#include "cues/OffsetStore.h"
#include "timecode/GuardedString.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

/** Which deck slot drives the timecode, and what is kept per deck for it: the track's setlist offset,
    its cues, the script engine's track and the countdown to the timecode deck's next cue.

    The state is MainComponent's own members, reached through references, so the window, the receiver
    and this class all see the same values; the program around it answers through Hooks. Deck numbers
    other than 1 to 4 name no slot and never index an array. */
class TimecodeDeck
{
public:
    struct State
    {
        std::atomic<uint8_t>& timecodeDeck;
        std::atomic<float> (&deckOffsets)[4];
        std::vector<Cue> (&deckCues)[4];
        std::mutex& deckDataMutex; // guards deckCues (and the deck records)
        GuardedString& nextCueName;
        std::atomic<double>& cueProgress;
        std::atomic<int32_t>& cueCountdown;
    };

    struct Hooks
    {
        /** Any thread: the Title of the track on slot index (0 for deck 1), a copy taken under deckDataMutex. */
        std::function<juce::String (size_t index)> titleOf;
        /** Receiver thread: the position cues are compared with on slot index, Position2 while cues follow
            the beat, else Position. */
        std::function<double (size_t index)> cuePositionOf;
        std::function<bool()> cuesFollowBeat;
        /** Message thread, on a change of timecode deck: marks the deck views and tells the monitor window. */
        std::function<void (uint8_t deck)> showTimecodeDeck;
        /** Any thread (the receiver's on a new track): ScriptEngine::selectTrack, which takes only the
            engine's trigger lock. */
        std::function<void (const juce::String& title)> selectScriptTrack;
        /** Message thread, on a change of timecode deck: the LTC output starts a fresh frame. */
        std::function<void()> restartLtc;
    };

    TimecodeDeck (State state, OffsetStore& offsetStore, CueStore& cueStore, Hooks hooks);

    /** Message thread. The deck already driving the timecode re-reads only its offset; another deck
        becomes the timecode deck with its cues, offset and script track. 0 or any value above 4 leaves
        no deck driving the timecode. */
    void setTimecodeDeck (uint8_t deck);

    /** Any thread: the setlist offset of the deck's track, 0 when the setlist has none.
        Takes deckDataMutex for the title, then the offset store's lock; the title copy allocates. */
    void updateDeckOffset (int deck);

    /** Any thread: the cues of the deck's track, none when the cue store has none.
        Takes the cue store's lock, then deckDataMutex only for the swap; the new list allocates. */
    void loadDeckCues (int deck);

    /** Any thread (the receiver's on a new track): selects the deck's track in the script engine, only for
        the timecode deck. Takes deckDataMutex for the title, then the engine's trigger lock; allocates the title. */
    void updateScriptTrack (int deck);

    /** Receiver thread, after each timecode update of the timecode deck: progress, countdown and name
        of the next cue; 0, 0 and "" when there is none or no deck drives the timecode.
        Takes deckDataMutex, then nextCueName's lock; allocates nothing. */
    void updateCueProgress();

private:
    State state;
    OffsetStore& offsetStore;
    CueStore& cueStore;
    Hooks hooks;
};
