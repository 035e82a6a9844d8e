#include "ui/WaveformCacheFile.h"
#include "ui/WaveformColumns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
/** Two vertices per point: x, y, then r, g, b, a; point j's colour is (j, 0, 0, 1). */
std::vector<float> linesOf (const std::vector<std::pair<float, float>>& ends)
{
    std::vector<float> vertices;
    for (size_t j = 0; j < ends.size(); ++j)
        for (const float y : { ends[j].first, ends[j].second })
            vertices.insert (vertices.end(), { (float) j, y, (float) j, 0.0f, 0.0f, 1.0f });
    return vertices;
}

TEST (WaveformColumnsTest, RunsOfAColumnBecomeOneLineFromTheirLeastToTheirGreatestEnd)
{
    const auto vertices = linesOf ({ { -0.1f, 0.2f }, { 0.5f, -0.3f }, { 0.0f, 0.1f }, { -0.6f, 0.0f }, { 0.2f, 0.3f } });

    // Fewer than two points a column: every point keeps its line.
    EXPECT_EQ (WaveformColumns::merge (vertices, 6, 1.9), vertices);
    EXPECT_EQ (WaveformColumns::merge (vertices, 6, 0.0), vertices);

    // 2.5 a column: points 0 and 1, then 2 to 4; each line at the middle of its run, in its last colour.
    const auto merged = WaveformColumns::merge (vertices, 6, 2.5);
    const std::vector<float> expected { 0.5f, -0.3f, 1.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f, 1.0f, 0.0f, 0.0f, 1.0f,
                                        3.0f, -0.6f, 4.0f, 0.0f, 0.0f, 1.0f, 3.0f, 0.3f, 4.0f, 0.0f, 0.0f, 1.0f };
    EXPECT_EQ (merged, expected);
}

TEST (WaveformColumnsTest, AFrameDrawsAsManyLinesAsTheViewIsWideForAnyTrackLength)
{
    constexpr int width = 430;
    for (const int seconds : { 120, 200, 900, 1200 })
        for (const float zoom : { 0.5625f, 1.0f, 2.0736f })
        {
            const int32_t points = seconds * 150;
            const float hZoom = 50.0f * zoom;
            const double perColumn = WaveformColumns::pointsPerColumn (points, hZoom, width);
            const auto lineCount = (int32_t) std::ceil (points / std::max (1.0, perColumn));
            const auto shown = WaveformCacheFile::visiblePoints (0.1f, hZoom, points, 3.0f / width);
            const auto [first, count] = WaveformColumns::linesFor (shown, perColumn, lineCount);

            // Merged (two points a column or more): one line a column, and a few beyond each edge for the line width.
            if (perColumn >= WaveformColumns::minPointsToMerge)
                EXPECT_LE (count, width + 16) << seconds << " s at zoom " << zoom;
            else
                EXPECT_EQ (count, shown.second) << seconds << " s at zoom " << zoom;

            // The lines cover every point shown.
            const double perLine = std::max (1.0, perColumn >= WaveformColumns::minPointsToMerge ? perColumn : 1.0);
            EXPECT_LE (first * perLine, (double) shown.first) << seconds << " s at zoom " << zoom;
            EXPECT_GE ((first + count) * perLine, (double) (shown.first + shown.second)) << seconds << " s at zoom " << zoom;
        }

    EXPECT_EQ (WaveformColumns::pointsPerColumn (10001, 50.0f, 100), 2.0);
    EXPECT_EQ (WaveformColumns::pointsPerColumn (10001, 50.0f, 0), 0.0);
    EXPECT_EQ (WaveformColumns::pointsPerColumn (1, 50.0f, 100), 0.0);
}
} // namespace
