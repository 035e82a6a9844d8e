#pragma once

#include "ui/GlyphFallbackLookAndFeel.h"

/** Text buttons whose captions are symbols, drawn in a face that has their glyphs. */
class SymbolButtonLookAndFeel : public GlyphFallbackLookAndFeel
{
public:
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
};
