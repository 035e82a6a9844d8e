/*
 * Sets up a document window with a close-only native title bar, then shows it centred.
 */
#include "ui/CloseOnlyWindow.h"

namespace CloseOnlyWindow
{
void show (juce::DocumentWindow& window, juce::Component& content)
{
    window.setUsingNativeTitleBar (true);
    window.setResizable (true, false);
    window.setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);
    window.setContentNonOwned (&content, true);
    // Keeps the size the content gave the window above.
    window.centreWithSize (window.getWidth(), window.getHeight()); // not over the main window's corner
    window.setVisible (true);
}
} // namespace CloseOnlyWindow
