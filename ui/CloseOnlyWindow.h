#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** How the chat and control windows present themselves: the native title bar with only a close
    button on the right, resizable by the border without a corner resizer, the content shown at its
    own size without handing it to the window (the window class owns it), centred on the screen,
    then visible. */
namespace CloseOnlyWindow
{
void show (juce::DocumentWindow& window, juce::Component& content);
} // namespace CloseOnlyWindow
