#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

/** One track's waveform file as the deck sender makes it, read and turned into line vertices.

    A 24-byte header of six little-endian int32 words (groupSize at 4, rateNumerator at 8,
    rateDenominator at 12, pointCount at 20), then groupSize value pairs per point, then an optional
    "CLRS" block of one R, G, B entry per point. Nothing here needs a window or OpenGL. */
struct WaveformCacheFile
{
    static constexpr int headerSize = 24;
    static constexpr int floatsPerVertex = 6; // x, y, r, g, b, a
    static constexpr uint32_t defaultColour = 0xff00ff00;

    // Far beyond any track (about four hours at 150 points a second); a larger count would only
    // let a file claim gigabytes of vertices.
    static constexpr int32_t maxPointCount = int32_t { 1 } << 21;

    std::array<int32_t, 6> header {};
    std::vector<int8_t> pairData;  // the pairs as read
    std::vector<uint32_t> colours; // ARGB per point, from the colour block
    std::vector<float> vertices;   // two vertices per point, floatsPerVertex floats each
    int32_t vertexCount = 0;

    int32_t getGroupSize() const { return header[1]; }
    int32_t getRateNumerator() const { return header[2]; }
    int32_t getRateDenominator() const { return header[3]; }
    int32_t getPointCount() const { return header[5]; }

    /** Reads a whole file's bytes. Nothing when the file is shorter than the header, its pairs are
        cut short, or its header is hostile (groupSize below 1, a negative or too large pointCount,
        a negative colourCount, sizes beyond 32 bits): refused before anything is allocated. A colour
        block cut short, or without its tag, leaves the colour table empty. */
    static std::optional<WaveformCacheFile> parse (const void* data, std::size_t size);

    /** The point under the play position: pointIndex in the file's points, 0 with a zero rate
        denominator or a result that is not finite. */
    static float pointIndexFor (int32_t rateNumerator, int32_t rateDenominator, double positionSeconds);

    /** The x of that point in the vertex coordinates; 0 (the centre) with fewer than two points. */
    static float offsetFor (float pointIndex, int32_t pointCount);

    /** The colour bar's colour (r, g, b, a from 0 to 1): the mean over the nine table entries
        around the point under the play position, the default green when none lies in that window. */
    static std::array<float, 4> colourBarFor (const std::vector<uint32_t>& colours, float pointIndex);
};

/** The lower-case hex MD5 of the text's UTF-8 bytes: the cache file name of a track's title. */
juce::String md5Hex (const juce::String& text);
