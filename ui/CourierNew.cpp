/*
 * Picks the fixed-width face by checking the installed typeface names in order of preference,
 * falling back to JUCE's default monospaced face.
 */
#include "ui/CourierNew.h"

namespace CourierNew
{
namespace
{
juce::String firstInstalled (std::initializer_list<const char*> candidates, const juce::String& fallback)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    for (const auto* candidate : candidates)
        if (installed.contains (candidate, true))
            return juce::String (candidate);
    return fallback;
}
} // namespace

juce::String getFaceName()
{
    // Static, so the installed face list is scanned only once, on the first call, and the result
    // is reused after that.
    static const juce::String name =
        firstInstalled ({ "Courier New", "Liberation Mono" }, juce::Font::getDefaultMonospacedFontName());
    return name;
}

juce::Font font (float height)
{
    return juce::Font (getFaceName(), height, juce::Font::plain);
}
} // namespace CourierNew
