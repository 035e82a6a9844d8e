#pragma once

#include "ui/BeatCounterComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

/** One deck's compact panel in the monitor window: name, In and Out timecodes, beat in the bar, title
    and artist, and "Live" to make the deck the timecode deck. The green background marks the timecode
    deck. Message thread only. */
class MinideckComponent : public juce::Component
{
public:
    std::function<void (uint8_t deck)> onLiveClicked;

    MinideckComponent (const juce::String& name, uint8_t deckNumber);

    /** Each sets its label only when the text differs. */
    void setTrackTitle (const juce::String& text);
    void setArtist (const juce::String& text);
    void setAlbum (const juce::String& text);
    /** The In label for the seconds, the Out label for seconds + outOffset, at the frame rate. */
    void setPosition (double seconds, float outOffset);
    void setBeat (int32_t beat) { beatCounter.setBeat (beat); }
    void setLive (bool live);
    void setFrameRate (double fps) { frameRate = fps; }

    uint8_t getDeckNumber() const { return deckNumber; }
    bool isLiveDeck() const { return isLive; }
    double getPosition() const { return position; }
    double getFrameRate() const { return frameRate; }

    /** For tests: the parts as the operator sees them. */
    struct Parts
    {
        juce::Label &name, &in, &out;
        BeatCounterComponent& beatCounter;
        juce::Label &trackCaption, &title, &artistCaption, &artist, &albumCaption, &album;
        juce::TextButton& live;
    };
    Parts getParts()
    {
        return { nameLabel, inLabel, outLabel, beatCounter, trackCaption, titleLabel,
                 artistCaption, artistLabel, albumCaption, albumLabel, liveButton };
    }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    static void setIfChanged (juce::Label& label, const juce::String& text);

    const uint8_t deckNumber;
    bool isLive = false;
    double position = 0.0;
    double frameRate = 30.0;

    juce::Label nameLabel;
    juce::Label inLabel, outLabel;
    BeatCounterComponent beatCounter;
    juce::Label trackCaption, titleLabel, artistCaption, artistLabel, albumCaption, albumLabel;
    juce::TextButton liveButton { "Live" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MinideckComponent)
};
