#pragma once

#include "ui/GlyphFallbackLookAndFeel.h"

/** The flat button look shared by the main window, the deck views, the monitor and the control
    window: a rounded rectangle in the button colour, a little lighter under the mouse. */
class NoPaintLookAndFeel : public GlyphFallbackLookAndFeel
{
public:
    static NoPaintLookAndFeel& getInstance();

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Captions with symbols ("➕", "🫧") in a face that has their glyphs, at the usual size. */
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

    /** The colour drawn for a background colour, highlighted or not. */
    static juce::Colour fillColourFor (juce::Colour backgroundColour, bool highlighted);
};
