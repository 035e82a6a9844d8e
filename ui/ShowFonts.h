#pragma once

#include <juce_graphics/juce_graphics.h>

/** The fonts the program's texts ask for by name, with the fallback used where a system lacks one. */
namespace ShowFonts
{
/** "Courier New" when the system has it, else the metric-compatible Liberation Mono, else JUCE's
    default monospaced face: timecode digits must keep their width. */
juce::String getCourierNewName();

juce::Font courierNew (float height);

/** True when the text holds a pictograph or dingbat that text faces such as Liberation and DejaVu
    do not draw ("➕", "🔄", "🫧"). */
bool needsSymbolFont (const juce::String& text);

/** The face that draws the text's symbols: Symbola (fonts-symbola) for those up to Unicode 9,
    Unifont Upper (fonts-unifont) for the later pictographs such as "🫧"; the other one when only it
    is installed, else the default sans-serif face. */
juce::String getSymbolFontName (const juce::String& text);

juce::Font symbolFont (const juce::String& text, float height);
} // namespace ShowFonts
