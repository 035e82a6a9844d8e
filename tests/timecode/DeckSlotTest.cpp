/*
 * Checks that DeckSlot::indexOf maps decks 1 to 4 onto indices 0 to 3, and gives no index for 0,
 * negatives or anything above 4.
 */
#include "timecode/DeckSlot.h"

#include <gtest/gtest.h>

TEST (DeckSlot, OnlyDecksOneToFourHaveAnIndex)
{
    struct Case
    {
        int deck;
        std::optional<size_t> index;
    };
    for (const auto& c : { Case { 1, 0 }, Case { 4, 3 }, Case { 0, std::nullopt }, Case { 5, std::nullopt },
                           Case { 7, std::nullopt }, Case { 255, std::nullopt }, Case { -1, std::nullopt } })
        EXPECT_EQ (DeckSlot::indexOf (c.deck), c.index) << c.deck;
}
