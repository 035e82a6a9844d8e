/*
 * Keeps the per-deck cues, offsets and script track in step with the deck chosen to drive the
 * timecode. setTimecodeDeck handles a change: it tells the views, stores the deck, reloads that
 * deck's cues and offset, points the script engine at its track, and restarts the LTC output. Cue
 * lists are swapped in under deckDataMutex, and updateCueProgress reads them under the same lock,
 * so the receiver never sees a half-replaced list.
 */
#include "app/TimecodeDeck.h"

#include "timecode/CueCountdown.h"
#include "timecode/DeckSlot.h"

TimecodeDeck::TimecodeDeck (State stateToUse, OffsetStore& offsets, CueStore& cues, Hooks hooksToUse)
    : state (stateToUse),
      offsetStore (offsets),
      cueStore (cues),
      hooks (std::move (hooksToUse))
{
}

void TimecodeDeck::setTimecodeDeck (uint8_t deck)
{
    // For the same deck, no hook fires and only the offset is re-read.
    if (deck == state.timecodeDeck.load())
    {
        updateDeckOffset (deck);
        return;
    }

    if (hooks.showTimecodeDeck)
        hooks.showTimecodeDeck (deck);

    // The deck is stored before updateScriptTrack, which acts only for the current timecode deck.
    state.timecodeDeck = deck;
    loadDeckCues (deck);
    updateDeckOffset (deck);
    updateScriptTrack (deck);

    if (hooks.restartLtc)
        hooks.restartLtc();
}

void TimecodeDeck::updateDeckOffset (int deck)
{
    if (const auto index = DeckSlot::indexOf (deck))
        state.deckOffsets[*index] = offsetStore.getOffset (hooks.titleOf (*index));
}

void TimecodeDeck::loadDeckCues (int deck)
{
    const auto index = DeckSlot::indexOf (deck);
    if (! index)
        return;

    // The store is asked outside deckDataMutex; only the swap of the list is under it.
    auto cues = cueStore.getCuesForTrack (hooks.titleOf (*index));
    // An empty result gives an empty list, which clears the previous track's cues.
    std::vector<Cue> replacement = cues ? std::move (*cues) : std::vector<Cue>();
    const std::lock_guard<std::mutex> guard (state.deckDataMutex);
    state.deckCues[*index].swap (replacement);
}

void TimecodeDeck::updateScriptTrack (int deck)
{
    const auto index = DeckSlot::indexOf (deck);
    if (index && deck == state.timecodeDeck.load() && hooks.selectScriptTrack)
        hooks.selectScriptTrack (hooks.titleOf (*index));
}

void TimecodeDeck::updateCueProgress()
{
    CueCountdown result;
    if (const auto index = DeckSlot::indexOf (state.timecodeDeck.load()))
    {
        // A null hook counts as not following the beat.
        const bool followBeat = hooks.cuesFollowBeat && hooks.cuesFollowBeat();
        const auto pos = static_cast<float> (hooks.cuePositionOf (*index));
        const std::lock_guard<std::mutex> guard (state.deckDataMutex);
        result = CueCountdown::forCues (state.deckCues[*index], pos, followBeat);
    }

    // With no slot, the default CueCountdown is published.
    state.cueProgress = result.progress;
    state.nextCueName.set (result.nextCueName);
    state.cueCountdown = result.countdown;
}
