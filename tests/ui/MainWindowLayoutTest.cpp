/*
 * Table-driven check of the main window layout: each row computes the layout for a window size and
 * deck count and compares one widget's rectangle. Two decks flank a 230-pixel centre column of
 * buttons with 10-pixel gaps. At 1500 wide each deck is (1500 - 250) / 2 = 625 and the column
 * starts at 635; at 1000 wide the decks shrink to 375 and the column starts at 385. Header widgets
 * stack from the top (status 30, timecode 100, next cue 90, progress bar 20), then come source
 * boxes at 242 and decks at 270.
 */
#include "ui/MainWindowLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using R = juce::Rectangle<int>;

TEST (MainWindowLayout, PlacesEveryWidgetAsTheRowsGive)
{
    struct Row
    {
        int width, height;
        bool fourDecks;
        const char* name;
        // Pulls the rectangle under test out of a computed layout, so one row type covers every
        // widget.
        std::function<R (const MainWindowLayout&)> get;
        R expected;
    };
    using L = const MainWindowLayout&;
    // With four decks at 1100 high, decks C and D repeat the top pair 430 lower (source boxes at
    // 672, decks at 700 with height 400, ending at 1100), while the centre column and event log
    // keep their place; with two decks, deck C gets an empty rectangle.
    const std::vector<Row> rows {
        { 1500, 700, false, "statusLabel", [] (L l) { return l.statusLabel; }, { 0, 0, 200, 30 } },
        { 1500, 700, false, "alwaysOnTopButton", [] (L l) { return l.alwaysOnTopButton; }, { 1470, 0, 30, 30 } },
        { 1500, 700, false, "timecodeLabel", [] (L l) { return l.timecodeLabel; }, { 0, 30, 1500, 100 } },
        { 1500, 700, false, "nextCueLabel", [] (L l) { return l.nextCueLabel; }, { 0, 130, 1500, 90 } },
        { 1500, 700, false, "cueProgressBar", [] (L l) { return l.cueProgressBar; }, { 0, 220, 1500, 20 } },
        { 1500, 700, false, "source A", [] (L l) { return l.deckSourceBoxes[0]; }, { 0, 242, 200, 26 } },
        { 1500, 700, false, "source B", [] (L l) { return l.deckSourceBoxes[1]; }, { 1300, 242, 200, 26 } },
        { 1500, 700, false, "deck A", [] (L l) { return l.deckViews[0]; }, { 0, 270, 625, 400 } },
        { 1500, 700, false, "deck B", [] (L l) { return l.deckViews[1]; }, { 875, 270, 625, 400 } },
        { 1500, 700, false, "goLiveButton", [] (L l) { return l.goLiveButton; }, { 635, 270, 230, 40 } },
        { 1500, 700, false, "setlistButton", [] (L l) { return l.setlistButton; }, { 635, 320, 110, 40 } },
        { 1500, 700, false, "cuelistButton", [] (L l) { return l.cuelistButton; }, { 755, 320, 110, 40 } },
        { 1500, 700, false, "controlButton", [] (L l) { return l.controlButton; }, { 635, 370, 230, 40 } },
        { 1500, 700, false, "settingsButton", [] (L l) { return l.settingsButton; }, { 635, 420, 110, 40 } },
        { 1500, 700, false, "chatButton", [] (L l) { return l.chatButton; }, { 755, 420, 110, 40 } },
        { 1500, 700, false, "monitorButton", [] (L l) { return l.monitorButton; }, { 635, 470, 110, 40 } },
        { 1500, 700, false, "cueWindowButton", [] (L l) { return l.cueWindowButton; }, { 755, 470, 110, 40 } },
        { 1500, 700, false, "controlSourceBox", [] (L l) { return l.controlSourceBox; }, { 635, 520, 230, 25 } },
        { 1500, 700, false, "eventLogLabel", [] (L l) { return l.eventLogLabel; }, { 635, 555, 230, 115 } },
        { 1500, 700, false, "deck C unplaced", [] (L l) { return l.deckViews[2]; }, {} },
        { 1500, 1100, true, "source C", [] (L l) { return l.deckSourceBoxes[2]; }, { 0, 672, 200, 26 } },
        { 1500, 1100, true, "source D", [] (L l) { return l.deckSourceBoxes[3]; }, { 1300, 672, 200, 26 } },
        { 1500, 1100, true, "deck C", [] (L l) { return l.deckViews[2]; }, { 0, 700, 625, 400 } },
        { 1500, 1100, true, "deck D", [] (L l) { return l.deckViews[3]; }, { 875, 700, 625, 400 } },
        { 1500, 1100, true, "eventLogLabel", [] (L l) { return l.eventLogLabel; }, { 635, 555, 230, 115 } },
        { 1000, 700, false, "deck A narrow", [] (L l) { return l.deckViews[0]; }, { 0, 270, 375, 400 } },
        { 1000, 700, false, "deck B narrow", [] (L l) { return l.deckViews[1]; }, { 625, 270, 375, 400 } },
        { 1000, 700, false, "goLive narrow", [] (L l) { return l.goLiveButton; }, { 385, 270, 230, 40 } },
    };

    // The layout is recomputed for each row, so rows are independent and a failure names the
    // widget and window size.
    for (const auto& row : rows)
        EXPECT_EQ (row.get (MainWindowLayout::compute (row.width, row.height, row.fourDecks)), row.expected)
            << row.name << " at " << row.width << " x " << row.height;
}
} // namespace
