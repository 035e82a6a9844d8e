#include "ui/ControlWindow.h"

#include "ui/CloseOnlyWindow.h"

ControlWindow::ControlWindow (int titleBarButtons, const std::set<juce::String>& knownSources, bool fourDecks)
    : juce::DocumentWindow ("Control Window", juce::Colour (0xffd3d3d3), titleBarButtons, true),
      content (std::make_unique<ControlWindowComponent> (knownSources, fourDecks))
{
    CloseOnlyWindow::show (*this, *content);
}

ControlWindow::~ControlWindow()
{
    clearContentComponent();
}

void ControlWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
}

std::unique_ptr<ControlWindow> createControlWindow (int titleBarButtons, std::set<juce::String> knownSources,
                                                    bool fourDecks)
{
    return std::make_unique<ControlWindow> (titleBarButtons, knownSources, fourDecks);
}
