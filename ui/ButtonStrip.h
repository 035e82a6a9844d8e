#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

/** The row of four buttons below the cue list and setlist tables: the strip y = height - 30, 30 high;
    each button (width - 10) / 4 wide, 10 pixels apart, left to right, each no wider than what is left
    of the strip (so the last comes out narrower). */
constexpr int buttonStripHeight = 30;

void layOutButtonStrip (std::initializer_list<juce::Component*> buttons, int width, int height);
