/*
 * Cuts the window from the top in fixed-height rows and puts the deck views on either side of a
 * 250-pixel button column. Only the width shapes the result; height is not read.
 */
#include "ui/MainWindowLayout.h"

MainWindowLayout MainWindowLayout::compute (int width, int height, bool fourDecks)
{
    MainWindowLayout l;
    juce::Rectangle<int> area (0, 0, width, height);

    auto statusRow = area.removeFromTop (30);
    l.statusLabel = statusRow.removeFromLeft (200);
    l.alwaysOnTopButton = statusRow.removeFromRight (30);

    l.timecodeLabel = area.removeFromTop (100);
    l.nextCueLabel = area.removeFromTop (90);
    l.cueProgressBar = area.removeFromTop (20);

    // Example: a width of 1250 gives two deck views 500 wide with the column between them.
    const int deckWidth = (width - 250) / 2;

    auto placeSourceRow = [&] (juce::Rectangle<int> row, int first)
    {
        // Each source box is 200 wide, 2 pixels shorter at top and bottom than its 30-pixel row.
        l.deckSourceBoxes[(size_t) first] = row.removeFromLeft (200).reduced (0, 2);
        l.deckSourceBoxes[(size_t) first + 1] = row.removeFromRight (200).reduced (0, 2);
    };

    placeSourceRow (area.removeFromTop (30), 0);

    auto deckRow = area.removeFromTop (400);
    l.deckViews[0] = deckRow.removeFromLeft (deckWidth);
    auto column = deckRow.removeFromLeft (250);
    l.deckViews[1] = deckRow.removeFromLeft (deckWidth);

    // The column is 230 wide after the inset, so a pair is 110, a 10 gap and 110.
    column = column.reduced (10, 0);
    auto pair = [&] (juce::Rectangle<int>& left, juce::Rectangle<int>& right)
    {
        auto row = column.removeFromTop (40);
        left = row.removeFromLeft (110);
        row.removeFromLeft (10);
        right = row;
    };

    l.goLiveButton = column.removeFromTop (40);
    column.removeFromTop (10);
    pair (l.setlistButton, l.cuelistButton);
    column.removeFromTop (10);
    l.controlButton = column.removeFromTop (40);
    column.removeFromTop (10);
    pair (l.settingsButton, l.chatButton);
    column.removeFromTop (10);
    pair (l.monitorButton, l.cueWindowButton);
    column.removeFromTop (10);
    l.controlSourceBox = column.removeFromTop (25);
    column.removeFromTop (10);
    // removeFromTop takes no more than is left: of the 400-pixel column, 285 go above the log, so
    // the log gets 115.
    l.eventLogLabel = column.removeFromTop (200);

    if (fourDecks)
    {
        // The lower decks reuse the upper decks' x and width, moved down to the second rows.
        auto sourceRow = area.removeFromTop (30);
        l.deckSourceBoxes[2] = l.deckSourceBoxes[0].withY (sourceRow.getY() + 2);
        l.deckSourceBoxes[3] = l.deckSourceBoxes[1].withY (sourceRow.getY() + 2);
        auto secondRow = area.removeFromTop (400);
        l.deckViews[2] = l.deckViews[0].withY (secondRow.getY()).withHeight (secondRow.getHeight());
        l.deckViews[3] = l.deckViews[1].withY (secondRow.getY()).withHeight (secondRow.getHeight());
    }

    return l;
}
