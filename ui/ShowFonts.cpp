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

namespace
{
bool isSymbol (juce::juce_wchar c)
{
    return (c >= 0x2190 && c <= 0x2bff) || (c >= 0x1f000 && c <= 0x1faff);
}

// Symbola's pictographs end with Unicode 9; Symbols and Pictographs Extended-A (U+1FA70 on) came later.
bool isLaterPictograph (juce::juce_wchar c)
{
    return c >= 0x1fa70 && c <= 0x1faff;
}

bool isInstalled (const char* face)
{
    static const auto installed = juce::Font::findAllTypefaceNames();
    return installed.contains (face, true);
}
} // namespace

bool needsSymbolFont (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (isSymbol (*p))
            return true;
    return false;
}

juce::String getSymbolFontName (const juce::String& text)
{
    bool later = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        later = later || isLaterPictograph (*p);

    static const char* const symbolaFirst[] = { "Symbola", "Unifont Upper" };
    static const char* const unifontFirst[] = { "Unifont Upper", "Symbola" };
    for (const auto* face : later ? unifontFirst : symbolaFirst)
        if (isInstalled (face))
            return face;
    return juce::Font::getDefaultSansSerifFontName();
}

juce::Font symbolFont (const juce::String& text, float height)
{
    return juce::Font (getSymbolFontName (text), height, juce::Font::plain);
}
} // namespace ShowFonts
