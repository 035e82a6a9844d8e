/*
 * Lays the white timecode over the red next-cue text and shows whatever texts setCue receives.
 * flash() only starts the fade; each paint then takes the next colour from the flash. With a step
 * of 0.1 the white fades over ten paints before the red returns.
 */
#include "ui/CueWindowComponent.h"

#include "ui/CourierNew.h"

CueWindowComponent::CueWindowComponent()
{
    addAndMakeVisible (timecodeLabel);
    timecodeLabel.setFont (CourierNew::font (100.0f));
    timecodeLabel.setJustificationType (juce::Justification::centred);
    timecodeLabel.setText ("00:00:00:00", juce::dontSendNotification);
    timecodeLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));

    addAndMakeVisible (nextCueLabel);
    nextCueLabel.setFont (CourierNew::font (80.0f));
    nextCueLabel.setJustificationType (juce::Justification::centred);
    nextCueLabel.setText ("Cue Name", juce::dontSendNotification);
    // The idle red is also what the flash returns when no flash is running, so the first paint
    // leaves the colour as it is.
    nextCueLabel.setColour (juce::Label::textColourId, juce::Colour (CueFlash::idleColour));
}

void CueWindowComponent::setCue (const juce::String& timecodeText, const juce::String& nextCueText)
{
    timecodeLabel.setText (timecodeText, juce::dontSendNotification);
    nextCueLabel.setText (nextCueText, juce::dontSendNotification);
}

void CueWindowComponent::flash()
{
    // Nothing is repainted here: the first white shows at the component's next paint.
    nextCueFlash.start();
}

void CueWindowComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));

    // Changing the colour repaints the label and so this component behind it: the fade runs on by itself.
    nextCueLabel.setColour (juce::Label::textColourId, nextCueFlash.next());
}

void CueWindowComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int top = juce::jmin (h, h / 2 - 80); // negative below a height of 160
    // At a height of 400, top is 120, the timecode takes 100 and the next cue gets 220 to 300. At
    // 100, top is -30, the timecode still takes 100 and the next cue is squeezed to 30 pixels at
    // 70.
    const int t = juce::jmin (h - top, 100);
    timecodeLabel.setBounds (0, top, w, t);
    nextCueLabel.setBounds (0, top + t, w, juce::jmin (h - top - t, 80));
}
