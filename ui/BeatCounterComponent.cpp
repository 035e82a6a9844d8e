/*
 * Tracks the current beat and paints four boxes, lighting the one whose number matches it.
 */
#include "ui/BeatCounterComponent.h"

void BeatCounterComponent::setBeat (int32_t newBeat)
{
    if (newBeat == beat)
        return;

    if (newBeat > 4)
    {
        beat = 0;
        return;
    }

    beat = newBeat;
    repaint();
}

// With u = width / 7, box k starts at k * (2u - 1). Width 70 gives boxes 10 wide at x = 0, 19, 38
// and 57.
juce::Rectangle<int> BeatCounterComponent::boxBounds (int k, int width, int height)
{
    const int u = width / 7;
    return { k * (2 * u - 1), 0, u, height };
}

void BeatCounterComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::transparentBlack);

    for (int k = 0; k < 4; ++k)
    {
        g.setColour (beat == k + 1 ? juce::Colour (0xff33cc55) : juce::Colour (0xff000000));
        g.fillRoundedRectangle (boxBounds (k, getWidth(), getHeight()).toFloat(), 2.0f);
    }
}
