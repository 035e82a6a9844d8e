#pragma once

#include <cstdint>
#include <utility>
#include <vector>

/** A waveform's line vertices reduced to about one vertical line per pixel column, so that a frame
    draws as many lines as the view is wide however long the track is. Made once per track and
    points-per-column (zoom and width), never per frame. Plain arithmetic: any thread. */
namespace WaveformColumns
{
/** Below this many points per column every point keeps its own line: there is nothing to merge. */
constexpr double minPointsToMerge = 2.0;

/** Points of a track of pointCount points that fall into one pixel column of a view viewportWidth
    pixels wide drawn at horizontal zoom hZoom (the vertex shader's factor); 0 when there is no such
    width or zoom. */
double pointsPerColumn (int32_t pointCount, float hZoom, int viewportWidth);

/** The lines of the points, two vertices of floatsPerVertex floats (x, y, r, g, b, a) per point,
    merged in runs of pointsPerColumn points: each run becomes one line at the mean x of its first
    and last point, from the least to the greatest y of its points, in the colour of its last point
    (the one drawn last over the others). Below minPointsToMerge the vertices come back as they are. */
std::vector<float> merge (const std::vector<float>& vertices, int floatsPerVertex, double pointsPerColumn);

/** Of the merged lines of a track of pointCount points, the first and how many cover the points
    first to first + count - 1 (one more on each side, for lines that straddle a column). */
std::pair<int32_t, int32_t> linesFor (std::pair<int32_t, int32_t> points, double pointsPerColumn, int32_t lineCount);
} // namespace WaveformColumns
