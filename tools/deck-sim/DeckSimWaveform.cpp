/*
 * Generates a synthetic waveform cache file. It writes the six header words, then groupSize pairs
 * of a positive and a negative byte for each point, shaped as a loud decaying attack on each beat.
 * An optional CLRS block follows with a colour ramp across the points.
 */
#include "DeckSimWaveform.h"

#include <algorithm>
#include <cmath>

namespace decksim
{
namespace
{
// The value is cast to unsigned before shifting, so a negative value splits into its
// two's-complement bytes, lowest first.
void putInt32 (std::vector<uint8_t>& out, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((uint8_t) ((uint32_t) value >> (8 * i)));
}
} // namespace

std::vector<uint8_t> generateWaveformFile (const WaveformShape& shape)
{
    const int32_t points = std::max (0, shape.pointCount);
    const int32_t group = std::max (1, shape.groupSize);
    // The beat length in points, with bpm floored at 1. For example, 150 points per second at 128
    // BPM gives 150 * 60 / 128 = 70.3125 points per beat.
    const double pointsPerBeat = shape.pointsPerSecond * 60.0 / std::max (1.0, shape.bpm);

    std::vector<uint8_t> file;
    // Reserves space for the 24 header bytes, 2 bytes per group member per point, and the 8-byte
    // CLRS tag and count with 3 bytes per point.
    file.reserve (24 + (size_t) points * (size_t) group * 2 + 8 + (size_t) points * 3);
    for (int32_t word : { 1, group, shape.pointsPerSecond, 1, 0, points })
        putInt32 (file, word);

    for (int32_t j = 0; j < points; ++j)
    {
        // A decaying attack on every beat over a quieter bed, so the beats show when drawn.
        const double phase = std::fmod (j / pointsPerBeat, 1.0);
        // The level runs from 0.95 at the start of a beat down towards 0.25 just before the next
        // one.
        const double level = 0.25 + 0.7 * std::exp (-5.0 * phase);
        for (int32_t k = 0; k < group; ++k)
        {
            const double wobble = 0.9 + 0.1 * std::sin (0.7 * (j * group + k));
            // The wobble scales the level by 0.8 to 1.0. At the peak, 0.95 * 1.0 * 127 rounds to
            // 121.
            const auto value = (int8_t) std::lround (std::clamp (level * wobble, 0.0, 1.0) * 127.0);
            file.push_back ((uint8_t) value);
            file.push_back ((uint8_t) (int8_t) -value);
        }
    }

    if (shape.colours)
    {
        file.insert (file.end(), { 'C', 'L', 'R', 'S' });
        putInt32 (file, points);
        for (int32_t j = 0; j < points; ++j)
        {
            // The red byte rises from 0 to 255 across the points and the green byte falls from 255
            // to 0. A single point gets t = 0. The blue byte cycles from 64 to 191.
            const double t = points > 1 ? (double) j / (points - 1) : 0.0;
            file.push_back ((uint8_t) std::lround (255.0 * t));
            file.push_back ((uint8_t) std::lround (255.0 * (1.0 - t)));
            file.push_back ((uint8_t) (64 + (j % 128)));
        }
    }
    return file;
}
} // namespace decksim
