#pragma once

#include "ui/MonitorWindowComponent.h"
#include "ui/SecondaryWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

/** The "Monitor": a large, always-on-top overview of the decks for a second screen. Two or four deck
    rows, fixed when it is created; "Live" on a mini deck asks the owner to make that deck the timecode
    deck, and the owner's setTimecodeDeck marks it. Message thread. */
class MonitorWindow : public SecondaryWindow<MonitorWindowComponent>
{
public:
    std::function<void (uint8_t deck)> onDeckSelected;

    explicit MonitorWindow (bool fourDecks);

    void setTrackTitle (uint8_t deck, const juce::String& title, bool force) { content->setTrackTitle (deck, title, force); }
    void setArtist (uint8_t deck, const juce::String& text) { content->setArtist (deck, text); }
    void setAlbum (uint8_t deck, const juce::String& text) { content->setAlbum (deck, text); }
    void setBeat (uint8_t deck, int32_t beat) { content->setBeat (deck, beat); }
    void setPosition (uint8_t deck, double seconds, float outOffset) { content->setPosition (deck, seconds, outOffset); }
    void setTimecodeDeck (uint8_t deck) { content->setTimecodeDeck (deck); }
    void setFrameRate (double fps) { content->setFrameRate (fps); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorWindow)
};
