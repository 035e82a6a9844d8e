#include "ui/CueFlash.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr juce::uint32 red = 0xffff0000;

constexpr juce::uint32 white (juce::uint32 alpha)
{
    return (alpha << 24) | 0x00ffffffu;
}

TEST (CueFlash, FlashesWhileTheCueIsOneStepAwayAndRunsEachFlashToItsEnd)
{
    struct Tick
    {
        int32_t countdown;
        juce::uint32 colour;
    };
    const std::vector<Tick> ticks {
        { 0, red },          { 3, red },          { 2, red },
        { 1, white (255) },  { 1, white (204) },  { 1, white (153) },
        { 1, white (102) },  { 1, white (51) },
        { 1, white (0) },    // the single-precision residue of five steps: still flashing, fully clear
        { 1, white (255) },  // starts over while the countdown stays at one
        { 1, white (204) },
        { 5, white (153) },  // a flash that has begun runs to its end
        { 0, white (102) },  { 0, white (51) },   { 0, white (0) },
        { 0, red },          { 2, red },
        { 1, white (255) },
    };

    CueFlash flash;
    for (size_t i = 0; i < ticks.size(); ++i)
        EXPECT_EQ (flash.next (ticks[i].countdown).getARGB(), ticks[i].colour) << "tick " << i;
}
} // namespace
