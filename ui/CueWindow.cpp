/*
 * Sets up the cue window: content shown first, then resizable within its limits, placed at 500,
 * 200, kept above other windows and made visible.
 */
#include "ui/CueWindow.h"

CueWindow::CueWindow()
    : SecondaryWindow ("Cue Window", juce::Colour (0xffd3d3d3), juce::DocumentWindow::allButtons,
                       std::make_unique<CueWindowComponent>())
{
    showContent();
    setResizable (true, true);
    setBounds (500, 200, 600, 400);
    setResizeLimits (200, 100, 1000, 500);
    // Not opaque: the content paints black over it.
    setBackgroundColour (juce::Colour (0x00000000));
    setAlwaysOnTop (true);
    setVisible (true);
}
