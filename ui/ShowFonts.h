#pragma once

#include <juce_graphics/juce_graphics.h>

/** The fonts the program's texts ask for by name, with the fallback used where a system lacks one. */
namespace ShowFonts
{
/** "Courier New" when the system has it, else the metric-compatible Liberation Mono, else JUCE's
    default monospaced face: timecode digits must keep their width. */
juce::String getCourierNewName();

juce::Font courierNew (float height);
} // namespace ShowFonts
