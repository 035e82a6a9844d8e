#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Text buttons whose captions are symbols, drawn in a face that has their glyphs. */
class SymbolButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
};
