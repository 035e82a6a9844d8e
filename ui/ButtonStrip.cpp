/*
 * Places the given buttons along the bottom strip, left to right, 10 pixels apart.
 */
#include "ui/ButtonStrip.h"

void layOutButtonStrip (std::initializer_list<juce::Component*> buttons, int width, int height)
{
    const int buttonWidth = (width - 10) / 4;
    int x = 0;
    for (auto* button : buttons)
    {
        // A button that starts past the right edge gets a width of 0 rather than a negative width.
        const int w = juce::jmax (0, juce::jmin (buttonWidth, width - x));
        button->setBounds (x, height - buttonStripHeight, w, buttonStripHeight);
        x += w + 10;
    }
}
