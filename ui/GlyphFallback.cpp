/*
 * Decides whether a face has a character by laying the character out and comparing its outline
 * with the outline the face gives a noncharacter. Answers are cached per face name, style and
 * character behind one mutex, so any thread may ask. The fallback faces are the installed members
 * of a fixed list, found once. fallbackRuns and wholeTextFont build on that test to pick a face
 * per character or per text. drawText lays each line out as runs, squeezes or truncates it, and
 * justifies it in the area.
 */
#include "ui/GlyphFallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <mutex>
#include <utility>

namespace GlyphFallback
{
namespace
{
// No face draws a noncharacter, so its outline is the face's "missing" glyph.
constexpr juce::juce_wchar noGlyphCharacter = 0x10ffff;

// Lays the one character out at the origin, so two outlines from the same face compare equal only
// when they are the same glyph.
juce::Path outlineOf (const juce::Font& font, juce::juce_wchar character)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, juce::String::charToString (character), 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    return outline;
}

// Faces, after the text's own, that draw what it lacks, widest coverage last: the first installed
// one that has a character draws it.
const juce::StringArray& fallbackFaceNames()
{
    // Built once, on first use; candidates keep their list order and those not installed are
    // dropped.
    static const juce::StringArray names = [] {
        const auto installed = juce::Font::findAllTypefaceNames();
        juce::StringArray found;
        for (const auto* candidate : { "DejaVu Sans", "Segoe UI", "Segoe UI Symbol", "Segoe UI Emoji", "Symbola",
                                       "Yu Gothic UI", "Microsoft YaHei UI", "Malgun Gothic", "Nirmala UI",
                                       "Unifont", "Unifont Upper" })
            if (installed.contains (candidate, true))
                found.add (candidate);
        return found;
    }();
    return names;
}

// One face's answers, looked up with its name and style worked out once per text.
struct FaceGlyphs
{
    // The cache key is name and style, so a bold and a plain face of one family are asked about
    // separately.
    explicit FaceGlyphs (const juce::Font& font)
        : reference (font.withHeight (20.0f)), // the answer does not depend on the height
          face (reference.getTypefaceName() + "/" + reference.getTypefaceStyle())
    {
    }

    bool has (juce::juce_wchar character) const
    {
        // White space counts as drawn without any outline comparison.
        if (juce::CharacterFunctions::isWhitespace (character))
            return true;

        // Labels ask on every paint.
        static std::mutex mutex;
        // Shared by every FaceGlyphs on every thread and never cleared; both maps grow by one
        // entry per new face, and the second by one per new character.
        static std::map<juce::String, juce::Path> missingOutlines;
        static std::map<std::pair<juce::String, juce::juce_wchar>, bool> known;
        const std::lock_guard<std::mutex> lock (mutex);

        const auto key = std::make_pair (face, character);
        if (const auto it = known.find (key); it != known.end())
            return it->second;

        // The missing glyph's outline is laid out once per face and reused for all later
        // characters.
        auto missing = missingOutlines.find (face);
        if (missing == missingOutlines.end())
            missing = missingOutlines.emplace (face, outlineOf (reference, noGlyphCharacter)).first;

        // Any outline that differs from the face's missing glyph counts as the face drawing the
        // character.
        const bool result = outlineOf (reference, character) != missing->second;
        known.emplace (key, result);
        return result;
    }

    juce::Font reference;
    juce::String face;
};
} // namespace

bool hasGlyph (const juce::Font& font, juce::juce_wchar character)
{
    return FaceGlyphs (font).has (character);
}

bool drawsWhole (const juce::String& text, const juce::Font& font)
{
    // The face key is worked out once for the whole text, not once per character.
    const FaceGlyphs glyphs (font);
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (! glyphs.has (*p))
            return false;
    return true;
}

juce::Font wholeTextFont (const juce::String& text, const juce::Font& font)
{
    auto missingIn = [&text] (const juce::Font& face) {
        const FaceGlyphs glyphs (face);
        int missing = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            missing += glyphs.has (*p) ? 0 : 1;
        return missing;
    };

    // A later face replaces the best only when it misses strictly fewer characters, so ties go to
    // the earlier one. Example: font misses 3, DejaVu Sans 1, Symbola 0 gives Symbola; the loop
    // stops there.
    int fewest = missingIn (font);
    juce::Font best = font;
    for (const auto& name : fallbackFaceNames())
    {
        if (fewest == 0)
            break;
        const juce::Font face (name, font.getHeight(), font.getStyleFlags());
        if (const int missing = missingIn (face); missing < fewest)
        {
            fewest = missing;
            best = face;
        }
    }
    return best;
}

void keepEveryGlyphDrawn (juce::TextEditor& editor, const juce::Font& font)
{
    // The font is captured by value so the handler keeps working after the caller's font is gone.
    auto fit = [&editor, font] {
        const auto face = wholeTextFont (editor.getText(), font);
        // The font is reapplied only when the chosen face differs from the editor's current one.
        if (face != editor.getFont())
            editor.applyFontToAllText (face);
    };
    fit();
    // The earlier handler is moved into the new one and still runs after the fit.
    editor.onTextChange = [fit, previous = std::move (editor.onTextChange)] {
        fit();
        if (previous)
            previous();
    };
}

std::vector<Run> fallbackRuns (const juce::String& text, const juce::Font& font)
{
    // Index 0 is the font itself; the fallback faces follow in list order.
    std::vector<juce::Font> faces { font };
    for (const auto& name : fallbackFaceNames())
        faces.emplace_back (name, font.getHeight(), font.getStyleFlags());
    std::vector<FaceGlyphs> glyphs (faces.begin(), faces.end());

    std::vector<Run> runs;
    // Starting at 0 puts leading white space in the font's own run.
    size_t current = 0;
    juce::String pending;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto character = *p;
        size_t face = current;
        // White space keeps the current face, so it stays in the run it falls in.
        if (! juce::CharacterFunctions::isWhitespace (character))
        {
            face = 0;
            while (face < faces.size() && ! glyphs[face].has (character))
                ++face;
            if (face == faces.size())
                face = 0;
        }

        // Example: "A★B" in a font lacking ★ that DejaVu Sans has gives the runs font "A", DejaVu
        // Sans "★", font "B".
        if (face != current && pending.isNotEmpty())
        {
            runs.push_back ({ faces[current], pending });
            pending.clear();
        }
        current = face;
        pending += juce::String::charToString (character);
    }
    if (pending.isNotEmpty())
        runs.push_back ({ faces[current], pending });
    return runs;
}

namespace
{
// Each run starts where the one before it ended, at the run font's string width; width returns the
// whole line's width.
juce::GlyphArrangement lineOfRuns (const juce::String& line, const juce::Font& font, float& width)
{
    juce::GlyphArrangement glyphs;
    width = 0.0f;
    for (const auto& run : fallbackRuns (line, font))
    {
        glyphs.addLineOfText (run.font, run.text, width, 0.0f);
        width += run.font.getStringWidthFloat (run.text);
    }
    return glyphs;
}

// Squeezes the line to the width, no narrower than the scale allows, then cuts it with "...".
void fitLine (juce::GlyphArrangement& glyphs, float width, float available, float minimumHorizontalScale,
              const juce::Font& font)
{
    if (width <= available || glyphs.getNumGlyphs() == 0)
        return;

    // Example: width 200, available 150, minimum 0.7 gives scale 0.75 and the line fits; with
    // minimum 0.9 it is 180 wide and gets cut.
    const float scale = juce::jmax (minimumHorizontalScale, available / width);
    glyphs.stretchRangeOfGlyphs (0, glyphs.getNumGlyphs(), scale);
    if (width * scale <= available)
        return;

    const juce::String ellipsis ("...");
    const float ellipsisWidth = font.getStringWidthFloat (ellipsis);
    int keep = glyphs.getNumGlyphs();
    // Glyphs are dropped from the end until the last kept one's right edge plus the ellipsis fits,
    // measured after the stretch.
    while (keep > 0 && glyphs.getGlyph (keep - 1).getRight() + ellipsisWidth > available)
        --keep;
    glyphs.removeRangeOfGlyphs (keep, -1);
    const float end = keep > 0 ? glyphs.getGlyph (keep - 1).getRight() : 0.0f;
    // The ellipsis is drawn in the text's own font and is not stretched.
    glyphs.addLineOfText (font, ellipsis, end, 0.0f);
}
} // namespace

void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
               juce::Justification justification, const juce::Font& font, float minimumHorizontalScale)
{
    if (text.isEmpty() || area.isEmpty())
        return;
    if (minimumHorizontalScale <= 0.0f)
        minimumHorizontalScale = juce::Font::getDefaultMinimumHorizontalScaleFactor();

    const auto lines = juce::StringArray::fromLines (text);
    const float lineHeight = font.getHeight();
    const float blockHeight = lineHeight * (float) lines.size();
    float top = area.getY();
    // Example: area 100 high, three lines of 20 gives a block of 60, so centred text starts 20
    // below the area's top.
    if (justification.testFlags (juce::Justification::bottom))
        top = area.getBottom() - blockHeight;
    else if (! justification.testFlags (juce::Justification::top))
        top = area.getY() + (area.getHeight() - blockHeight) * 0.5f;

    // Each line is justified horizontally across the area and centred vertically in its own row of
    // one line height.
    const juce::Justification alongLine (justification.getOnlyHorizontalFlags()
                                         | juce::Justification::verticallyCentred);
    for (int i = 0; i < lines.size(); ++i)
    {
        float width = 0.0f;
        auto glyphs = lineOfRuns (lines[i], font, width);
        fitLine (glyphs, width, area.getWidth(), minimumHorizontalScale, font);
        glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), top + lineHeight * (float) i, area.getWidth(),
                              lineHeight, alongLine);
        glyphs.draw (g);
    }
}
} // namespace GlyphFallback
