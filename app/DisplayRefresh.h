#pragma once

#include "app/Settings.h"
#include "deckinput/DeckState.h"
#include "deckinput/MixerState.h"
#include "deckinput/TrackInfo.h"
#include "timecode/CurrentTimecode.h"
#include "timecode/EventLog.h"
#include "timecode/GuardedString.h"
#include "ui/CueFlash.h"
#include "ui/CueWindow.h"
#include "ui/DeckComponent.h"
#include "ui/MonitorWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

/** The main window's display refresh, one tick every 16 ms: what the receiver thread wrote (the
    timecode, the next cue, the deck and mixer records, the track infos, the event log) reaches the
    labels, the deck views and the open monitor and cue windows. It owns nothing it writes to; the
    records, views and windows are its owner's, reached through references. */
class DisplayRefresh
{
public:
    /** What the receiver thread writes and each tick reads. */
    struct Sources
    {
        const Settings& settings; // the deck count
        const CurrentTimecode& currentTimecode;
        const DeckState (&deckStates)[4];
        const MixerState& mixerState;
        const TrackInfo (&trackInfos)[4];
        std::mutex& deckDataMutex; // guards the deck, mixer and track records
        const std::atomic<float> (&deckOffsets)[4];
        const GuardedString& nextCueName;
        const std::atomic<double>& cueProgress;
        const std::atomic<int32_t>& cueCountdown;
        std::atomic<bool>& titlesChanged;  // taken and cleared by the tick that shows the new track infos
        std::atomic<bool>& sourcesChanged; // taken and cleared by the tick that refills the choosers
        const EventLog& eventLog;
    };

    /** What each tick writes. The windows are set only while they are open. */
    struct Views
    {
        juce::Label &status, &timecode, &nextCue, &eventLog;
        double& cueProgressShown; // the copy of cueProgress the progress bar reads
        const std::unique_ptr<DeckComponent> (&deckViews)[4];
        const std::unique_ptr<MonitorWindow>& monitorWindow;
        const std::unique_ptr<CueWindow>& cueWindow;
    };

    struct Hooks
    {
        /** Every tick: edits made in any window reach the other views, the decks' cues and the triggers. */
        std::function<void()> followStoreChanges;
        /** On a tick after the receiver met a new sender: the source choosers are filled again. */
        std::function<void()> rebuildSourceChoosers;
        /** Every tick: a text for the status line in place of the mixer's state (why there is no deck
            input), or empty. */
        std::function<juce::String()> statusInPlaceOfMixer;
    };

    DisplayRefresh (Sources sources, Views views, Hooks hooks);

    /** Message thread: one tick. */
    void refresh();

    /** Message thread: the track infos of the decks shown (two or four) on a monitor window, the titles
        forced or not (a forced title reads its waveform file again). */
    void showTrackInfos (MonitorWindow& window, bool forceTitles);

    /** The ticks so far, by which the MIDI timecode sender spaces its full frames. Any thread. */
    int32_t getTickCount() const noexcept { return tickCount.load(); }

private:
    int getShownDecks() const { return sources.settings.fourDecks ? 4 : 2; }
    void copyTrackInfos (TrackInfo (&tracks)[4]) const;
    /** The new track infos on every shown deck view and an open monitor window, the titles forced. */
    void showNewTrackInfos (const TrackInfo (&tracks)[4]);

    Sources sources;
    Views views;
    Hooks hooks;
    std::atomic<int32_t> tickCount { 0 };
    CueFlash cueFlash;
};
