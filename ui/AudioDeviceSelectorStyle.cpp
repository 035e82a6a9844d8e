/*
 * Provides the one shared device-selector look. Its combo boxes draw as a black fill with a grey
 * 1-pixel border and a white chevron centred in the button area at the right.
 */
#include "ui/AudioDeviceSelectorStyle.h"

AudioDeviceSelectorStyle& AudioDeviceSelectorStyle::getInstance()
{
    // A function-local static, built thread-safely on the first call and kept until exit.
    static AudioDeviceSelectorStyle instance;
    return instance;
}

void AudioDeviceSelectorStyle::drawComboBox (juce::Graphics& g, int width, int height, bool /*isButtonDown*/,
                                             int /*buttonX*/, int /*buttonY*/, int buttonW, int /*buttonH*/,
                                             juce::ComboBox& /*box*/)
{
    g.fillAll (juce::Colour (0xff000000));

    g.setColour (juce::Colour (0xff505050));
    g.drawRect (0, 0, width, height, 1);

    // The chevron's centre is half a button width in from the right edge. For example, width 200
    // and buttonW 20 give cx = 190.
    const auto cx = (float) width - (float) buttonW * 0.5f;
    const auto cy = (float) height * 0.5f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 5.0f, cy - 1.0f);
    chevron.lineTo (cx, cy + 5.0f);
    chevron.lineTo (cx + 5.0f, cy - 1.0f);
    g.setColour (juce::Colour (0xffffffff));
    g.strokePath (chevron, juce::PathStrokeType (2.0f));
}
