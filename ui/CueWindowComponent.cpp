#include "ui/CueWindowComponent.h"

#include "ui/ShowFonts.h"

#include <cmath>

namespace
{
const juce::Colour cueRed (0xffff0000);
}

CueWindowComponent::CueWindowComponent()
{
    addAndMakeVisible (timecodeLabel);
    timecodeLabel.setFont (ShowFonts::courierNew (100.0f));
    timecodeLabel.setJustificationType (juce::Justification::centred);
    timecodeLabel.setText ("00:00:00:00", juce::dontSendNotification);
    timecodeLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));

    addAndMakeVisible (nextCueLabel);
    nextCueLabel.setFont (ShowFonts::courierNew (80.0f));
    nextCueLabel.setJustificationType (juce::Justification::centred);
    nextCueLabel.setText ("Cue Name", juce::dontSendNotification);
    nextCueLabel.setColour (juce::Label::textColourId, cueRed);
}

void CueWindowComponent::setCue (const juce::String& timecodeText, const juce::String& nextCueText)
{
    timecodeLabel.setText (timecodeText, juce::dontSendNotification);
    nextCueLabel.setText (nextCueText, juce::dontSendNotification);
}

void CueWindowComponent::flash()
{
    if (flashLevel <= 0.0f)
        flashLevel = 1.0f;
}

juce::Colour CueWindowComponent::flashColour (float level)
{
    // Halves go to the even neighbour (the default rounding mode): 0.5 gives 128.
    const auto alpha = level >= 1.0f ? 255 : (int) std::nearbyint (level * 255.0f);
    return juce::Colour ((juce::uint32) 0x00ffffff | ((juce::uint32) alpha << 24));
}

void CueWindowComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));

    // Changing the colour repaints the label and so this component behind it: the fade runs on by itself.
    if (flashLevel > 0.0f)
    {
        nextCueLabel.setColour (juce::Label::textColourId, flashColour (flashLevel));
        flashLevel = juce::jmax (0.0f, flashLevel - 0.1f);
    }
    else
    {
        nextCueLabel.setColour (juce::Label::textColourId, cueRed);
    }
}

void CueWindowComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int top = juce::jmin (h, h / 2 - 80); // negative below a height of 160
    const int t = juce::jmin (h - top, 100);
    timecodeLabel.setBounds (0, top, w, t);
    nextCueLabel.setBounds (0, top + t, w, juce::jmin (h - top - t, 80));
}
