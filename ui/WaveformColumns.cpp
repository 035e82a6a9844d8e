/*
 * Reduces waveform line vertices to about one line per pixel column: pointsPerColumn derives the
 * density from zoom and width, merge collapses each run of that many points into one line from
 * least to greatest y, and linesFor maps a visible point range onto those merged lines for
 * drawing. The same perColumn must go to merge and linesFor, since below minPointsToMerge both
 * pass the points through unchanged.
 */
#include "ui/WaveformColumns.h"

#include <algorithm>
#include <cmath>

namespace WaveformColumns
{
double pointsPerColumn (int32_t pointCount, float hZoom, int viewportWidth)
{
    // On screen x = (2j / (n - 1) - 1 - offset) * hZoom spans the width over 2 / hZoom of the points'
    // -1 to 1, so one pixel holds (n - 1) / (hZoom * width) points.
    if (pointCount < 2 || viewportWidth <= 0 || ! (hZoom > 0.0f) || ! std::isfinite (hZoom))
        return 0.0;
    // For example, 1001 points at zoom 1 in 500 pixels give 1000 / 500 = 2 points per column.
    return (double) (pointCount - 1) / ((double) hZoom * (double) viewportWidth);
}

std::vector<float> merge (const std::vector<float>& vertices, int floatsPerVertex, double perColumn)
{
    const auto stride = (std::size_t) floatsPerVertex;
    const std::size_t points = vertices.size() / (2 * stride);
    if (! (perColumn >= minPointsToMerge) || points == 0)
        return vertices;

    // For example, 10 points at 2.5 per column give ceil(4) = 4 runs, covering points 0-1, 2-4,
    // 5-6 and 7-9.
    const auto runs = (std::size_t) std::ceil ((double) points / perColumn);
    std::vector<float> merged;
    merged.reserve (runs * 2 * stride);

    for (std::size_t run = 0; run < runs; ++run)
    {
        // Runs start at whole points, perColumn apart on average, so none drifts along the track.
        const auto first = std::min (points, (std::size_t) ((double) run * perColumn));
        const auto end = std::min (points, (std::size_t) ((double) (run + 1) * perColumn));
        if (end <= first)
            continue;

        float lo = vertices[first * 2 * stride + 1], hi = lo;
        for (std::size_t j = first; j < end; ++j)
            for (std::size_t v = 0; v < 2; ++v)
            {
                const float y = vertices[(j * 2 + v) * stride + 1];
                lo = std::min (lo, y);
                hi = std::max (hi, y);
            }

        const float x = 0.5f * (vertices[first * 2 * stride] + vertices[(end - 1) * 2 * stride]);
        const float* colour = &vertices[(end - 1) * 2 * stride + 2];
        for (const float y : { lo, hi })
        {
            merged.push_back (x);
            merged.push_back (y);
            merged.insert (merged.end(), colour, colour + (stride - 2));
        }
    }
    return merged;
}

std::pair<int32_t, int32_t> linesFor (std::pair<int32_t, int32_t> points, double perColumn, int32_t lineCount)
{
    if (! (perColumn >= minPointsToMerge))
        return points;

    const auto [firstPoint, count] = points;
    if (count <= 0 || lineCount <= 0)
        return { 0, 0 };

    const double first = std::max (0.0, std::floor ((double) firstPoint / perColumn) - 1.0);
    const double last = std::min ((double) lineCount - 1.0, std::ceil ((double) (firstPoint + count) / perColumn) + 1.0);
    if (first > last)
        return { 0, 0 };
    return { (int32_t) first, (int32_t) (last - first) + 1 };
}
} // namespace WaveformColumns
