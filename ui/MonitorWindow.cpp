/*
 * Builds the monitor window at 1280 by 800 around its own content, and passes the content's deck
 * selection on to the window's onDeckSelected.
 */
#include "ui/MonitorWindow.h"

MonitorWindow::MonitorWindow (bool fourDecks)
    : SecondaryWindow ("Monitor", juce::Colour (0xffd3d3d3),
                       juce::DocumentWindow::minimiseButton | juce::DocumentWindow::maximiseButton
                           | juce::DocumentWindow::closeButton,
                       std::make_unique<MonitorWindowComponent> (fourDecks))
{
    // onDeckSelected is read on each click, so the owner may set it after construction; while it
    // is unset a click does nothing.
    content->onDeckSelected = [this] (uint8_t deck)
    {
        if (onDeckSelected)
            onDeckSelected (deck);
    };
    content->setSize (1280, 800);
    setBounds (50, 50, 1280, 800);
    showContent();
    setResizable (true, true);
    setResizeLimits (800, 400, 1920, 1080);
    setAlwaysOnTop (true);
    setVisible (true);
}
