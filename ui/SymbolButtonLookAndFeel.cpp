/*
 * Captions get 70% of the button height, at most 16, in a face drawing them whole.
 */
#include "ui/SymbolButtonLookAndFeel.h"

#include "ui/GlyphFallback.h"

juce::Font SymbolButtonLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    return GlyphFallback::wholeTextFont (button.getButtonText(), juce::Font (juce::jmin (16.0f, (float) buttonHeight * 0.7f)));
}
