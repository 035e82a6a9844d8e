/*
 * Checks the glyph fallback helpers against real fonts, each test under its own GUI initialiser.
 * It covers per-character glyph checks, cutting free text into runs that each use a face holding
 * all their characters, and drawing labels through the fallback look and feel. It also covers
 * squeezing and cutting a line that is too wide, and switching a text editor's font as its text
 * changes. For the label checks, one helper renders a label with a given look to an image and the
 * other compares two images pixel by pixel. Because both looks are drawn through the same helper,
 * any difference between their images comes from the look alone.
 */
#include "ui/GlyphFallback.h"
#include "ui/GlyphFallbackLookAndFeel.h"
#include "ui/TableCellLabel.h"

#include "support/TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// No face has a noncharacter: drawn, it is the face's "missing" box.
const juce::String noGlyph = juce::String::charToString (0x10ffff);

// Renders the text in an 18-point white label, 320 by 30, with the given look and returns the
// snapshot; the look is detached before returning, so the label destroyed on return no longer
// refers to it.
juce::Image drawnLabel (juce::LookAndFeel& look, const juce::String& text)
{
    juce::Label label;
    label.setLookAndFeel (&look);
    label.setFont (juce::Font (18.0f));
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setText (text, juce::dontSendNotification);
    label.setBounds (0, 0, 320, 30);
    auto image = label.createComponentSnapshot (label.getLocalBounds(), false);
    label.setLookAndFeel (nullptr);
    return image;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // Images of different size never match; otherwise every pixel must be equal, so a single
    // differing pixel tells two renders apart.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST (GlyphFallback, FreeTextIsCutIntoRunsEachInAFaceThatDrawsIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::Font sans ("Liberation Sans", 16.0f, juce::Font::plain); // fonts-liberation is a dependency
    // The face's own answers anchor the run checks below: the Latin letter and the space are in
    // it, while the ideograph and the noncharacter are not.
    EXPECT_TRUE (GlyphFallback::hasGlyph (sans, 'A'));
    EXPECT_TRUE (GlyphFallback::hasGlyph (sans, ' '));
    EXPECT_FALSE (GlyphFallback::hasGlyph (sans, 0x65e5)); // 日
    EXPECT_FALSE (GlyphFallback::hasGlyph (sans, 0x10ffff));

    // The expected counts imply that spaces join a neighbouring run instead of starting one: A 日本
    // B splits only where the face changes, giving three runs, and ✓ Drop gives two.
    const struct
    {
        const char* text;
        size_t runs;
    } cases[] = {
        { "Deck A", 1 },
        { "Caf\xc3\xa9 \xd0\x9f\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80 \xce\xa9", 1 }, // Café Пример Ω: the face has them
        { "\xe2\x9c\x93 Drop", 2 },                                                     // ✓ Drop
        { "A \xe6\x97\xa5\xe6\x9c\xac B", 3 },                                          // A 日本 B
        { "Blue Monday (12\" Mix) \xf0\x9f\x8e\xa7", 2 },                               // 🎧 at the end
    };
    for (const auto& c : cases)
    {
        const auto text = juce::String::fromUTF8 (c.text);
        const auto runs = GlyphFallback::fallbackRuns (text, sans);
        juce::String joined;
        for (const auto& run : runs)
        {
            joined += run.text;
            // Every character of a run, spaces included, must be drawable by that run's font,
            // whichever face the run was given.
            for (auto p = run.text.getCharPointer(); ! p.isEmpty(); ++p)
                EXPECT_TRUE (GlyphFallback::hasGlyph (run.font, *p))
                    << text << ": " << juce::String::charToString (*p) << " in " << run.font.getTypefaceName();
        }
        // Joining the runs back must give the text unchanged, so the split never drops, repeats or
        // reorders characters.
        EXPECT_EQ (joined, text);
        EXPECT_EQ (runs.size(), c.runs) << text;
        if (c.runs == 1)
        {
            EXPECT_EQ (runs.front().font.getTypefaceName(), "Liberation Sans") << text;
        }
        // drawsWhole must agree with the split: it is true exactly for the one-run cases.
        EXPECT_EQ (GlyphFallback::drawsWhole (text, sans), c.runs == 1) << text;
    }

    // What no face has stays in the text's own face.
    const auto none = GlyphFallback::fallbackRuns ("a" + noGlyph, sans);
    // A character that no face draws does not open a fallback run, so "a" plus it stays one run in
    // Liberation Sans.
    ASSERT_EQ (none.size(), 1u);
    EXPECT_EQ (none[0].font.getTypefaceName(), "Liberation Sans");
}

TEST (GlyphFallback, ALabelDrawsJapaneseAndSymbolsWhereJucesOwnLookDrawsEmptyBoxes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::LookAndFeel_V4 juces;
    auto& show = GlyphFallbackLookAndFeel::getInstance();
    const auto japanese = juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac \xe2\x9c\x93"); // 日本 ✓
    // Has the same shape as the Japanese text (two characters, a space, one more), each a
    // missing-glyph box, so matching pixels mean the real characters were drawn as boxes.
    const auto boxes = noGlyph + noGlyph + " " + noGlyph;

    // JUCE's look draws the three as the same boxes as characters that exist nowhere: the fault.
    EXPECT_TRUE (samePixels (drawnLabel (juces, japanese), drawnLabel (juces, boxes)));
    // Through the fallback look, the same text must render differently from the boxes.
    EXPECT_FALSE (samePixels (drawnLabel (show, japanese), drawnLabel (show, boxes)));

    // Text the face draws whole looks exactly as before.
    for (const auto* text : { "Deck A", "In:  00:01:17:24", "Second Track" })
        EXPECT_TRUE (samePixels (drawnLabel (juces, text), drawnLabel (show, text))) << text;
}

TEST (GlyphFallback, ALineTooWideIsSqueezedThenCutWithAnEllipsis)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::Font sans ("Liberation Sans", 16.0f, juce::Font::plain);
    const auto text = juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac Very Long Title Of A Track");
    // Both images are 600 wide and start cleared, so any ink past the narrow bounds would be seen;
    // ink is any pixel with nonzero alpha.
    juce::Image wide (juce::Image::ARGB, 600, 24, true), narrow (juce::Image::ARGB, 600, 24, true);
    {
        juce::Graphics g (wide);
        g.setColour (juce::Colours::white);
        GlyphFallback::drawText (g, text, { 0, 0, 600, 24 }, juce::Justification::centredLeft, sans, 1.0f);
    }
    {
        juce::Graphics g (narrow);
        g.setColour (juce::Colours::white);
        GlyphFallback::drawText (g, text, { 0, 0, 120, 24 }, juce::Justification::centredLeft, sans, 1.0f);
    }
    // Returns the largest x holding any ink, or -1 for a blank image.
    auto rightmostInk = [] (const juce::Image& image) {
        int right = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    right = std::max (right, x);
        return right;
    };
    // With 600 pixels the whole line fits and reaches well past x = 150.
    EXPECT_GT (rightmostInk (wide), 150);
    // Given only 120 pixels, no ink may land past x = 120, even though the image itself is wider.
    EXPECT_LE (rightmostInk (narrow), 120);
    EXPECT_GT (rightmostInk (narrow), 90); // the ellipsis fills the end
}

TEST (GlyphFallback, AnEditorBeingTypedInSwitchesToAFaceThatDrawsAllOfItsText)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::Font sans ("Liberation Sans", 16.0f, juce::Font::plain);
    const auto japanese = juce::String::fromUTF8 ("Drop \xe6\x97\xa5\xe6\x9c\xac \xe2\x9c\x93"); // Drop 日本 ✓

    juce::TextEditor editor;
    editor.setFont (sans);
    int changes = 0;
    editor.onTextChange = [&changes] { ++changes; };
    // Installed after onTextChange is assigned; changes staying at 1 below shows that the editor's
    // own handler still runs once per change.
    GlyphFallback::keepEveryGlyphDrawn (editor, sans);

    editor.setText (japanese); // as typed: the change comes as a message
    // The font is checked only after posted messages are delivered, since the switch arrives
    // through a message.
    ASSERT_TRUE (testsupport::deliverPostedMessages());
    EXPECT_TRUE (GlyphFallback::drawsWhole (japanese, editor.getFont())) << editor.getFont().getTypefaceName();
    EXPECT_EQ (editor.getText(), japanese);
    EXPECT_EQ (changes, 1); // the editor's own handler still runs

    editor.setText ("Drop");
    ASSERT_TRUE (testsupport::deliverPostedMessages());
    // Text that the base face draws whole brings the editor back to exactly the base font.
    EXPECT_EQ (editor.getFont(), sans);

    // A table cell's editor does the same from the moment it opens.
    TableCellLabel cell;
    cell.setFont (sans);
    cell.show (0, 1, japanese);
    // Bounds are set before showEditor, and the editor's font is checked at once with no messages
    // delivered, so the switch must happen as the editor opens.
    cell.setBounds (0, 0, 300, 24);
    cell.showEditor();
    auto* cellEditor = cell.getCurrentTextEditor();
    ASSERT_NE (cellEditor, nullptr);
    EXPECT_TRUE (GlyphFallback::drawsWhole (japanese, cellEditor->getFont())) << cellEditor->getFont().getTypefaceName();
}
