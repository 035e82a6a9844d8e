/*
 * Runs CueCountdown::forCues over a table of cue lists, positions and modes. For each row it
 * checks the progress toward the next cue, the countdown and the next cue's name. The rows include
 * empty lists, non-finite numbers and a countdown too large for int32.
 */
#include "timecode/CueCountdown.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
// The smallest cue these cases need: a position and a label.
struct TestCue
{
    float position;
    juce::String label;
};
} // namespace

TEST (CueCountdown, ProgressCountdownAndNextCue)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<TestCue> tenAndTwenty { { 10.0f, "ten" }, { 20.0f, "twenty" } };
    struct Case
    {
        const char* what;
        std::vector<TestCue> cues;
        float pos;
        bool followBeat;
        double progress;
        int32_t countdown;
        const char* next;
    };
    // At 15, halfway from 10 to 20, progress is 0.5 and the countdown is 6, or 21 in beat mode.
    // Exactly on 10, progress is 0 and the countdown is 11. Past the last cue, with no cues, or
    // with a NaN or infinite number, all three results are empty or zero. A far cue in beat mode
    // clamps the countdown to the int32 maximum.
    for (const auto& c : std::vector<Case> {
             { "between two cues", tenAndTwenty, 15.0f, false, 0.5, 6, "twenty" },
             { "between two cues, beat mode", tenAndTwenty, 15.0f, true, 0.5, 21, "twenty" },
             { "past the last cue", tenAndTwenty, 25.0f, false, 0.0, 0, "" },
             { "before the first cue", tenAndTwenty, 5.0f, false, 0.5, 6, "ten" },
             { "on a cue", tenAndTwenty, 10.0f, false, 0.0, 11, "twenty" },
             { "just before a cue", tenAndTwenty, 19.5f, false, 0.95, 1, "twenty" },
             { "no cues", {}, 5.0f, false, 0.0, 0, "" },
             { "next cue not after the previous", { { -1.0f, "early" } }, -5.0f, false, 0.0, 0, "" },
             { "position not a number", tenAndTwenty, nan, false, 0.0, 0, "" },
             { "infinite position", tenAndTwenty, -inf, false, 0.0, 0, "" },
             { "cue position not a number", { { nan, "broken" } }, 5.0f, false, 0.0, 0, "" },
             { "countdown beyond int32", { { 3e38f, "far" } }, 0.0f, true, 0.0, std::numeric_limits<int32_t>::max(), "far" },
         })
    {
        // Each expectation carries the row's description, so a failure names its case.
        const auto result = CueCountdown::forCues (c.cues, c.pos, c.followBeat);
        EXPECT_NEAR (result.progress, c.progress, 1e-6) << c.what;
        EXPECT_EQ (result.countdown, c.countdown) << c.what;
        EXPECT_EQ (result.nextCueName, c.next) << c.what;
    }
}
