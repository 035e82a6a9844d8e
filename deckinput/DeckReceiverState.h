#pragma once

#include "deckinput/DeckDatagramHandler.h"

/** The records and flags a deck receiver fills, held in one place for a receiver without a
    MainComponent (tests, benchmarks, fuzzing). MainComponent keeps the same as its own members. */
struct DeckReceiverState
{
    MixerState mixerState;
    DeckState deckStates[4];
    TrackInfo trackInfos[4];
    std::mutex deckDataMutex;
    KnownSenders knownSources;
    DeckAssignments deckAssignments;
    std::mutex sourcesMutex;
    std::atomic<bool> sourcesChanged { false };
    std::atomic<bool> titlesChanged { false };
    std::atomic<uint8_t> timecodeDeck { 0 };
    WaveformTransfers pendingWaveforms;

    DeckDatagramHandler::Shared share()
    {
        return { mixerState,    deckStates,   trackInfos,     deckDataMutex,  knownSources,    deckAssignments,
                 sourcesMutex,  sourcesChanged, titlesChanged, timecodeDeck,  pendingWaveforms };
    }
};
