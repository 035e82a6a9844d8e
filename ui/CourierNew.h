#pragma once

#include <juce_graphics/juce_graphics.h>

/** The face the timecode and other fixed-width texts ask for by name: "Courier New" when the system
    has it, else the metric-compatible Liberation Mono, else JUCE's default monospaced face, so that
    timecode digits keep their width. */
namespace CourierNew
{
juce::String getFaceName();

juce::Font font (float height);
} // namespace CourierNew
