#pragma once

#include "ui/ShowLookAndFeel.h"

/** Text buttons whose captions are symbols, drawn in a face that has their glyphs. */
class SymbolButtonLookAndFeel : public ShowLookAndFeel
{
public:
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
};
