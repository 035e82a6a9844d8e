#pragma once

#include "ui/ControlWindowComponent.h"
#include "ui/SecondaryWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <set>

/** The control window around its content. Message thread. */
class ControlWindow : public SecondaryWindow<ControlWindowComponent>
{
public:
    ControlWindow (int titleBarButtons, const std::set<juce::String>& knownSources, bool fourDecks);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlWindow)
};

/** A new control window, shown, owned by the caller. */
std::unique_ptr<ControlWindow> createControlWindow (int titleBarButtons, std::set<juce::String> knownSources,
                                                    bool fourDecks);
