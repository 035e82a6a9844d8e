#include "ui/WaveformCacheFile.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
int32_t readInt32 (const uint8_t* p)
{
    return (int32_t) ((uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24));
}

constexpr int64_t maxBlockSize = std::numeric_limits<int32_t>::max();

/** The colour table of the block at p, or an empty one when the block is missing, untagged or cut
    short. Nothing when the block declares a count that no file may have. */
std::optional<std::vector<uint32_t>> readColours (const uint8_t* p, std::size_t left)
{
    std::vector<uint32_t> colours;
    if (left < 4 || std::memcmp (p, "CLRS", 4) != 0)
        return colours;

    if (left < 8)
        return colours; // the count cut short reads as 0

    const int64_t count = readInt32 (p + 4);
    if (count < 0 || count * 3 > maxBlockSize)
        return std::nullopt;

    if ((uint64_t) (count * 3) > left - 8)
        return colours; // fewer than declared: no table, and nothing allocated for the claim

    colours.resize ((std::size_t) count);
    const uint8_t* entry = p + 8;
    for (auto& colour : colours)
    {
        colour = 0xff000000u | ((uint32_t) entry[0] << 16) | ((uint32_t) entry[1] << 8) | (uint32_t) entry[2];
        entry += 3;
    }
    return colours;
}

float channel (uint32_t argb, int shift) { return (float) ((argb >> shift) & 0xffu) / 255.0f; }
} // namespace

std::optional<WaveformCacheFile> WaveformCacheFile::parse (const void* data, std::size_t size)
{
    if (data == nullptr || size < (std::size_t) headerSize)
        return std::nullopt;

    const auto* bytes = static_cast<const uint8_t*> (data);
    WaveformCacheFile file;
    for (int i = 0; i < 6; ++i)
        file.header[(std::size_t) i] = readInt32 (bytes + 4 * i);

    const int64_t groupSize = file.getGroupSize();
    const int64_t pointCount = file.getPointCount();
    if (groupSize < 1 || pointCount < 0 || pointCount > maxPointCount)
        return std::nullopt;

    // Both factors are at most 2^31, so the product fits in 64 bits before it is checked.
    const int64_t pairBytes = pointCount * groupSize * 2;
    if (pairBytes > maxBlockSize || (uint64_t) pairBytes > size - (std::size_t) headerSize)
        return std::nullopt;

    const uint8_t* pairs = bytes + headerSize;
    file.pairData.assign (reinterpret_cast<const int8_t*> (pairs), reinterpret_cast<const int8_t*> (pairs + pairBytes));

    const std::size_t afterPairs = (std::size_t) headerSize + (std::size_t) pairBytes;
    auto colours = readColours (bytes + afterPairs, size - afterPairs);
    if (! colours.has_value())
        return std::nullopt;
    file.colours = std::move (*colours);

    const auto count = (std::size_t) pointCount;
    const auto group = (std::size_t) groupSize;
    file.vertices.reserve (count * 2 * floatsPerVertex);

    for (std::size_t j = 0; j < count; ++j)
    {
        int8_t first = file.pairData[j * 2];
        int8_t second = file.pairData[j * 2 + 1];
        if (group > 1)
        {
            int64_t firstSum = 0, secondSum = 0;
            for (std::size_t k = 0; k < group; ++k)
            {
                firstSum += file.pairData[(j * group + k) * 2];
                secondSum += file.pairData[(j * group + k) * 2 + 1];
            }
            // C++ integer division truncates toward zero.
            first = (int8_t) (firstSum / groupSize);
            second = (int8_t) (secondSum / groupSize);
        }

        // One point alone sits at the centre instead of dividing by zero.
        const float x = count > 1 ? 2.0f * (float) j / (float) (count - 1) - 1.0f : 0.0f;
        const float y1 = -((float) first / 127.0f) * 0.9f;
        const float y2 = -((float) second / 127.0f) * 0.9f;
        const uint32_t colour = j < file.colours.size() ? file.colours[j] : defaultColour;
        const float r = channel (colour, 16), g = channel (colour, 8), b = channel (colour, 0), a = channel (colour, 24);

        for (const float y : { y1, y2 })
            file.vertices.insert (file.vertices.end(), { x, y, r, g, b, a });
    }

    file.vertexCount = (int32_t) (count * 2);
    return file;
}

float WaveformCacheFile::pointIndexFor (int32_t rateNumerator, int32_t rateDenominator, double positionSeconds)
{
    if (rateDenominator == 0)
        return 0.0f; // no rate: the waveform is shown from its start

    const auto index = (float) ((double) ((float) rateNumerator / (float) rateDenominator) * positionSeconds);
    return std::isfinite (index) ? index : 0.0f;
}

float WaveformCacheFile::offsetFor (float pointIndex, int32_t pointCount)
{
    if (pointCount < 2)
        return 0.0f;

    const float offset = pointIndex / (float) (pointCount - 1) * 2.0f - 1.0f;
    return std::isfinite (offset) ? offset : 0.0f;
}

std::array<float, 4> WaveformCacheFile::colourBarFor (const std::vector<uint32_t>& colours, float pointIndex)
{
    // In double and clamped before any integer conversion: the index may be far outside the table.
    const double centre = std::round ((double) pointIndex);
    const double lo = std::max (0.0, centre - 4.0);
    const double hi = std::min (centre + 4.0, (double) colours.size() - 1.0);

    if (! (lo <= hi))
        return { channel (defaultColour, 16), channel (defaultColour, 8), channel (defaultColour, 0), 1.0f };

    std::array<float, 4> sum {};
    for (auto i = (std::size_t) lo; i <= (std::size_t) hi; ++i)
    {
        sum[0] += channel (colours[i], 16);
        sum[1] += channel (colours[i], 8);
        sum[2] += channel (colours[i], 0);
        sum[3] += channel (colours[i], 24);
    }

    const auto n = (float) ((std::size_t) hi - (std::size_t) lo + 1);
    for (auto& c : sum)
        c /= n;
    return sum;
}

juce::String md5Hex (const juce::String& text)
{
    return juce::MD5 (text.toRawUTF8(), text.getNumBytesAsUTF8()).toHexString();
}
