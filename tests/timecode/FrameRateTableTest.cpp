/*
 * Checks the free functions that turn a frame rate into each output's code, the number of labels
 * per second, and whether the rate counts as a timecode rate. The rates tried include edge values
 * on every side.
 */
#include "timecode/FrameRateTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (FrameRateTable, EachOutputUsesItsOwnColumn)
{
    struct Row
    {
        double fps;
        int mtc, artnet, ltc;
        bool dropFrame;
    };
    // Each output falls back on its own: 27 gives MTC code 3 but Art-Net and LTC code 0. The
    // 23.976 rate counts as 24, while 29.970001 is not taken as 29.97.
    for (const auto& row : { Row { 24.0, 0, 0, 3, false }, Row { 25.0, 1, 1, 1, false },
                             Row { 29.97, 2, 2, 0, true }, Row { 30.0, 3, 3, 0, false },
                             Row { 27.0, 3, 0, 0, false }, Row { 50.0, 3, 0, 0, false },
                             Row { 23.976, 0, 0, 3, false }, Row { 29.970001, 3, 0, 0, false } })
    {
        EXPECT_EQ (mtcRateCode (row.fps), row.mtc) << row.fps;
        EXPECT_EQ (artnetTimecodeType (row.fps), row.artnet) << row.fps;
        EXPECT_EQ (ltcTvStandard (row.fps), row.ltc) << row.fps;
        EXPECT_EQ (isDropFrameRate (row.fps), row.dropFrame) << row.fps;
    }
}

TEST (FrameRateTable, LabelsPerSecondIsTheRoundedRateOrNone)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Row
    {
        double fps;
        int labels;
    };
    // 23.976 gives 24 and 29.97 gives 30. Rates below 1 or above 255, and negative, infinite or
    // NaN ones, give 0.
    for (const auto& row : { Row { 24.0, 24 }, Row { 23.976, 24 }, Row { 25.0, 25 }, Row { 29.97, 30 },
                             Row { 30.0, 30 }, Row { 1.0, 1 }, Row { 255.0, 255 }, Row { 0.0, 0 }, Row { 0.5, 0 },
                             Row { 0.999, 0 }, Row { -25.0, 0 }, Row { 255.6, 0 }, Row { 1e300, 0 }, Row { inf, 0 },
                             Row { -inf, 0 }, Row { std::nan (""), 0 } })
        EXPECT_EQ (labelsPerSecond (row.fps), row.labels) << row.fps;
}

TEST (FrameRateTable, OnlyTheRatesTheOutputsCountInAreTimecodeRates)
{
    for (double fps : { 23.976, 24.0, 25.0, 29.97, 30.0 })
        EXPECT_TRUE (isTimecodeFrameRate (fps)) << fps;
    // 29.970001 fails even though it is only a millionth from 29.97, so these rates are matched
    // tightly.
    for (double fps : { 0.0, 23.0, 27.0, 29.970001, 50.0, 60.0, 300.0, -25.0, std::numeric_limits<double>::infinity(),
                        std::nan ("") })
        EXPECT_FALSE (isTimecodeFrameRate (fps)) << fps;
}
