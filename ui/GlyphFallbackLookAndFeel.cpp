/*
 * One shared look whose label drawing falls back to other faces only when needed. A label the font
 * can draw whole, or one being edited, is drawn by JUCE's own code. Otherwise background, text and
 * outline are drawn as JUCE does, with the text going through GlyphFallback::drawText.
 */
#include "ui/GlyphFallbackLookAndFeel.h"

#include "ui/GlyphFallback.h"

GlyphFallbackLookAndFeel& GlyphFallbackLookAndFeel::getInstance()
{
    static GlyphFallbackLookAndFeel instance;
    return instance;
}

void GlyphFallbackLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const juce::Font font (getLabelFont (label));
    if (label.isBeingEdited() || GlyphFallback::drawsWhole (label.getText(), font))
    {
        LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    // JUCE's label drawing, with the text drawn through the fallback faces.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    // A disabled label draws its text and outline at half alpha.
    const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    GlyphFallback::drawText (g, label.getText(), textArea.toFloat(), label.getJustificationType(), font,
                             label.getMinimumHorizontalScale());
    g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (label.getLocalBounds());
}
