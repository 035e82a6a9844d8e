/*
 * Picks, once per process, the installed face used for monospaced timecode text and the one used
 * for symbol captions, falling back to JUCE's default monospaced or sans-serif face, and builds
 * plain fonts of a given height in them.
 */
#include "ui/ShowFonts.h"

namespace ShowFonts
{
namespace
{
// Candidates are tried in order, each matched ignoring case against every installed family name.
juce::String firstInstalled (std::initializer_list<const char*> candidates, const juce::String& fallback)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    for (const auto* candidate : candidates)
        if (installed.contains (candidate, true))
            return juce::String (candidate);
    return fallback;
}
} // namespace

juce::String getCourierNewName()
{
    // Looked up on the first call only; later calls return the same name.
    static const juce::String name =
        firstInstalled ({ "Courier New", "Liberation Mono" }, juce::Font::getDefaultMonospacedFontName());
    return name;
}

juce::Font courierNew (float height)
{
    return juce::Font (getCourierNewName(), height, juce::Font::plain);
}

juce::String getSymbolFontName()
{
    static const juce::String name =
        firstInstalled ({ "Segoe UI Symbol", "DejaVu Sans", "Symbola" }, juce::Font::getDefaultSansSerifFontName());
    return name;
}

juce::Font symbols (float height)
{
    return juce::Font (getSymbolFontName(), height, juce::Font::plain);
}
} // namespace ShowFonts
