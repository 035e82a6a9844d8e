// The monitor window on its own: layout, the mini decks fed as the refresh feeds them, deck
// selection, zoom, and deck numbers it must ignore.
#include "support/TestSupport.h"
#include "support/WaveformCacheFiles.h"
#include "ui/MonitorWindow.h"
#include "ui/WaveformCacheFile.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;

// One GUI initialiser serves the whole suite, and each test clears the temporary home before it
// writes any files of its own.
struct MonitorWindowGuiTest : ::testing::Test
{
    static void SetUpTestSuite() { juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { juceInit.reset(); }

    void SetUp() override { testsupport::clearTemporaryHome(); }

    // Builds only the monitor component, sized as asked (1280 by 800 by default), with no window
    // around it.
    static std::unique_ptr<MonitorWindowComponent> makeMonitor (bool fourDecks, int width = 1280, int height = 800)
    {
        auto monitor = std::make_unique<MonitorWindowComponent> (fourDecks);
        monitor->setSize (width, height);
        return monitor;
    }

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
};

TEST_F (MonitorWindowGuiTest, FourRowsOfWaveformAndMiniDeckUnderTheZoomButtons)
{
    auto monitor = makeMonitor (true);
    // Three 265-wide zoom buttons, 10 apart, sit at y 10: 438 + 265 + 10 = 713, and 713 + 265 + 10
    // = 988.
    EXPECT_EQ (monitor->getZoomInButton().getBounds(), Rect (438, 10, 265, 40));
    EXPECT_EQ (monitor->getZoomOutButton().getBounds(), Rect (713, 10, 265, 40));
    EXPECT_EQ (monitor->getZoomResetButton().getBounds(), Rect (988, 10, 265, 40));
    EXPECT_EQ (monitor->getZoomInButton().getButtonText(), juce::String::fromUTF8 ("\xe2\x9e\x95"));

    const char* const names[] = { "Deck A", "Deck B", "Deck C", "Deck D" };
    const int heights[] = { 150, 150, 150, 140 };
    for (int deck = 1; deck <= 4; ++deck)
    {
        // Rows are 200 apart from y 60; the waveform spans 0 to 844 and the mini deck 854 to 1280.
        // Each row gets 150, but the fourth, at 660, has only 140 left before the 800-pixel
        // bottom.
        const int y = 60 + (deck - 1) * 200;
        auto* minideck = monitor->getMinideck (deck);
        ASSERT_NE (minideck, nullptr);
        EXPECT_EQ (minideck->getDeckNumber(), deck);
        EXPECT_EQ (minideck->getBounds(), Rect (854, y, 426, heights[deck - 1])) << deck;
        EXPECT_EQ (monitor->getWaveform (deck).getBounds(), Rect (0, y, 844, heights[deck - 1])) << deck;
        EXPECT_EQ (monitor->getWaveform (deck).getParentComponent(), monitor.get());
        EXPECT_EQ (minideck->getParts().name.getText(), names[deck - 1]);
    }

    // The mini deck's own layout at a full row; no album shown.
    auto parts = monitor->getMinideck (1)->getParts();
    // At 426 by 150, the name and beat counter run across the top, the in and out times sit under
    // them beside the live button, and title and artist with their captions fill the last 70
    // pixels.
    EXPECT_EQ (parts.name.getBounds(), Rect (0, 0, 100, 40));
    EXPECT_EQ (parts.beatCounter.getBounds(), Rect (100, 15, 200, 10));
    EXPECT_EQ (parts.in.getBounds(), Rect (0, 40, 300, 20));
    EXPECT_EQ (parts.out.getBounds(), Rect (0, 60, 300, 20));
    EXPECT_EQ (parts.live.getBounds(), Rect (310, 40, 106, 40));
    EXPECT_EQ (parts.trackCaption.getBounds(), Rect (0, 80, 50, 70));
    EXPECT_EQ (parts.title.getBounds(), Rect (50, 80, 200, 70));
    EXPECT_EQ (parts.artistCaption.getBounds(), Rect (250, 80, 50, 70));
    EXPECT_EQ (parts.artist.getBounds(), Rect (300, 80, 126, 70));
    EXPECT_TRUE (parts.album.getBounds().isEmpty());
    EXPECT_TRUE (parts.albumCaption.getBounds().isEmpty());

    // The smallest window: row 2 is cut short, rows 3 and 4 get nothing.
    monitor->setSize (800, 400);
    // At 400 high, row 2 starts at 260 and gets the 140 pixels left; rows 3 and 4 start past the
    // bottom and get height zero.
    EXPECT_EQ (monitor->getMinideck (2)->getHeight(), 140);
    EXPECT_EQ (monitor->getMinideck (3)->getHeight(), 0);
    EXPECT_EQ (monitor->getMinideck (4)->getHeight(), 0);
    EXPECT_EQ (monitor->getWaveform (4).getHeight(), 0);
}

TEST_F (MonitorWindowGuiTest, TwoDeckMonitorHasNoMiniDecksCAndDAndIgnoresThem)
{
    auto monitor = makeMonitor (false);
    // In two-deck mode, mini decks 3 and 4 are null and waveforms 3 and 4 are not attached to the
    // monitor.
    EXPECT_EQ (monitor->getMinideck (3), nullptr);
    EXPECT_EQ (monitor->getMinideck (4), nullptr);
    EXPECT_EQ (monitor->getWaveform (3).getParentComponent(), nullptr);
    EXPECT_EQ (monitor->getWaveform (4).getParentComponent(), nullptr);
    // Seven children in all, and waveforms 3 and 4 are not among them.
    EXPECT_EQ (monitor->getNumChildComponents(), 3 + 4);

    // Deck 1 is marked live first, so the later calls can show whether they clear the mark.
    monitor->setTimecodeDeck (1);
    // Decks without a mini deck and numbers outside 1 to 4: nothing happens, nothing is read past
    // the arrays (the sanitizer build sees any such read).
    for (const uint8_t deck : { uint8_t { 0 }, uint8_t { 3 }, uint8_t { 4 }, uint8_t { 5 }, uint8_t { 255 } })
    {
        monitor->setTrackTitle (deck, "Stray", true);
        monitor->setArtist (deck, "Stray");
        monitor->setAlbum (deck, "Stray");
        monitor->setBeat (deck, 2);
        monitor->setPosition (deck, 12.0, 1.0f);
    }
    monitor->setTimecodeDeck (0);
    monitor->setTimecodeDeck (9);
    EXPECT_TRUE (monitor->getMinideck (1)->isLiveDeck()); // other values change nothing
    // 3 lies within 1 to 4 but has no mini deck here, yet it still moves the live mark off deck 1,
    // leaving no shown deck marked.
    monitor->setTimecodeDeck (3);
    EXPECT_FALSE (monitor->getMinideck (1)->isLiveDeck());
    EXPECT_FALSE (monitor->getMinideck (2)->isLiveDeck());

    // The stray records must leave both shown decks at their defaults.
    for (int deck = 1; deck <= 2; ++deck)
    {
        auto parts = monitor->getMinideck (deck)->getParts();
        EXPECT_EQ (parts.title.getText(), "No Track");
        EXPECT_EQ (parts.artist.getText(), "No Artist");
        EXPECT_EQ (parts.album.getText(), "No Album");
        EXPECT_EQ (parts.in.getText(), "In: 00:00:00:00");
        EXPECT_EQ (parts.out.getText(), "Out: 00:00:00:00");
        EXPECT_EQ (parts.beatCounter.getBeat(), 0);
    }
    // The stray titles loaded no waveform for deck 3.
    EXPECT_FALSE (monitor->getWaveform (3).isLoaded());
}

TEST_F (MonitorWindowGuiTest, MiniDecksShowTheDeckRecordsAtTheFrameRate)
{
    auto monitor = makeMonitor (true);
    monitor->setFrameRate (25.0);
    for (uint8_t deck = 1; deck <= 4; ++deck)
    {
        monitor->setTrackTitle (deck, "Title " + juce::String (deck), false);
        monitor->setArtist (deck, "Artist " + juce::String (deck));
        monitor->setAlbum (deck, "Album");
        monitor->setBeat (deck, deck);
        monitor->setPosition (deck, 10.5, 60.0f);
    }
    for (int deck = 1; deck <= 4; ++deck)
    {
        auto* minideck = monitor->getMinideck (deck);
        auto parts = minideck->getParts();
        EXPECT_EQ (parts.title.getText(), "Title " + juce::String (deck));
        EXPECT_EQ (parts.artist.getText(), "Artist " + juce::String (deck));
        EXPECT_EQ (parts.album.getText(), "Album");
        EXPECT_EQ (parts.beatCounter.getBeat(), deck);
        // Position 10.5 s at 25 fps is 10 s and frame 12 (0.5 × 25 = 12.5, cut to 12); the out
        // time adds the 60 passed as the third argument, giving 70.5 s, shown as 00:01:10:12.
        EXPECT_EQ (parts.in.getText(), "In:  00:00:10:12");
        EXPECT_EQ (parts.out.getText(), "Out: 00:01:10:12");
        EXPECT_DOUBLE_EQ (minideck->getPosition(), 10.5);
        EXPECT_DOUBLE_EQ (minideck->getFrameRate(), 25.0);
    }
}

TEST_F (MonitorWindowGuiTest, ATitleReloadsItsWaveformOnlyWhenNewOrForced)
{
    const auto file = testsupport::writeWaveformCacheFile ("Song", testsupport::emptyWaveformFile());
    ASSERT_TRUE (file.existsAsFile());

    auto monitor = makeMonitor (true);
    // Only deck 4 loads the cache file written for its title; deck 3 stays empty.
    monitor->setTrackTitle (4, "Song", false);
    EXPECT_TRUE (monitor->getWaveform (4).isLoaded());
    EXPECT_FALSE (monitor->getWaveform (3).isLoaded());

    // Deleting the file makes a re-read visible, because a read now finds nothing and unloads the
    // waveform.
    ASSERT_TRUE (file.deleteFile());
    monitor->setTrackTitle (4, "Song", false); // unchanged: the file is not read again
    EXPECT_TRUE (monitor->getWaveform (4).isLoaded());
    monitor->setTrackTitle (4, "Song", true); // forced: read again, and now it is gone
    EXPECT_FALSE (monitor->getWaveform (4).isLoaded());
}

TEST_F (MonitorWindowGuiTest, LiveAsksTheOwnerAndOnlySetTimecodeDeckMarksADeck)
{
    MonitorWindow window (true);
    window.setVisible (false); // off the shared test display: other tests read the screen
    EXPECT_EQ (window.getName(), "Monitor");
    EXPECT_TRUE (window.isAlwaysOnTop());
    // The content keeps its 1280-pixel default width inside the window.
    EXPECT_EQ (window.getContent().getBounds().getWidth(), 1280);
    std::vector<int> selected;
    window.onDeckSelected = [&] (uint8_t deck) { selected.push_back (deck); };
    int closes = 0;
    window.onClose = [&] { ++closes; };

    auto& content = window.getContent();
    // triggerClick delivers the click through the message loop, so the test pumps messages until
    // the callback reports a deck.
    content.getMinideck (2)->getParts().live.triggerClick();
    testsupport::pumpMessagesUntil ([&] { return ! selected.empty(); }, std::chrono::seconds (5));
    EXPECT_EQ (selected, std::vector<int> { 2 });
    // Clicking live only reports the deck to the owner; the deck is not marked until
    // setTimecodeDeck names it.
    EXPECT_FALSE (content.getMinideck (2)->isLiveDeck());

    // Each timecode deck marks itself and unmarks every other deck, so the expected table is the
    // identity.
    const bool expectedLive[4][4] = { { true, false, false, false }, { false, true, false, false },
                                      { false, false, true, false }, { false, false, false, true } };
    for (uint8_t deck = 1; deck <= 4; ++deck)
    {
        window.setTimecodeDeck (deck);
        for (int d = 1; d <= 4; ++d)
            EXPECT_EQ (content.getMinideck (d)->isLiveDeck(), expectedLive[deck - 1][d - 1]) << (int) deck << " " << d;
    }
    // The live background, and the button keeps its colour.
    const auto snapshot = content.getMinideck (4)->createComponentSnapshot ({ 400, 5, 10, 5 });
    // The 10 by 5 patch at x 400, y 5 lies right of the beat counter and above the live button, so
    // pixel (2, 2) shows the row's background.
    EXPECT_EQ (snapshot.getPixelAt (2, 2), juce::Colour (0xff1c7f2d));
    EXPECT_EQ (content.getMinideck (4)->getParts().live.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff146432));

    // closeButtonPressed hands off to onClose, which is called once.
    window.closeButtonPressed();
    EXPECT_EQ (closes, 1);
}

TEST_F (MonitorWindowGuiTest, ZoomButtonsZoomEveryShownWaveformTogether)
{
    // Both modes run the same click sequence; in two-deck mode, waveforms 3 and 4 must stay at
    // zoom 1.0.
    for (const bool fourDecks : { true, false })
    {
        auto monitor = makeMonitor (fourDecks);
        const int shown = fourDecks ? 4 : 2;
        auto zoomOf = [&] (int deck) { return monitor->getWaveform (deck).zoom.load(); };

        monitor->getZoomInButton().triggerClick();
        monitor->getZoomInButton().triggerClick();
        // The clicks arrive as messages, so the test waits until deck 1's zoom passes 1.3 before
        // reading every deck against 1.44, which is 1.2 squared.
        testsupport::pumpMessagesUntil ([&] { return zoomOf (1) > 1.3f; }, std::chrono::seconds (5));
        for (int deck = 1; deck <= 4; ++deck)
            EXPECT_FLOAT_EQ (zoomOf (deck), deck <= shown ? 1.44f : 1.0f) << deck;

        monitor->getZoomOutButton().triggerClick();
        // One zoom-out takes 1.44 to 1.08; waiting for a value below 1.2 waits until that step has
        // landed.
        testsupport::pumpMessagesUntil ([&] { return zoomOf (1) < 1.2f; }, std::chrono::seconds (5));
        for (int deck = 1; deck <= shown; ++deck)
            EXPECT_FLOAT_EQ (zoomOf (deck), 1.08f) << deck;

        monitor->getZoomResetButton().triggerClick();
        // Reset returns every shown waveform to exactly 1.0, and the monitor's own zoom reads the
        // same.
        testsupport::pumpMessagesUntil ([&] { return zoomOf (1) == 1.0f; }, std::chrono::seconds (5));
        for (int deck = 1; deck <= shown; ++deck)
            EXPECT_FLOAT_EQ (zoomOf (deck), 1.0f) << deck;
        EXPECT_FLOAT_EQ (monitor->getZoom(), 1.0f);
    }
}
} // namespace
