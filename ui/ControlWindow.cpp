/*
 * Builds the control window around a new content component for the given known sources and deck
 * count, and shows it centred with only a close button.
 */
#include "ui/ControlWindow.h"

ControlWindow::ControlWindow (int titleBarButtons, const std::set<juce::String>& knownSources, bool fourDecks)
    : SecondaryWindow ("Control Window", juce::Colour (0xffd3d3d3), titleBarButtons,
                       std::make_unique<ControlWindowComponent> (knownSources, fourDecks))
{
    showCentredWithCloseButtonOnly();
}

std::unique_ptr<ControlWindow> createControlWindow (int titleBarButtons, std::set<juce::String> knownSources,
                                                    bool fourDecks)
{
    return std::make_unique<ControlWindow> (titleBarButtons, knownSources, fourDecks);
}
