#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace juce
{
class TextEditor;
}

/** The fonts the program's texts ask for by name, with the fallback used where a system lacks one. */
namespace ShowFonts
{
/** "Courier New" when the system has it, else the metric-compatible Liberation Mono, else JUCE's
    default monospaced face: timecode digits must keep their width. */
juce::String getCourierNewName();

juce::Font courierNew (float height);

/** True when the text holds a pictograph or dingbat that text faces such as Liberation and DejaVu
    do not draw ("➕", "🔄", "🫧"). */
bool needsCaptionFont (const juce::String& text);

/** The face that draws such a caption: Symbola (fonts-symbola) for symbols up to Unicode 9,
    Unifont Upper (fonts-unifont) for later pictographs such as "🫧"; the other one when only it
    is installed, else the default sans-serif face. */
juce::String getCaptionFontName (const juce::String& text);

juce::Font captionFont (const juce::String& text, float height);

/** A face that draws the symbol captions (such as the pencil and play signs of the cue list): the
    default faces of JUCE on Linux have no glyphs for them and would draw empty boxes. */
juce::String getSymbolFontName();

juce::Font symbols (float height);

/** True when the font's face draws the character (white space always counts). A face without it
    draws its "missing" box, or nothing, just as for a character that no face has. Any thread. */
bool hasGlyph (const juce::Font& font, juce::juce_wchar character);

/** True when the font draws every character of the text itself. */
bool drawsWhole (const juce::String& text, const juce::Font& font);

/** A piece of text and the font that draws it. */
struct Run
{
    juce::Font font;
    juce::String text;
};

/** Free text (track titles from a deck sender, cue labels, chat lines) cut into runs, each character
    in the first face that has it: the font itself, then the installed faces of wider coverage
    (DejaVu Sans, Symbola, Unifont on Linux; Segoe UI and its relatives on Windows). JUCE draws a
    missing glyph as an empty box and falls back to no other face. A character that no face has stays
    in the font. White space stays in the run it is in. */
std::vector<Run> fallbackRuns (const juce::String& text, const juce::Font& font);

/** The one face that draws the whole text: the font itself when it can, else the first fallback face
    that can, else the one that draws the most of it. For text editors, which draw in one face. */
juce::Font wholeTextFont (const juce::String& text, const juce::Font& font);

/** Keeps a text editor in a face that draws all of its text, as it is typed or pasted: the font
    while it draws everything, wholeTextFont otherwise. Chains any onTextChange the editor has. */
void keepEveryGlyphDrawn (juce::TextEditor& editor, const juce::Font& font);

/** Draws text in the area as Graphics::drawFittedText does for lines that fit, with every character
    in a face that has it: one row per line of the text, each squeezed horizontally down to
    minimumHorizontalScale (0 for JUCE's default) and then cut with "..." if it is still too wide. */
void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
               juce::Justification justification, const juce::Font& font, float minimumHorizontalScale);
} // namespace ShowFonts
