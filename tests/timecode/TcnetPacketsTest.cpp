/*
 * Checks the TCNet packet builders and reader byte for byte. layouts() builds one packet of each
 * kind from fixed inputs and pairs it with the offsets and bytes it must hold. The first test lays
 * those bytes over a zeroed buffer, after the shared 24-byte header, to get the whole expected
 * packet. Further tests pin the layer and millisecond rules behind the time fields, the
 * 64-character limit and UTF-16 conversion of metadata text, which datagrams parse() accepts and
 * what it reads from them, and the silent second of the keep-alive cycle.
 */
#include "timecode/TcnetKeepAlive.h"
#include "timecode/TcnetPackets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace TcnetPackets;

namespace
{
using Bytes = std::vector<uint8_t>;

// Copies the characters of t without its terminating zero, for the fixed text fields in the
// layouts.
Bytes text (const char* t)
{
    return Bytes (t, t + std::strlen (t));
}

// Splits v into four bytes, lowest first; le32 (0x0a0b) gives 0b 0a 00 00.
Bytes le32 (uint32_t v)
{
    return { (uint8_t) v, (uint8_t) (v >> 8), (uint8_t) (v >> 16), (uint8_t) (v >> 24) };
}

// Writes each UTF-16 unit as two bytes, low byte first, so u"A" becomes 41 00. A character outside
// the Basic Multilingual Plane is two units and so gives four bytes.
Bytes utf16 (const std::u16string& t)
{
    Bytes bytes;
    for (auto c : t)
    {
        bytes.push_back ((uint8_t) (c & 0xff));
        bytes.push_back ((uint8_t) (c >> 8));
    }
    return bytes;
}

// A run of expected bytes that starts at offset within a packet.
struct Field
{
    std::size_t offset;
    Bytes bytes;
};

// Expected contents of one built packet: type is the byte at header offset 7, and fields lists the
// body bytes from offset 24 on.
struct Layout
{
    const char* name;
    Bytes packet;
    uint8_t type;
    std::vector<Field> fields; // every byte not named here or in the header is 0
};

// Header shared by every built packet. headerFields expects 0xbeef low byte first at offset 0,
// 0x42 at offset 16 and 0x11223344 low byte first at offset 20.
const Header header { 0xbeef, 0x42, 0x11223344 };

// Expected first 24 bytes of a packet of the given type; the fields end at offset 24, where the
// body fields begin.
const std::vector<Field> headerFields (uint8_t type)
{
    return { { 0, { 0xef, 0xbe, 3, 5 } },
             { 4, text ("TCN") },
             { 7, { type } },
             { 8, text ("BRIDGE92") },
             { 16, { 0x42, 2, 7, 0 } },
             { 20, { 0x44, 0x33, 0x22, 0x11 } } };
}

// Copies any packet that has begin and end into a plain byte vector, so every kind compares alike.
template <typename Packet>
Bytes bytesOf (const Packet& p)
{
    return Bytes (p.begin(), p.end());
}

// Builds each packet kind from known inputs. Layer times land in the Time packet at 24 and 56 for
// layer 1 and at 28 and 60 for layer 2, and the metrics block passed alongside is discarded. In
// the Metrics packet the layer-1 pair lands the other way round: 240500 at 32 and 61000 at 36.
std::vector<Layout> layouts()
{
    TimeBody time {};
    MetricsBlock unusedMetrics = presetMetricsBlock();
    setLayerTimes (time, unusedMetrics, 1, 1234, 300000);
    setLayerTimes (time, unusedMetrics, 2, 5, 0xa1b2c3d4);

    auto metadataBlock = presetMetadataBlock();
    // The first text goes to offset 285 and the second to 29, both as UTF-16. The last argument
    // lands at 543, the final four bytes of the 547-byte packet.
    setMetadata (metadataBlock, 3, "T\xc3\xa9", "A", 0xabcd);

    auto metricsBlock = presetMetricsBlock();
    TimeBody unusedTime {};
    setLayerTimes (unusedTime, metricsBlock, 1, 61000, 240500);
    setMetricsLayer (metricsBlock, 1, 0x1234);

    return {
        { "OptIn", bytesOf (makeOptIn (header)), 2,
          { { 24, { 0x00, 0x02, 0x10, 0xfe, 0x00, 0x0a } },
            { 32, text ("PIONEER DJ CORP") },
            { 48, text ("PRODJLINK BRIDGE") },
            { 64, { 1, 1, 67 } } } },
        { "Status", bytesOf (makeStatus (header, 0x01020304, 0x0a0b)), 5,
          { { 24, { 0x00, 0x02, 0x10, 0xfe } },
            { 34, { 1, 2 } },
            { 42, { 6, 6 } },
            { 50, le32 (0x01020304) },
            { 54, le32 (0x0a0b) },
            { 120, text ("PRODJLINK BRIDGE") },
            { 172, text ("CDJ-2000NXS2") },
            { 188, text ("CDJ-2000NXS2-2") } } },
        { "Time", bytesOf (makeTime (header, time)), 254,
          { { 24, le32 (1234) }, { 28, le32 (5) }, { 56, le32 (300000) }, { 60, le32 (0xa1b2c3d4) } } },
        { "Metadata", bytesOf (makeMetadata (header, metadataBlock)), 200,
          { { 24, { 4, 3 } }, { 29, utf16 (u"A") }, { 285, utf16 (u"T\u00e9") }, { 543, le32 (0xabcd) } } },
        { "Metrics", bytesOf (makeMetrics (header, metricsBlock)), 200,
          { { 24, { 2, 1 } },
            { 32, le32 (240500) },
            { 36, le32 (61000) },
            { 40, le32 (0x8000) },
            { 115, le32 (0x1234) } } },
        { "Notification", bytesOf (makeNotification (header)), 13, { { 24, { 0xff, 0xff, 0xff, 0x00, 30, 0 } } } },
    };
}
} // namespace

// For each kind, checks the size against the table, builds the expected packet from zeroes, the
// header fields and the kind's own fields, and compares every byte, so a stray non-zero byte
// anywhere also fails.
TEST (TcnetPackets, EveryPacketHasItsTableLayoutAndZeroesElsewhere)
{
    const std::map<std::string, std::size_t> sizes { { "OptIn", 68 },    { "Status", 300 },  { "Time", 162 },
                                                     { "Metadata", 547 }, { "Metrics", 119 }, { "Notification", 30 } };
    for (const auto& layout : layouts())
    {
        SCOPED_TRACE (layout.name);
        ASSERT_EQ (layout.packet.size(), sizes.at (layout.name));

        Bytes expected (layout.packet.size(), 0);
        auto fields = headerFields (layout.type);
        fields.insert (fields.end(), layout.fields.begin(), layout.fields.end());
        for (const auto& field : fields)
        {
            // Stops a wrongly placed field from being copied past the end of the expected buffer.
            ASSERT_LE (field.offset + field.bytes.size(), expected.size());
            std::copy (field.bytes.begin(), field.bytes.end(), expected.begin() + (long) field.offset);
        }

        // Bytes are compared as int so that a mismatch prints a number next to its index.
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ ((int) layout.packet[i], (int) expected[i]) << "byte " << i;
    }
}

// Layers other than 1 and 2, zero and negative ones included, must leave both the time body and
// the metrics block exactly as they were.
TEST (TcnetPackets, OnlyLayersOneAndTwoCarryTimes)
{
    TimeBody time {};
    auto metrics = presetMetricsBlock();
    const auto presetMetrics = metrics;
    for (int layer : { 0, 3, 4, 9, -1 })
        setLayerTimes (time, metrics, layer, 1000, 2000);
    EXPECT_EQ (time, TimeBody {});
    EXPECT_EQ (metrics, presetMetrics);
}

// toMilliseconds truncates and clamps into uint32_t: 1.2345 s gives 1234, 4294967.296 s or more
// (or infinity) gives the maximum, and negative values and NaN give 0.
TEST (TcnetPackets, SecondsBecomeClampedWholeMilliseconds)
{
    constexpr auto largest = std::numeric_limits<uint32_t>::max();
    const struct
    {
        double seconds;
        uint32_t ms;
    } cases[] = {
        { 0.0, 0 },
        { 1.2345, 1234 },   // truncated
        { 0.0009, 0 },
        { 4294967.295, 4294967295u },
        { 4294967.296, largest },
        { 1e300, largest },
        { std::numeric_limits<double>::infinity(), largest },
        { -0.5, 0 },
        { -1e300, 0 },
        { -std::numeric_limits<double>::infinity(), 0 },
        { std::nan (""), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (toMilliseconds (c.seconds), c.ms) << c.seconds;
}

// A 70-character title and artist keep their first 64 characters, which is 128 bytes of UTF-16;
// the other 128 bytes of each 256-byte field stay zero.
TEST (TcnetPackets, TitlesAndArtistsKeepSixtyFourCharactersAndALongerOneLeavesNoTrace)
{
    auto block = presetMetadataBlock();
    const std::string seventy (70, 'x');
    setMetadata (block, 1, seventy, seventy, 1);
    const auto packet = makeMetadata (header, block);
    for (std::size_t field : { 29u, 285u })
    {
        EXPECT_EQ (Bytes (packet.begin() + (long) field, packet.begin() + (long) field + 128),
                   utf16 (std::u16string (64, u'x')));
        EXPECT_EQ (Bytes (packet.begin() + (long) field + 128, packet.begin() + (long) field + 256), Bytes (128, 0));
    }

    // Non-ASCII, a character outside the Basic Multilingual Plane (two units) and bytes that are no
    // UTF-8 (each becomes U+FFFD).
    setMetadata (block, 1, "\xc3\xa4\xf0\x9f\x8e\xb5!", "\xff\xfe", 2);
    // The shorter strings go into the block that held 64 x's, so the zero padding expected below
    // shows the old characters were cleared.
    const auto shorter = makeMetadata (header, block);
    auto field = [&] (std::size_t at) { return Bytes (shorter.begin() + (long) at, shorter.begin() + (long) at + 256); };
    auto padded = [] (Bytes bytes)
    {
        bytes.resize (256, 0);
        return bytes;
    };
    EXPECT_EQ (field (285), padded (utf16 (u"\u00e4\U0001F3B5!")));
    // The bytes \xff and \xfe are not UTF-8, so each becomes one U+FFFD.
    EXPECT_EQ (field (29), padded (utf16 (u"\ufffd\ufffd")));
    // The last argument of setMetadata is what getTrackId reads back.
    EXPECT_EQ (getTrackId (block), 2u);

    // Sixty-four characters outside the Basic Multilingual Plane fill the field exactly.
    std::string emoji;
    // Seventy four-byte characters, each two UTF-16 units. The limit counts characters, so 64 of
    // them fill all 256 bytes, and the empty second string leaves its field zero.
    for (int i = 0; i < 70; ++i)
        emoji += "\xf0\x9f\x8e\xb5";
    setMetadata (block, 1, emoji, "", 3);
    std::u16string expected;
    for (int i = 0; i < 64; ++i)
        expected += u"\U0001F3B5";
    const auto full = makeMetadata (header, block);
    EXPECT_EQ (Bytes (full.begin() + 285, full.begin() + 541), utf16 (expected));
    EXPECT_EQ (Bytes (full.begin() + 29, full.begin() + 285), Bytes (256, 0));
}

// Only OptIn (type 2, at least 28 bytes) and the request types 20 and 30 (at least 34 bytes) are
// read, and only with the exact magic TCN at offset 4. Status, Time and Data are ignored even at
// their full sizes.
TEST (TcnetPackets, OnlyTcnDatagramsLongEnoughForTheirTypeAreRead)
{
    // Builds a zeroed datagram with the magic at offsets 4 to 6 and the type at 7, both cut off at
    // size. Each byte from offset 24 holds the low byte of its own offset, so values read back can
    // be traced.
    auto datagram = [] (uint8_t type, std::size_t size, const char* magic = "TCN")
    {
        Bytes bytes (size, 0);
        for (std::size_t i = 0; i < 3 && 4 + i < size; ++i)
            bytes[4 + i] = (uint8_t) magic[i];
        if (size > 7)
            bytes[7] = type;
        for (std::size_t i = 24; i < size; ++i)
            bytes[i] = (uint8_t) i;
        return bytes;
    };
    using Kind = Received::Kind;
    const struct
    {
        const char* name;
        Bytes bytes;
        Kind kind;
    } cases[] = {
        { "empty", {}, Kind::ignored },
        { "short", datagram (2, 7), Kind::ignored },
        { "OptIn one byte short", datagram (2, 27), Kind::ignored },
        { "OptIn", datagram (2, 28), Kind::optIn },
        { "OptIn, wrong magic", datagram (2, 68, "TCX"), Kind::ignored },
        { "OptIn, lower-case magic", datagram (2, 68, "tcn"), Kind::ignored },
        { "request one byte short", datagram (20, 33), Kind::ignored },
        { "request 20", datagram (20, 34), Kind::appDataRequest },
        { "request 30", datagram (30, 40), Kind::appDataRequest },
        { "Status", datagram (5, 300), Kind::ignored },
        { "Time", datagram (254, 162), Kind::ignored },
        { "Data", datagram (200, 547), Kind::ignored },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parse (c.bytes.data(), c.bytes.size()).kind, c.kind) << c.name;

    const auto optIn = makeOptIn (header);
    const auto read = parse (optIn.data(), optIn.size());
    EXPECT_EQ (read.kind, Kind::optIn);
    // 65040 is 0xfe10, the pair 10 fe at offsets 26 and 27 of the OptIn layout, read low byte
    // first.
    EXPECT_EQ (read.listenerPort, 65040);

    // With byte i holding i, offsets 24 and 25 give the two request bytes, 26 to 29 give
    // 0x1d1c1b1a and 30 to 33 give 0x21201f1e. The last value therefore ends at byte 33, which
    // matches the 34-byte minimum.
    const auto request = datagram (20, 34);
    const auto values = parse (request.data(), request.size());
    EXPECT_EQ (values.requestBytes[0], 24);
    EXPECT_EQ (values.requestBytes[1], 25);
    EXPECT_EQ (values.requestValues[0], 0x1d1c1b1au);
    EXPECT_EQ (values.requestValues[1], 0x21201f1eu);

    // Random bytes: never read past the datagram (the sanitizer build checks), rarely anything but ignored.
    std::mt19937 random (7);
    for (int i = 0; i < 2000; ++i)
    {
        Bytes junk ((std::size_t) (random() % 1025));
        for (auto& b : junk)
            b = (uint8_t) random();
        EXPECT_EQ (parse (junk.data(), junk.size()).kind, Kind::ignored);
    }
}

// Over two full cycles, each 16960 seconds long must contain exactly one silent second, and it
// must be the last one.
TEST (TcnetKeepAlive, OneSecondInEvery16960IsSilent)
{
    TcnetKeepAlive keepAlive;
    for (int cycle = 0; cycle < 2; ++cycle)
    {
        // -1 means no silent second has been seen yet in this cycle.
        int silent = -1;
        for (int second = 1; second <= 16960; ++second)
            if (! keepAlive.nextSecondAnnounces())
            {
                EXPECT_EQ (silent, -1) << "a second silent second in one cycle";
                silent = second;
            }
        EXPECT_EQ (silent, 16960);
    }
}
