/*
 * Checks how TimecodeDeck makes one of four deck slots drive timecode and fills that slot's cues,
 * offset and next-cue countdown from the two stores. The fixture gives the deck references to its
 * shared atomics, slot arrays and mutex. It also gives callbacks that read titles and positions by
 * zero-based index and record each show, script and ltc call in calls. Deck numbers 1 to 4 map to
 * slots 0 to 3.
 */
#include "app/TimecodeDeck.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class TimecodeDeckTest : public ::testing::Test
{
protected:
    // Runs after every member, the deck included, is built, so these cues and offsets reach a slot
    // only when a test asks the deck to load them.
    TimecodeDeckTest()
    {
        offsetStore.setOffset ("Song C", 12.5f);
        cueStore.addCue ("intro", 10.0f, "Song A", {});
        cueStore.addCue ("drop", 20.0f, "Song A", {});
        cueStore.addCue ("bridge", 30.0f, "Song C", {});
    }

    std::vector<std::string> cueLabels (size_t index)
    {
        std::vector<std::string> labels;
        for (const auto& cue : deckCues[index])
            labels.push_back (cue.label.toStdString());
        return labels;
    }

    juce::String titles[4] { "Song A", "Song B", "Song C", "Song D" };
    double positions[4] {};
    bool followBeat = false;
    std::vector<std::string> calls;

    std::atomic<uint8_t> timecodeDeckNumber { 0 };
    std::atomic<float> deckOffsets[4] { 0.0f, 0.0f, 0.0f, 0.0f };
    std::vector<Cue> deckCues[4];
    std::mutex deckDataMutex;
    GuardedString nextCueName;
    std::atomic<double> cueProgress { 0.0 };
    std::atomic<int32_t> cueCountdown { 0 };

    // The stores load and save last_cues.csv and last_offsets.csv: every test starts from none.
    struct FreshHome
    {
        // Declared before the stores so the temporary home is cleared before they load any saved
        // CSV; members are built in declaration order.
        FreshHome() { testsupport::clearTemporaryHome(); }
    } freshHome;
    OffsetStore offsetStore;
    CueStore cueStore;

    // Declared last so every reference and store it is given already exists when it is built.
    TimecodeDeck deck {
        { timecodeDeckNumber, deckOffsets, deckCues, deckDataMutex, nextCueName, cueProgress, cueCountdown },
        offsetStore,
        cueStore,
        { [this] (size_t index) { return titles[index]; }, [this] (size_t index) { return positions[index]; },
          [this] { return followBeat; }, [this] (uint8_t d) { calls.push_back ("show " + std::to_string (d)); },
          [this] (const juce::String& title) { calls.push_back ("script " + title.toStdString()); },
          [this] { calls.push_back ("ltc"); } }
    };
};
} // namespace

TEST_F (TimecodeDeckTest, NewDeckBringsItsCuesOffsetAndScriptTrack)
{
    deck.setTimecodeDeck (3);
    EXPECT_EQ (timecodeDeckNumber.load(), 3);
    EXPECT_EQ (cueLabels (2), std::vector<std::string> { "bridge" });
    EXPECT_FLOAT_EQ (deckOffsets[2].load(), 12.5f);
    // Deck 3 is index 2, so Song C's title picks its one cue and its 12.5 offset; the three
    // callbacks fire in this order.
    EXPECT_EQ (calls, (std::vector<std::string> { "show 3", "script Song C", "ltc" }));
}

TEST_F (TimecodeDeckTest, SameDeckAgainRereadsOnlyItsOffset)
{
    deck.setTimecodeDeck (3);
    calls.clear();
    offsetStore.setOffset ("Song C", -2.0f);
    cueStore.addCue ("outro", 40.0f, "Song C", {});

    // Reselecting deck 3 rereads the offset, now -2, but not the new outro cue, and raises no
    // callback.
    deck.setTimecodeDeck (3);
    EXPECT_FLOAT_EQ (deckOffsets[2].load(), -2.0f);
    EXPECT_EQ (cueLabels (2), std::vector<std::string> { "bridge" });
    EXPECT_TRUE (calls.empty());
}

TEST_F (TimecodeDeckTest, ScriptTrackFollowsOnlyTheTimecodeDeck)
{
    deck.setTimecodeDeck (1);
    calls.clear();
    deck.updateScriptTrack (2);
    EXPECT_TRUE (calls.empty());
    deck.updateScriptTrack (1);
    EXPECT_EQ (calls, std::vector<std::string> { "script Song A" });
}

TEST_F (TimecodeDeckTest, TrackWithoutCuesOrOffsetEmptiesTheSlot)
{
    deck.setTimecodeDeck (3);
    // Slot 2's title now matches nothing in either store, so reloading clears its cues and sets
    // its offset back to 0.
    titles[2] = "Unknown";
    deck.loadDeckCues (3);
    deck.updateDeckOffset (3);
    EXPECT_TRUE (deckCues[2].empty());
    EXPECT_FLOAT_EQ (deckOffsets[2].load(), 0.0f);
}

TEST_F (TimecodeDeckTest, DeckNumbersOutsideOneToFourNameNoSlot)
{
    for (uint8_t number : { uint8_t { 0 }, uint8_t { 5 }, uint8_t { 255 } })
    {
        deck.setTimecodeDeck (1);
        positions[0] = 15.0;
        deck.updateCueProgress();
        ASSERT_EQ (nextCueName.get(), "drop");
        calls.clear();

        deck.setTimecodeDeck (number);
        deck.updateDeckOffset (number);
        deck.loadDeckCues (number);
        deck.updateScriptTrack (number);
        deck.updateCueProgress();

        EXPECT_EQ (timecodeDeckNumber.load(), number) << "no deck drives the timecode now";
        // With no slot, show and ltc still fire with the raw number, but no script call is made.
        EXPECT_EQ (calls, (std::vector<std::string> { "show " + std::to_string (number), "ltc" })) << int (number);
        EXPECT_EQ (cueProgress.load(), 0.0) << int (number);
        EXPECT_EQ (cueCountdown.load(), 0) << int (number);
        EXPECT_EQ (nextCueName.get(), "") << int (number);
        EXPECT_EQ (cueLabels (0), (std::vector<std::string> { "intro", "drop" })) << "slot 1 untouched";
    }
}

TEST_F (TimecodeDeckTest, CountdownFollowsTheTimecodeDecksPositionInEitherMode)
{
    deck.setTimecodeDeck (1);
    struct Case
    {
        bool followBeat;
        double position;
        double progress;
        int32_t countdown;
        const char* next;
    };
    // The expected values follow from Song A's cues at 10 and 20. At 15, progress is
    // (15-10)/(20-10)=0.5 toward drop. At 5, before intro, it is (5-0)/(10-0)=0.5. Past the last
    // cue, at 25, all three fields are cleared. Beat mode changes only the countdown: 21 against 6
    // at the same position.
    for (const auto& c : { Case { false, 15.0, 0.5, 6, "drop" }, Case { true, 15.0, 0.5, 21, "drop" },
                           Case { false, 25.0, 0.0, 0, "" }, Case { false, 5.0, 0.5, 6, "intro" } })
    {
        followBeat = c.followBeat;
        positions[0] = c.position;
        positions[1] = 12.0; // another deck's position plays no part
        deck.updateCueProgress();
        EXPECT_DOUBLE_EQ (cueProgress.load(), c.progress) << c.position;
        EXPECT_EQ (cueCountdown.load(), c.countdown) << c.position;
        EXPECT_EQ (nextCueName.get(), c.next) << c.position;
    }
}
