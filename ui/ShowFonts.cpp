#include "ui/ShowFonts.h"

namespace ShowFonts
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

juce::String getCourierNewName()
{
    static const juce::String name =
        firstInstalled ({ "Courier New", "Liberation Mono" }, juce::Font::getDefaultMonospacedFontName());
    return name;
}

juce::Font courierNew (float height)
{
    return juce::Font (getCourierNewName(), height, juce::Font::plain);
}

namespace
{
bool isPictograph (juce::juce_wchar c)
{
    return (c >= 0x2190 && c <= 0x2bff) || (c >= 0x1f000 && c <= 0x1faff);
}

// Symbola's pictographs end with Unicode 9; Symbols and Pictographs Extended-A (U+1FA70 on) came later.
bool isLaterPictograph (juce::juce_wchar c)
{
    return c >= 0x1fa70 && c <= 0x1faff;
}
} // namespace

bool needsCaptionFont (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (isPictograph (*p))
            return true;
    return false;
}

juce::String getCaptionFontName (const juce::String& text)
{
    bool later = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        later = later || isLaterPictograph (*p);

    // Looked up once: buttons ask on every paint.
    static const juce::String symbolaFirst = firstInstalled ({ "Symbola", "Unifont Upper" }, juce::Font::getDefaultSansSerifFontName());
    static const juce::String unifontFirst = firstInstalled ({ "Unifont Upper", "Symbola" }, juce::Font::getDefaultSansSerifFontName());
    return later ? unifontFirst : symbolaFirst;
}

juce::Font captionFont (const juce::String& text, float height)
{
    return juce::Font (getCaptionFontName (text), height, juce::Font::plain);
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
