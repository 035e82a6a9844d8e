/*
 * Tests one tick of DisplayRefresh in isolation, feeding it the records the receiver writes and
 * the labels and deck views it writes to. Each test fills some records, calls refresh(), then
 * reads the views and counters back. Change flags are checked twice: once for what reached the
 * views, and once for whether the tick cleared the flag. The hooks only count their calls, so a
 * test can tell how often a tick followed store changes and rebuilt the choosers.
 */
#include "app/DisplayRefresh.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The records the receiver writes and the views the refresh writes to, without the program around them.
struct DisplayRefreshGuiTest : ::testing::Test
{
    DisplayRefreshGuiTest()
    {
        settings.setDefaults();
        // Only decks A and B are shown at first, which the track-info test relies on before it
        // switches four decks on.
        settings.fourDecks = false;
        // Decks are numbered from 1 and stored at index deck - 1.
        for (int deck = 1; deck <= 4; ++deck)
            deckViews[deck - 1] = std::make_unique<DeckComponent> ("Deck", (uint8_t) deck, false, offsetStore, cueStore,
                                                                   settings.cuesFollowBeat);
    }

    DisplayRefresh::Hooks countingHooks()
    {
        // The first hook counts store changes followed and the second counts chooser rebuilds; the
        // third is left empty.
        return { [this] { ++storeChangesFollowed; }, [this] { ++choosersRebuilt; }, {} };
    }

    DisplayRefresh makeRefresh()
    {
        // The first brace group holds the records the receiver publishes, the second the views the
        // tick writes to.
        return { { settings, currentTimecode, deckStates, mixerState, trackInfos, deckDataMutex, deckOffsets, nextCueName,
                   cueProgress, cueCountdown, titlesChanged, sourcesChanged, eventLog },
                 { status, timecode, nextCue, eventLogLabel, cueProgressShown, deckViews, monitorWindow, cueWindow },
                 countingHooks() };
    }

    // Declared first, so it is built before the labels and deck views and destroyed after them.
    juce::ScopedJuceInitialiser_GUI gui;
    Settings settings;
    OffsetStore offsetStore;
    CueStore cueStore;

    CurrentTimecode currentTimecode;
    DeckState deckStates[4];
    MixerState mixerState;
    TrackInfo trackInfos[4];
    std::mutex deckDataMutex;
    std::atomic<float> deckOffsets[4] { 0.0f, 0.0f, 0.0f, 0.0f };
    GuardedString nextCueName;
    std::atomic<double> cueProgress { 0.0 };
    std::atomic<int32_t> cueCountdown { 0 };
    std::atomic<bool> titlesChanged { false }, sourcesChanged { false };
    EventLog eventLog;

    juce::Label status, timecode, nextCue, eventLogLabel;
    double cueProgressShown = 0.0;
    std::unique_ptr<DeckComponent> deckViews[4];
    std::unique_ptr<MonitorWindow> monitorWindow;
    std::unique_ptr<CueWindow> cueWindow;

    // Raised by the lambdas in countingHooks, which capture this; the fixture outlives every
    // refresh made from it.
    int storeChangesFollowed = 0, choosersRebuilt = 0;
};

TEST_F (DisplayRefreshGuiTest, ATickWritesWhatTheReceiverPublished)
{
    auto refresh = makeRefresh();
    currentTimecode.publish ({ 1, 2, 3, 4 });
    nextCueName.set ("Drop");
    cueCountdown = 5;
    cueProgress = 0.25;
    mixerState.AppState = "Production";
    eventLog.add ("Play", 1);

    refresh.refresh();

    EXPECT_EQ (status.getText(), "Production");
    EXPECT_EQ (timecode.getText(), (TimecodeLabel { 1, 2, 3, 4 }).toString());
    // Countdown 5 and name "Drop" give "Next Cue 5 : Drop".
    EXPECT_EQ (nextCue.getText(), "Next Cue 5 : Drop");
    EXPECT_EQ (eventLogLabel.getText(), EventLog::formatLine ("Play", 1) + "\n");
    EXPECT_EQ (cueProgressShown, 0.25);
    EXPECT_EQ (refresh.getTickCount(), 1);
}

TEST_F (DisplayRefreshGuiTest, NewTrackInfosReachTheShownDecksOnlyAndTheFlagIsTaken)
{
    auto refresh = makeRefresh();
    trackInfos[0] = { 1, "Track One", "Artist One", "Album One", {} };
    trackInfos[2] = { 3, "Hidden Track", "Hidden Artist", {}, {} };
    deckStates[0].BPM = 126.0;
    titlesChanged = true;

    refresh.refresh();

    // The tick clears the flag, so a later tick does not apply the same titles again.
    EXPECT_FALSE (titlesChanged.load());
    EXPECT_EQ (deckViews[0]->getCurrentTitle(), "Track One");
    EXPECT_EQ (deckViews[0]->getParts().artist.getText(), "Artist One");
    EXPECT_EQ (deckViews[0]->getParts().album.getText(), "Album One");
    // Two decks shown: decks C and D keep what they had.
    EXPECT_EQ (deckViews[2]->getCurrentTitle(), "");
    EXPECT_EQ (deckViews[2]->getParts().artist.getText(), "");

    // Showing four decks and raising the flag again lets the next tick reach deck C.
    settings.fourDecks = true;
    titlesChanged = true;
    refresh.refresh();
    EXPECT_EQ (deckViews[2]->getCurrentTitle(), "Hidden Track");
    EXPECT_EQ (deckViews[2]->getParts().artist.getText(), "Hidden Artist");
}

TEST_F (DisplayRefreshGuiTest, StoreChangesAreFollowedEveryTickAndTheChoosersOnlyAfterANewSender)
{
    auto refresh = makeRefresh();
    refresh.refresh();
    refresh.refresh();
    EXPECT_EQ (storeChangesFollowed, 2);
    EXPECT_EQ (choosersRebuilt, 0);

    sourcesChanged = true;
    refresh.refresh();
    refresh.refresh();
    EXPECT_EQ (storeChangesFollowed, 4);
    // Two ticks give one rebuild, because the first tick cleared sourcesChanged.
    EXPECT_EQ (choosersRebuilt, 1);
    EXPECT_FALSE (sourcesChanged.load());
}
} // namespace
