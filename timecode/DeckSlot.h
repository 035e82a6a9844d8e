#pragma once

#include <cstddef>
#include <optional>

/** Deck slots are 1 to 4; every per-deck array is indexed through indexOf, so a deck number from the
    network or OSC (0, 5, 255, ...) can never reach past an array. Any thread: no lock, no allocation. */
struct DeckSlot
{
    static constexpr int count = 4;

    /** The array index of deck slot deck (0 for deck 1), or nothing when deck names no slot. */
    static constexpr std::optional<size_t> indexOf (int deck) noexcept
    {
        if (deck < 1 || deck > count)
            return std::nullopt;
        return static_cast<size_t> (deck - 1);
    }
};
