#pragma once

#include "ui/MinideckComponent.h"
#include "ui/WaveformComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

/** The monitor's content: a full-width waveform and a mini deck per deck row (two rows, or four when
    built for four decks), and three buttons that zoom all waveforms together. Deck numbers are 1 to 4;
    any other, and decks 3 and 4 of a two-deck monitor, are ignored. Message thread; the waveforms
    render on their own OpenGL threads. */
class MonitorWindowComponent : public juce::Component
{
public:
    std::function<void (uint8_t deck)> onDeckSelected;

    explicit MonitorWindowComponent (bool fourDecks);
    ~MonitorWindowComponent() override;

    /** The mini deck's title; the waveform is loaded again only for a new title or when forced (the
        track info or its waveform file has just arrived). */
    void setTrackTitle (uint8_t deck, const juce::String& title, bool force);
    void setArtist (uint8_t deck, const juce::String& text);
    void setAlbum (uint8_t deck, const juce::String& text);
    void setBeat (uint8_t deck, int32_t beat);
    void setPosition (uint8_t deck, double seconds, float outOffset);
    /** Marks that deck live and the others not; any other value changes nothing. */
    void setTimecodeDeck (uint8_t deck);
    void setFrameRate (double fps);

    bool hasFourDecks() const { return fourDecks; }
    float getZoom() const { return zoom; }
    /** For tests: the mini deck of deck 1 to 4 (null when it does not exist) and the waveforms. */
    MinideckComponent* getMinideck (int deck) const;
    WaveformComponent& getWaveform (int deck) { return waveforms[(size_t) juce::jlimit (1, 4, deck) - 1]; }
    juce::TextButton& getZoomInButton() { return zoomInButton; }
    juce::TextButton& getZoomOutButton() { return zoomOutButton; }
    juce::TextButton& getZoomResetButton() { return zoomResetButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    /** The mini deck of a deck number, or null for one outside 1 to 4 or without a mini deck. */
    MinideckComponent* minideckFor (uint8_t deck) const;
    void applyZoom();
    int shownDecks() const { return fourDecks ? 4 : 2; }

    juce::TextButton zoomInButton, zoomOutButton, zoomResetButton;
    std::array<std::unique_ptr<MinideckComponent>, 4> minidecks;
    std::array<WaveformComponent, 4> waveforms;
    std::array<juce::String, 4> titles;
    const bool fourDecks;
    float zoom = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorWindowComponent)
};
