#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's look: JUCE's own, except that a label whose text its font cannot draw whole (a
    track title in Japanese, a cue named with a symbol) draws each character in a face that has it,
    where JUCE would draw empty boxes. The application makes it the default look; the program's other
    looks derive from it. */
class GlyphFallbackLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static GlyphFallbackLookAndFeel& getInstance();

    void drawLabel (juce::Graphics& g, juce::Label& label) override;
};
