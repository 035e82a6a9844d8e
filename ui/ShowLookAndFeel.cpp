/*
 * A single process-wide look and feel whose labels draw text their font lacks glyphs for through
 * the fallback faces, and otherwise exactly as JUCE draws them.
 */
#include "ui/ShowLookAndFeel.h"

#include "ui/ShowFonts.h"

ShowLookAndFeel& ShowLookAndFeel::getInstance()
{
    static ShowLookAndFeel instance;
    return instance;
}

void ShowLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const juce::Font font (getLabelFont (label));
    // While editing, the editor draws the text, so JUCE's own drawing is enough; so it is when the
    // font draws every character.
    if (label.isBeingEdited() || ShowFonts::drawsWhole (label.getText(), font))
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
    ShowFonts::drawText (g, label.getText(), textArea.toFloat(), label.getJustificationType(), font,
                         label.getMinimumHorizontalScale());
    g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (label.getLocalBounds());
}
