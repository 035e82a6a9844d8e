#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's one tooltip window, on the desktop so that a tip wider than its window is not cut
    off at the window's edge. Every window that has tips holds a juce::SharedResourcePointer to it:
    two tooltip windows would each show the same tip. Message thread. */
class DesktopTooltips : public juce::TooltipWindow
{
public:
    DesktopTooltips() : juce::TooltipWindow (nullptr, 500) {}
};
