#include "ui/ShowFonts.h"

namespace ShowFonts
{
juce::String getCourierNewName()
{
    static const juce::String name = []
    {
        const auto installed = juce::Font::findAllTypefaceNames();
        for (const auto* candidate : { "Courier New", "Liberation Mono" })
            if (installed.contains (candidate, true))
                return juce::String (candidate);
        return juce::Font::getDefaultMonospacedFontName();
    }();
    return name;
}

juce::Font courierNew (float height)
{
    return juce::Font (getCourierNewName(), height, juce::Font::plain);
}
} // namespace ShowFonts
