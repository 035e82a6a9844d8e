#include "ui/SymbolButtonLookAndFeel.h"

#include "ui/ShowFonts.h"

juce::Font SymbolButtonLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return ShowFonts::symbols (juce::jmin (16.0f, (float) buttonHeight * 0.7f));
}
