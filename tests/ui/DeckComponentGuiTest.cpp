/*
 * Exercises DeckComponent, BeatCounterComponent and NoPaintLookAndFeel under a live JUCE GUI
 * environment. It covers layout in both orientations, the time, tempo and title labels, cue
 * recording, the setlist and zoom buttons, the live state and the beat boxes. Each test builds
 * decks through the fixture, which hands every deck its offset and cue stores and a settings flag,
 * so results can be checked in those stores afterwards. Tests reach the deck's children through
 * getParts and drive them with triggerClick. They call deliverPostedMessages before checking
 * anything a click may have posted to the message loop.
 */
#include "app/Settings.h"
#include "support/TestSupport.h"
#include "support/WaveformCacheFiles.h"
#include "ui/BeatCounterComponent.h"
#include "ui/DeckComponent.h"
#include "ui/NoPaintLookAndFeel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// Members are built in declaration order, so the GUI initialiser exists before the settings and
// stores and is torn down after them; every test gets fresh ones.
struct DeckComponentGuiTest : ::testing::Test
{
    DeckComponentGuiTest() { settings.setDefaults(); }

    // The name string follows only the mirrored flag, not the deck number. The record-cue test
    // flips settings.cuesFollowBeat after the deck exists and expects the deck to see the change.
    std::unique_ptr<DeckComponent> makeDeck (uint8_t deck = 1, bool mirrored = false)
    {
        return std::make_unique<DeckComponent> (mirrored ? "Deck B" : "Deck A", deck, mirrored, offsetStore, cueStore,
                                                settings.cuesFollowBeat);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    Settings settings;
    OffsetStore offsetStore;
    CueStore cueStore;
};

TEST_F (DeckComponentGuiTest, LayoutAt500By400ForDeckAAndMirroredDeckB)
{
    using R = juce::Rectangle<int>;
    using Parts = DeckComponent::Parts;
    // One row per child: a label for failure messages, an accessor into Parts, and the expected
    // bounds in deck A and in mirrored deck B.
    struct Case
    {
        const char* part;
        std::function<juce::Component&(Parts&)> of;
        R deckA, deckB;
    };
    // Mirroring reflects x across the 500-pixel width, so B's x is 500 minus A's x minus the
    // width. For example, the waveform at x 10 and 430 wide ends at 440 in A, so it starts at 60
    // in B. The three captions and the title and album labels keep the same place in both decks.
    const std::vector<Case> cases {
        { "inLabel", [] (Parts& p) -> juce::Component& { return p.in; }, { 10, 10, 130, 25 }, { 360, 10, 130, 25 } },
        { "outLabel", [] (Parts& p) -> juce::Component& { return p.out; }, { 10, 35, 130, 25 }, { 360, 35, 130, 25 } },
        { "beatCounter", [] (Parts& p) -> juce::Component& { return p.beatCounter; }, { 140, 25, 190, 20 }, { 170, 25, 190, 20 } },
        { "bpmLabel", [] (Parts& p) -> juce::Component& { return p.bpm; }, { 330, 25, 60, 20 }, { 110, 25, 60, 20 } },
        { "nameLabel", [] (Parts& p) -> juce::Component& { return p.name; }, { 390, 10, 100, 50 }, { 10, 10, 100, 50 } },
        { "waveform", [] (Parts& p) -> juce::Component& { return p.waveform; }, { 10, 60, 430, 75 }, { 60, 60, 430, 75 } },
        { "zoom in", [] (Parts& p) -> juce::Component& { return p.zoomIn; }, { 445, 60, 40, 22 }, { 15, 60, 40, 22 } },
        { "zoom out", [] (Parts& p) -> juce::Component& { return p.zoomOut; }, { 445, 87, 40, 22 }, { 15, 87, 40, 22 } },
        { "zoom reset", [] (Parts& p) -> juce::Component& { return p.zoomReset; }, { 445, 114, 40, 21 }, { 15, 114, 40, 21 } },
        { "Track", [] (Parts& p) -> juce::Component& { return *p.captions[0]; }, { 10, 135, 160, 30 }, { 10, 135, 160, 30 } },
        { "Artist", [] (Parts& p) -> juce::Component& { return *p.captions[1]; }, { 170, 135, 160, 30 }, { 170, 135, 160, 30 } },
        { "Album", [] (Parts& p) -> juce::Component& { return *p.captions[2]; }, { 330, 135, 160, 30 }, { 330, 135, 160, 30 } },
        { "titleLabel", [] (Parts& p) -> juce::Component& { return p.title; }, { 10, 165, 160, 30 }, { 10, 165, 160, 30 } },
        { "albumLabel", [] (Parts& p) -> juce::Component& { return p.album; }, { 330, 165, 160, 30 }, { 330, 165, 160, 30 } },
        { "cueList", [] (Parts& p) -> juce::Component& { return p.cueList; }, { 10, 205, 380, 168 }, { 110, 205, 380, 168 } }, // whole rows: 5 of 22 under a header of 28, and the buttons
        { "Live", [] (Parts& p) -> juce::Component& { return p.live; }, { 400, 205, 80, 50 }, { 20, 205, 80, 50 } },
        { "Reload", [] (Parts& p) -> juce::Component& { return p.reload; }, { 400, 265, 80, 30 }, { 20, 265, 80, 30 } },
        { "To Setlist", [] (Parts& p) -> juce::Component& { return p.toSetlist; }, { 400, 305, 80, 30 }, { 20, 305, 80, 30 } },
        { "Record Cue", [] (Parts& p) -> juce::Component& { return p.recordCue; }, { 400, 345, 80, 30 }, { 20, 345, 80, 30 } },
    };

    auto deckA = makeDeck (1, false);
    auto deckB = makeDeck (2, true);
    // Before any setSize the deck reports 300 by 300.
    EXPECT_EQ (deckA->getBounds(), R (0, 0, 300, 300));
    deckA->setSize (500, 400);
    deckB->setSize (500, 400);
    // The small-size check at the end reads through this same a, so it relies on Parts reaching
    // the deck's live children rather than copies of their bounds.
    auto a = deckA->getParts();
    auto b = deckB->getParts();
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.of (a).getBounds(), c.deckA) << c.part << " of deck A";
        EXPECT_EQ (c.of (b).getBounds(), c.deckB) << c.part << " of deck B";
    }
    // The name text leans toward the deck's outer edge: the right in A and the left in B.
    EXPECT_EQ (a.name.getJustificationType(), juce::Justification (juce::Justification::centredRight));
    EXPECT_EQ (b.name.getJustificationType(), juce::Justification (juce::Justification::centredLeft));

    // Small sizes leave the last pieces empty, never negative.
    deckA->setSize (40, 30);
    for (const auto& c : cases)
    {
        EXPECT_GE (c.of (a).getWidth(), 0) << c.part;
        EXPECT_GE (c.of (a).getHeight(), 0) << c.part;
    }
}

TEST_F (DeckComponentGuiTest, TheCueListShowsOnlyWholeRowsAboveItsButtons)
{
    // Decks of 400 pixels, as both layouts make them, and taller ones.
    for (const int height : { 400, 437, 520 })
    {
        auto deck = makeDeck();
        deck->setSize (625, height);
        auto& list = deck->getParts().cueList;
        auto& table = list.getTable();
        const int rowsArea = table.getHeight() - table.getHeaderHeight();
        EXPECT_GT (rowsArea, 0) << height;
        // The rows area below the header must be an exact multiple of the row height, so no
        // partial row shows.
        EXPECT_EQ (rowsArea % table.getRowHeight(), 0) << height;
        // The list's place is at most 200 high and ends 20 above the deck's edge; it gives away only
        // what a part row would have taken.
        const int placeBottom = list.getY() + std::min (200, height - 20 - list.getY());
        EXPECT_LE (list.getBottom(), placeBottom) << height;
        EXPECT_GT (list.getBottom(), placeBottom - table.getRowHeight()) << height;
    }
}

TEST_F (DeckComponentGuiTest, InAndOutTimes)
{
    // Each case sets a frame rate and a position in seconds, with an offset added for the out time
    // only.
    struct Case
    {
        double position, fps;
        float outOffset;
        const char *in, *out;
    };
    // 3725.5 s at 30 fps is 1 h 2 min 5 s plus 0.5 × 30 = 15 frames, and the out label adds the 10
    // s offset. 59.999 s at 25 fps gives 24 frames, not 25, so frames are truncated rather than
    // rounded.
    const Case cases[] = {
        { 3725.5, 30.0, 10.0f, "In:  01:02:05:15", "Out: 01:02:15:15" },
        { 59.999, 25.0, 0.0f, "In:  00:00:59:24", "Out: 00:00:59:24" },
        { -61.5, 30.0, 0.0f, "In:  00:-1:-1:-15", "Out: 00:-1:-1:-15" }, // "%02d" keeps the sign
        { 90000.0, 25.0, -3600.0f, "In:  25:00:00:00", "Out: 24:00:00:00" }, // not wrapped at 24 hours
        { 0.0, 30.0, 0.0f, "In:  00:00:00:00", "Out: 00:00:00:00" },
    };

    auto deck = makeDeck();
    auto parts = deck->getParts();
    // Before the first setPosition the labels hold a one-digit hour, unlike the two-digit hours
    // written later.
    EXPECT_EQ (parts.in.getText(), "In:  0:00:00:00");
    EXPECT_EQ (parts.out.getText(), "Out: 0:00:00:00");
    for (const auto& c : cases)
    {
        deck->setFrameRate (c.fps);
        deck->setPosition (c.position, c.outOffset);
        EXPECT_EQ (parts.in.getText(), c.in) << c.position;
        EXPECT_EQ (parts.out.getText(), c.out) << c.position;
    }

    // A frame rate change shows only with the next position.
    deck->setFrameRate (10.0);
    EXPECT_EQ (parts.in.getText(), "In:  00:00:00:00");

    // Nothing out of range reaches the conversion to int.
    deck->setPosition (std::nan (""), 0.0f);
    deck->setPosition (1e300, 0.0f);
}

// The deck skips setText when the new tempo equals the last one. Writing "marker" into the label
// reveals whether a call reformatted it.
TEST_F (DeckComponentGuiTest, TempoIsFormattedOnlyWhenItChanges)
{
    auto deck = makeDeck();
    auto& bpm = deck->getParts().bpm;

    deck->setBpm (0.0); // equal to the initial value: not shown
    EXPECT_EQ (bpm.getText(), "");
    deck->setBpm (126.0);
    // Tempo is shown with two decimals.
    EXPECT_EQ (bpm.getText(), "126.00");
    bpm.setText ("marker", juce::dontSendNotification);
    deck->setBpm (126.0);
    EXPECT_EQ (bpm.getText(), "marker");
    deck->setBpm (0.0);
    // 0.0 now differs from the stored 126, so it is formatted, although the same value was skipped
    // at the start.
    EXPECT_EQ (bpm.getText(), "0.00");
    deck->setBpm (std::nan (""));
    bpm.setText ("marker", juce::dontSendNotification);
    deck->setBpm (std::nan ("")); // a NaN always differs
    EXPECT_NE (bpm.getText(), "marker");
}

TEST_F (DeckComponentGuiTest, ATitleLoadsItsWaveformOnlyWhenNewOrForced)
{
    // A cache file named after the title is written first, so loading "Track One" finds a
    // waveform. Deleting the file later shows whether a call reads it again.
    const auto file = testsupport::writeWaveformCacheFile ("Track One", testsupport::emptyWaveformFile());
    ASSERT_TRUE (file.existsAsFile());

    auto deck = makeDeck();
    auto parts = deck->getParts();
    deck->setTrackTitle ("Track One", false);
    EXPECT_EQ (parts.title.getText(), "Track One");
    // getCurrentTitle reports the title just set, not only the label.
    EXPECT_EQ (deck->getCurrentTitle(), "Track One");
    EXPECT_TRUE (parts.waveform.isLoaded());

    ASSERT_TRUE (file.deleteFile());
    deck->setTrackTitle ("Track One", false); // unchanged: not even the waveform is read again
    EXPECT_TRUE (parts.waveform.isLoaded());

    deck->setTrackTitle ("Track One", true); // forced: read again, and now it is gone
    EXPECT_FALSE (parts.waveform.isLoaded());

    deck->setArtist ("Someone");
    deck->setAlbum ("Something");
    EXPECT_EQ (parts.artist.getText(), "Someone");
    EXPECT_EQ (parts.album.getText(), "Something");
}

TEST_F (DeckComponentGuiTest, RecordCueFollowsTheBeatButReportsSeconds)
{
    // Deck 3 is used so the reported deck number can be told apart from the default 1.
    auto deck = makeDeck (3);
    std::vector<std::tuple<int, double, juce::String>> reports;
    deck->onCuesChanged = [&] (uint8_t d, double p, const juce::String& t) { reports.emplace_back (d, p, t); };
    deck->setTrackTitle ("Beat Track", false);
    deck->setPosition (42.25, 0.0f);
    deck->setPosition2 (128.0);

    // With the flag on, the cue takes Position2 (128) and is labelled "128.00"; with it off, it
    // takes the seconds, labelled "42.25".
    settings.cuesFollowBeat = true;
    deck->getParts().recordCue.triggerClick();
    // Messages are delivered before the flag changes, so anything the click posted runs while the
    // flag still holds the value it was clicked with.
    testsupport::deliverPostedMessages();

    settings.cuesFollowBeat = false;
    deck->getParts().recordCue.triggerClick();
    deck->getParts().recordCue.triggerClick(); // the same label again adds nothing
    testsupport::deliverPostedMessages();

    // The seconds cue comes back first although it was recorded second, and a cue recorded by this
    // button has an empty exec.
    const auto cues = cueStore.getCuesForTrack ("Beat Track");
    ASSERT_TRUE (cues.has_value());
    ASSERT_EQ (cues->size(), 2u);
    EXPECT_EQ ((*cues)[0].label, "42.25");
    EXPECT_FLOAT_EQ ((*cues)[0].position, 42.25f);
    EXPECT_EQ ((*cues)[1].label, "128.00");
    EXPECT_FLOAT_EQ ((*cues)[1].position, 128.0f);
    EXPECT_TRUE ((*cues)[1].exec.isEmpty());

    // Three clicks give three reports: the repeated label that adds no cue is still reported.
    ASSERT_EQ (reports.size(), 3u);
    for (const auto& [d, p, t] : reports)
    {
        EXPECT_EQ (d, 3);
        EXPECT_DOUBLE_EQ (p, 42.25); // the seconds, even when the cue took Position2
        EXPECT_EQ (t, "Beat Track");
    }
}

TEST_F (DeckComponentGuiTest, ToSetlistAddsTheTitleWithNoOffsetAndKeepsAnExistingOne)
{
    auto deck = makeDeck();
    int changes = 0;
    deck->onSetlistChanged = [&] { ++changes; };

    deck->getParts().toSetlist.triggerClick(); // empty title, passed on as it is
    testsupport::deliverPostedMessages();
    // onSetlistChanged fires even for an empty title.
    EXPECT_EQ (changes, 1);

    offsetStore.addOffset ("Kept", 12.5f);
    deck->setTrackTitle ("Kept", false);
    deck->getParts().toSetlist.triggerClick();
    testsupport::deliverPostedMessages();
    EXPECT_EQ (changes, 2);
    // Adding the title again leaves the existing offset of 12.5 instead of resetting it to zero.
    EXPECT_FLOAT_EQ (offsetStore.getOffset ("Kept"), 12.5f);
}

TEST_F (DeckComponentGuiTest, ButtonsReportTheirDeckAndZoomHasNoBounds)
{
    auto deck = makeDeck (4, true);
    std::vector<std::string> calls;
    deck->onLiveClicked = [&] (uint8_t d) { calls.push_back ("live " + std::to_string (d)); };
    deck->onReloadClicked = [&] (uint8_t d) { calls.push_back ("reload " + std::to_string (d)); };
    auto parts = deck->getParts();
    parts.live.triggerClick();
    parts.reload.triggerClick();

    // Three zoom-ins at 1.2 each and one zoom-out at 0.75 give 1.728 × 0.75 = 1.296. The exact
    // product shows no clamp was applied.
    for (int i = 0; i < 3; ++i)
        parts.zoomIn.triggerClick();
    parts.zoomOut.triggerClick();
    testsupport::deliverPostedMessages();
    EXPECT_EQ (calls, (std::vector<std::string> { "live 4", "reload 4" }));
    EXPECT_FLOAT_EQ (deck->getZoom(), 1.0f * 1.2f * 1.2f * 1.2f * 0.75f);
    // The waveform's atomic zoom mirrors the deck's, and reset puts it back to 1.
    EXPECT_FLOAT_EQ (parts.waveform.zoom.load(), deck->getZoom());

    parts.zoomReset.triggerClick();
    testsupport::deliverPostedMessages();
    EXPECT_FLOAT_EQ (parts.waveform.zoom.load(), 1.0f);
}

TEST_F (DeckComponentGuiTest, LiveChangesTheButtonAndTheBackground)
{
    auto deck = makeDeck();
    deck->setSize (500, 400);
    auto& live = deck->getParts().live;
    // Samples the middle of a 5-by-5 snapshot at the deck's top-left corner, where no child sits
    // at this size (the in label starts at 10, 10), so only the background paints there.
    auto backgroundOf = [&] { return deck->createComponentSnapshot ({ 0, 0, 5, 5 }).getPixelAt (2, 2); };

    // The deck starts not live. setLive swaps both the button colour and the background, and
    // setLive(false) restores the button colour.
    EXPECT_EQ (live.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff148214));
    EXPECT_EQ (backgroundOf(), juce::Colour (0xff3c3c3c));
    deck->setLive (true);
    EXPECT_TRUE (deck->isLiveDeck());
    EXPECT_EQ (live.findColour (juce::TextButton::buttonColourId), juce::Colour (0xffbe8214));
    EXPECT_EQ (backgroundOf(), juce::Colour (0xff505050));
    deck->setLive (false);
    EXPECT_EQ (live.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff148214));
}

TEST_F (DeckComponentGuiTest, BeatBoxes)
{
    // In a 70-by-20 counter the four boxes are 10 wide and 19 apart, at x 0, 19, 38 and 57, each
    // at full height.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (BeatCounterComponent::boxBounds (k, 70, 20), juce::Rectangle<int> (k * 19, 0, 10, 20)) << k;

    BeatCounterComponent counter;
    counter.setSize (70, 20);
    // Reads each box at its centre (x = k × 19 + 5, y = 10) and returns the 1-based numbers of the
    // lit boxes. Every unlit box must be opaque black.
    auto lit = [&]
    {
        const auto image = counter.createComponentSnapshot (counter.getLocalBounds());
        std::vector<int> boxes;
        for (int k = 0; k < 4; ++k)
            if (image.getPixelAt (k * 19 + 5, 10) == juce::Colour (0xff33cc55))
                boxes.push_back (k + 1);
            else
                EXPECT_EQ (image.getPixelAt (k * 19 + 5, 10), juce::Colour (0xff000000)) << k;
        EXPECT_EQ (image.getPixelAt (15, 10).getAlpha(), 0); // between boxes: the parent shows
        return boxes;
    };

    counter.setBeat (3);
    // Beat 3 lights the third box, k = 2.
    EXPECT_EQ (lit(), std::vector<int> { 3 });
    counter.setBeat (5); // above 4: stored as 0 without a repaint
    EXPECT_EQ (counter.getBeat(), 0);
    EXPECT_TRUE (lit().empty());
    // A negative beat is kept as given and, like 0, lights no box.
    counter.setBeat (-1);
    EXPECT_EQ (counter.getBeat(), -1);
    EXPECT_TRUE (lit().empty());
}

TEST_F (DeckComponentGuiTest, ButtonLookAndSymbolCaptions)
{
    auto& look = NoPaintLookAndFeel::getInstance();
    // fillColourFor changes a highlighted black fill but passes an unhighlighted colour through
    // unchanged.
    EXPECT_EQ (NoPaintLookAndFeel::fillColourFor (juce::Colour (0xff000000), true), juce::Colour (0xff2a2a2a));
    EXPECT_EQ (NoPaintLookAndFeel::fillColourFor (juce::Colour (0xff148214), false), juce::Colour (0xff148214));

    // A highlighted black button is drawn in 42, 42, 42; the corners stay clear.
    juce::TextButton black ("x");
    black.setSize (40, 20);
    // The image starts fully transparent, so a corner alpha below 255 shows the background leaves
    // its corners undrawn.
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g (image);
        look.drawButtonBackground (g, black, juce::Colour (0xff000000), true, false);
    }
    EXPECT_EQ (image.getPixelAt (20, 10), juce::Colour (42, 42, 42));
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 255);

    juce::TextButton plain ("Live"), symbol (juce::String::fromUTF8 ("\xe2\x9e\x95")),
        bubbles (juce::String::fromUTF8 ("\xf0\x9f\xab\xa7"));
    // Qualifying the call with LookAndFeel_V4 bypasses the override to get the base font. Plain
    // text must get the base typeface, while symbol captions get other faces at the base height.
    EXPECT_EQ (look.getTextButtonFont (plain, 30).getTypefaceName(), look.LookAndFeel_V4::getTextButtonFont (plain, 30).getTypefaceName());
    // fonts-symbola and fonts-unifont are dependencies: these faces draw the glyphs.
    EXPECT_EQ (look.getTextButtonFont (symbol, 22).getTypefaceName(), "Symbola");
    EXPECT_EQ (look.getTextButtonFont (bubbles, 30).getTypefaceName(), "Unifont Upper");
    EXPECT_FLOAT_EQ (look.getTextButtonFont (symbol, 22).getHeight(), look.LookAndFeel_V4::getTextButtonFont (symbol, 22).getHeight());
}
} // namespace
