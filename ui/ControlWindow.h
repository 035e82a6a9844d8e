#pragma once

#include "ui/ControlWindowComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>

/** The control window around its content. Message thread. */
class ControlWindow : public juce::DocumentWindow
{
public:
    ControlWindow (int titleBarButtons, const std::set<juce::String>& knownSources, bool fourDecks);
    ~ControlWindow() override;

    /** Calls onClose when it is set, as the last thing it does: the owner's callback deletes the window. */
    void closeButtonPressed() override;

    std::function<void()> onClose;
    std::unique_ptr<ControlWindowComponent> content;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlWindow)
};

/** A new control window, shown, owned by the caller. */
std::unique_ptr<ControlWindow> createControlWindow (int titleBarButtons, std::set<juce::String> knownSources,
                                                    bool fourDecks);
