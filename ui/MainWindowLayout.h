#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** Where each widget of the main window goes: fixed rows cut from the top, the deck views either
    side of a 250-pixel column of buttons. */
struct MainWindowLayout
{
    juce::Rectangle<int> statusLabel, alwaysOnTopButton, timecodeLabel, nextCueLabel, cueProgressBar;
    std::array<juce::Rectangle<int>, 4> deckSourceBoxes, deckViews;
    juce::Rectangle<int> goLiveButton, setlistButton, cuelistButton, controlButton, settingsButton, chatButton,
        monitorButton, cueWindowButton, controlSourceBox, eventLogLabel;

    /** Decks 3 and 4 and their choosers are laid out only with four decks; otherwise they stay empty. */
    static MainWindowLayout compute (int width, int height, bool fourDecks);
};
