#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace juce
{
class TextEditor;
}

/** Text drawn with every character in a face that has it: JUCE draws a character that its font lacks
    as an empty box and falls back to no other face. */
namespace GlyphFallback
{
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
    that can, else the one that draws the most of it; at the font's height and style. For what draws
    in one face: text editors, and button captions with symbols ("➕" in Symbola, "🫧" in Unifont
    Upper, the cue list's pencil and play signs in DejaVu Sans). */
juce::Font wholeTextFont (const juce::String& text, const juce::Font& font);

/** Keeps a text editor in a face that draws all of its text, as it is typed or pasted: the font
    while it draws everything, wholeTextFont otherwise. Chains any onTextChange the editor has. */
void keepEveryGlyphDrawn (juce::TextEditor& editor, const juce::Font& font);

/** Draws text in the area as Graphics::drawFittedText does for lines that fit, with every character
    in a face that has it: one row per line of the text, each squeezed horizontally down to
    minimumHorizontalScale (0 for JUCE's default) and then cut with "..." if it is still too wide. */
void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
               juce::Justification justification, const juce::Font& font, float minimumHorizontalScale);
} // namespace GlyphFallback
