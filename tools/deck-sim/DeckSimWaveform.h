#pragma once

#include <cstdint>
#include <vector>

namespace decksim
{
struct WaveformShape
{
    int32_t pointCount = 0;
    int32_t groupSize = 1;       // value pairs averaged into one drawn point
    int32_t pointsPerSecond = 150;
    double bpm = 128;            // one loud attack per beat
    bool colours = true;         // append the "CLRS" block, one colour per point
};

/** A waveform cache file of the given shape: six little-endian int32 header words (a version word,
    groupSize, the rate as numerator and denominator, a spare word, pointCount), groupSize pairs of
    signed bytes per point, then optionally "CLRS", the colour count and R, G, B per point. */
std::vector<uint8_t> generateWaveformFile (const WaveformShape&);
} // namespace decksim
