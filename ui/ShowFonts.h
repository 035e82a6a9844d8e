#pragma once

#include <juce_graphics/juce_graphics.h>

/** The fonts the program's texts ask for by name, with the fallback used where a system lacks one. */
namespace ShowFonts
{
/** "Courier New" when the system has it, else the metric-compatible Liberation Mono, else JUCE's
    default monospaced face: timecode digits must keep their width. */
juce::String getCourierNewName();

juce::Font courierNew (float height);

/** A face that draws the symbol captions (such as the pencil and play signs of the cue list): the
    default faces of JUCE on Linux have no glyphs for them and would draw empty boxes. */
juce::String getSymbolFontName();

juce::Font symbols (float height);
} // namespace ShowFonts
