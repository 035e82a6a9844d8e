/*
 * Supplies the one shared flat button look: a rounded fill in the button colour, lightened while
 * highlighted, and a caption font chosen from the caption text through GlyphFallback.
 */
#include "ui/NoPaintLookAndFeel.h"

#include "ui/GlyphFallback.h"

NoPaintLookAndFeel& NoPaintLookAndFeel::getInstance()
{
    // A function-local static, built on the first call and kept until the program exits.
    static NoPaintLookAndFeel instance;
    return instance;
}

juce::Colour NoPaintLookAndFeel::fillColourFor (juce::Colour backgroundColour, bool highlighted)
{
    if (! highlighted)
        return backgroundColour;

    // Each channel moves a sixth of the way towards 255, and alpha is kept. For black, 255 - 255 ×
    // 0.8333333 = 42.5, which is truncated to 42.
    auto lighten = [] (juce::uint8 c) { return (juce::uint8) (int) (255.0f - (255.0f - (float) c) * 0.8333333f); };
    return juce::Colour (lighten (backgroundColour.getRed()), lighten (backgroundColour.getGreen()),
                         lighten (backgroundColour.getBlue()), backgroundColour.getAlpha());
}

void NoPaintLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                               const juce::Colour& backgroundColour,
                                               bool shouldDrawButtonAsHighlighted, bool)
{
    g.setColour (fillColourFor (backgroundColour, shouldDrawButtonAsHighlighted));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), 3.0f);
}

juce::Font NoPaintLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    return GlyphFallback::wholeTextFont (button.getButtonText(), LookAndFeel_V4::getTextButtonFont (button, buttonHeight));
}
