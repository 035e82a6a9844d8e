/*
 * Builds waveform cache files byte by byte and checks what WaveformCacheFile::parse accepts and
 * what it produces. A file has a 24-byte header of six little-endian int32 words, then two signed
 * bytes per point per group member, then an optional block tagged "CLRS" with a count and RGB
 * triples. Later tests check vertex positions and scaling, averaging of groups, mapping a play
 * position to a point index and a view offset, the colour bar around that index, and md5Hex.
 */
#include "ui/WaveformCacheFile.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Writes the lowest byte first. The value goes through uint32 so -1 writes four 0xff bytes.
void appendInt32 (Bytes& bytes, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back ((uint8_t) ((uint32_t) value >> (8 * i)));
}

// Words in order: 7, groupSize, rate numerator, rate denominator, 9, pointCount. The loader test
// checks that words 0 and 4 come back as 7 and 9.
Bytes header (int32_t groupSize, int32_t pointCount, int32_t rateNumerator = 150, int32_t rateDenominator = 1)
{
    Bytes bytes;
    for (const auto word : { 7, groupSize, rateNumerator, rateDenominator, 9, pointCount })
        appendInt32 (bytes, word);
    return bytes;
}

Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Each value is narrowed through int8 first, so -20 is written as the byte 0xEC.
Bytes pairs (std::initializer_list<int> values)
{
    Bytes bytes;
    for (const int v : values)
        bytes.push_back ((uint8_t) (int8_t) v);
    return bytes;
}

// The tag, then an int32 count, then the listed bytes as RGB triples.
Bytes colourBlock (int32_t count, std::initializer_list<int> rgb)
{
    Bytes bytes { 'C', 'L', 'R', 'S' };
    appendInt32 (bytes, count);
    return bytes + pairs (rgb);
}

struct LoaderCase
{
    std::string name;
    Bytes file;
    bool loads;
    size_t points = 0;
    std::vector<uint32_t> colours = {};
};

std::vector<LoaderCase> loaderCases()
{
    // A valid file needs pointCount × groupSize × 2 pair bytes, here 2 × 1 × 2 = 4. A colour block
    // that is cut short, mistagged or absent is ignored and the file still loads. A table shorter
    // than the points is allowed, and bytes after the colours are ignored. Refused: negative
    // sizes, 2^20 points in a 24-byte file, and byte counts past 32 bits, such as 65536 × 65536
    // pairs or 0x7fffffff × 3 colour bytes.
    const auto twoPoints = header (1, 2) + pairs ({ 10, -20, 127, -127 });
    return {
        { "24 bytes with no points", header (1, 0), true, 0 },
        { "23 bytes", Bytes (23, 0), false },
        { "pairs only", twoPoints, true, 2 },
        { "pairs one byte short", header (1, 2) + pairs ({ 10, -20, 127 }), false },
        { "CLRS cut inside its count", twoPoints + Bytes { 'C', 'L', 'R', 'S', 2, 0 }, true, 2 },
        { "CLRS alone", twoPoints + Bytes { 'C', 'L', 'R', 'S' }, true, 2 },
        { "colours", twoPoints + colourBlock (2, { 1, 2, 3, 250, 251, 252 }), true, 2, { 0xff010203, 0xfffafbfc } },
        { "fewer colours than points", twoPoints + colourBlock (1, { 1, 2, 3 }), true, 2, { 0xff010203 } },
        { "colours cut short", twoPoints + colourBlock (2, { 1, 2, 3, 4, 5 }), true, 2 },
        { "not CLRS", twoPoints + Bytes { 'C', 'L', 'R', 'X', 1, 0, 0, 0, 1, 2, 3 }, true, 2 },
        { "a tail after the colours", twoPoints + colourBlock (1, { 1, 2, 3 }) + Bytes (5, 0xee), true, 2, { 0xff010203 } },
        // Hostile headers: refused before anything is allocated.
        { "groupSize 0", header (0, 2) + pairs ({ 1, 2, 3, 4 }), false },
        { "groupSize -1", header (-1, 2) + pairs ({ 1, 2, 3, 4 }), false },
        { "pointCount -1", header (1, -1), false },
        { "24 bytes claiming 2^30 points", header (1, 1 << 30), false },
        { "24 bytes claiming 2^20 points", header (1, 1 << 20), false },
        { "pair bytes beyond 32 bits", header (1 << 30, 2) + pairs ({ 1, 2 }), false },
        { "pointCount x groupSize beyond 32 bits", header (65536, 65536), false },
        { "colourCount -1", twoPoints + colourBlock (-1, {}), false },
        { "colour bytes beyond 32 bits", twoPoints + colourBlock (0x7fffffff, { 1, 2, 3 }), false },
    };
}

// Every file that loads has 2 vertices per point and 12 floats per point. Each vertex holds x, y
// and an RGBA colour, and both vertices of a point carry the same colour.
TEST (WaveformCacheFile, LoadsWhatTheFormatAllowsAndRefusesTheRest)
{
    for (const auto& c : loaderCases())
    {
        SCOPED_TRACE (c.name);
        const auto file = WaveformCacheFile::parse (c.file.data(), c.file.size());
        ASSERT_EQ (file.has_value(), c.loads);
        if (! c.loads)
            continue;

        EXPECT_EQ (file->header[0], 7);
        EXPECT_EQ (file->header[4], 9);
        EXPECT_EQ (file->getPointCount(), (int32_t) c.points);
        EXPECT_EQ (file->colours, c.colours);
        EXPECT_EQ (file->vertexCount, (int32_t) c.points * 2);
        ASSERT_EQ (file->vertices.size(), c.points * 12);

        // Every point past the table is the default green, whatever the table held before.
        for (size_t j = 0; j < c.points; ++j)
        {
            // Points past the end of the colour table use opaque green. Table entries are ARGB, so
            // bytes 1, 2, 3 give 0xff010203.
            const uint32_t expected = j < c.colours.size() ? c.colours[j] : 0xff00ff00;
            const float* v = &file->vertices[j * 12];
            EXPECT_FLOAT_EQ (v[2], (float) ((expected >> 16) & 0xff) / 255.0f);
            EXPECT_FLOAT_EQ (v[3], (float) ((expected >> 8) & 0xff) / 255.0f);
            EXPECT_FLOAT_EQ (v[4], (float) (expected & 0xff) / 255.0f);
            EXPECT_FLOAT_EQ (v[5], 1.0f);
            EXPECT_EQ (std::vector<float> (v + 2, v + 6), std::vector<float> (v + 8, v + 12));
        }
    }
}

// x runs evenly from -1 at the first point to 1 at the last: -1, 0, 1 for three points. Each y is
// minus the byte over 127, times 0.9. So 127 gives -0.9 and -127 gives 0.9.
TEST (WaveformCacheFile, VerticesSpanTheViewAndScaleTheValues)
{
    const auto bytes = header (1, 3) + pairs ({ 127, -127, 0, 64, -64, 10 });
    const auto file = WaveformCacheFile::parse (bytes.data(), bytes.size());
    ASSERT_TRUE (file.has_value());

    const std::vector<std::vector<float>> expected { { -1.0f, -0.9f }, { -1.0f, 0.9f },
                                                     { 0.0f, 0.0f },   { 0.0f, -64.0f / 127.0f * 0.9f },
                                                     { 1.0f, 64.0f / 127.0f * 0.9f }, { 1.0f, -10.0f / 127.0f * 0.9f } };
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_FLOAT_EQ (file->vertices[i * 6], expected[i][0]) << i;
        EXPECT_FLOAT_EQ (file->vertices[i * 6 + 1], expected[i][1]) << i;
    }
}

// Each point averages groupSize consecutive pairs with integer division. Point 1's firsts 3, 3, 1
// sum to 7 and give 2. Point 2's sum of -7 gives -2, not -3. pairData keeps all 18 raw bytes.
TEST (WaveformCacheFile, GroupsAverageWithTruncationTowardZero)
{
    // groupSize 3; first values 5, 6, -2 (sum 9), then 7 and -7 as sums; second values 1, 1, 0 (sum 2).
    const auto bytes = header (3, 3) + pairs ({ 5, 1, 6, 1, -2, 0, 3, 0, 3, 0, 1, 0, -3, 0, -3, 0, -1, 0 });
    const auto file = WaveformCacheFile::parse (bytes.data(), bytes.size());
    ASSERT_TRUE (file.has_value());
    ASSERT_EQ (file->pairData.size(), 18u);

    const float firsts[] = { 3.0f, 2.0f, -2.0f };
    for (size_t j = 0; j < 3; ++j)
        EXPECT_FLOAT_EQ (file->vertices[j * 12 + 1], -(firsts[j] / 127.0f) * 0.9f) << j;
    EXPECT_FLOAT_EQ (file->vertices[7], 0.0f); // 2 / 3 truncates to 0
}

// With one point there is no n − 1 to divide by, and both vertices sit at x 0 (floats 0 and 6).
TEST (WaveformCacheFile, OnePointSitsAtTheCentre)
{
    const auto bytes = header (1, 1) + pairs ({ 50, -50 });
    const auto file = WaveformCacheFile::parse (bytes.data(), bytes.size());
    ASSERT_TRUE (file.has_value());
    EXPECT_FLOAT_EQ (file->vertices[0], 0.0f);
    EXPECT_FLOAT_EQ (file->vertices[6], 0.0f);
}

// The index is position × numerator / denominator: 50 × 100 = 5000, and 2 × 300 / 2 = 300. A zero
// denominator, NaN or infinity gives index 0. The offsets fit 2 × index / (points − 1) − 1, so 300
// of 1000 gives -0.4. With 0 or 1 points the offset is 0.
TEST (WaveformCacheFile, PositionMapping)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        int32_t numerator, denominator, points;
        double position;
        float pointIndex, offset;
    };
    const Case cases[] = {
        { 100, 1, 10001, 50.0, 5000.0f, 0.0f },                    // the middle point under the playhead
        { 100, 1, 10001, 0.0, 0.0f, -1.0f },
        { 150, 1, 1, 20.0, 3000.0f, 0.0f },                        // one point: no division by zero
        { 150, 1, 0, 20.0, 3000.0f, 0.0f },
        { 150, 0, 1001, 20.0, 0.0f, -1.0f },                       // no rate: from the start
        { 150, 1, 1001, std::nan (""), 0.0f, -1.0f },
        { 150, 1, 1001, inf, 0.0f, -1.0f },
        { 300, 2, 1001, 2.0, 300.0f, -0.4f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.numerator << "/" << c.denominator << " " << c.points << " at " << c.position);
        const float index = WaveformCacheFile::pointIndexFor (c.numerator, c.denominator, c.position);
        EXPECT_FLOAT_EQ (index, c.pointIndex);
        const float offset = WaveformCacheFile::offsetFor (index, c.points);
        EXPECT_TRUE (std::isfinite (offset));
        EXPECT_NEAR (offset, c.offset, 1e-6f);
    }
}

// The bar is the mean colour of the entries from the rounded index − 4 to + 4, clipped to the
// table. Index 10 gives 6..14: four red and five blue, so 4/9 red and 5/9 blue. 9.5 rounds to 10.
// Index 1 clips to 0..5, all blue. Index 4 on a two-entry table averages red and green. When the
// window holds no entry, the bar is green.
TEST (WaveformCacheFile, ColourBarIsTheMeanOfTheNineEntriesAroundThePlayPosition)
{
    std::vector<uint32_t> table (20, 0xff0000ff);
    for (size_t i = 6; i <= 9; ++i)
        table[i] = 0xffff0000; // 6..9 red, 10..14 blue: window 6..14 around 10

    const std::array<float, 4> green { 0.0f, 1.0f, 0.0f, 1.0f };
    struct Case
    {
        std::string name;
        std::vector<uint32_t> colours;
        float pointIndex;
        std::array<float, 4> expected;
    };
    const Case cases[] = {
        { "window inside", table, 10.0f, { 4.0f / 9.0f, 0.0f, 5.0f / 9.0f, 1.0f } },
        { "rounds half away from zero", table, 9.5f, { 4.0f / 9.0f, 0.0f, 5.0f / 9.0f, 1.0f } },
        { "cut at the start", table, 1.0f, { 0.0f, 0.0f, 1.0f, 1.0f } },
        { "cut at the end", { 0xffff0000, 0xff00ff00 }, 4.0f, { 0.5f, 0.5f, 0.0f, 1.0f } },
        { "empty table", {}, 0.0f, green },
        { "past the end", table, 24.0f, green },
        { "before the start", table, -5.0f, green },
        { "far past the end", table, 3e38f, green },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bar = WaveformCacheFile::colourBarFor (c.colours, c.pointIndex);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR (bar[i], c.expected[i], 1e-6f) << i;
    }
}

TEST (WaveformCacheFile, Md5HexNamesTheFileOfATitle)
{
    // Lowercase hex of the MD5 digest. The last check compares a title against juce::MD5 of its
    // two UTF-8 bytes.
    EXPECT_EQ (md5Hex (""), "d41d8cd98f00b204e9800998ecf8427e"); // RFC 1321's empty input
    EXPECT_EQ (md5Hex ("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The UTF-8 bytes of the title: "é" is C3 A9.
    EXPECT_EQ (md5Hex (juce::String::fromUTF8 ("\xc3\xa9")), juce::MD5 ("\xc3\xa9", 2).toHexString());
}
} // namespace
