/*
 * Tests the pieces that decode deck datagrams. MsgPackParser turns a body into a msgpack object or
 * an error text. DeckState, TrackInfo, MixerState and DeckEvent each read their fields from that
 * object by exact string key, with defaults for anything missing or of the wrong type.
 * WaveformChunkPacket reads a fixed binary header followed by a payload. Bodies are built with
 * msgpack-c's packer. mapWith wraps a single key and value, so each number encoding can be tried
 * against each field type.
 */
#include "deckinput/DeckEvent.h"
#include "deckinput/DeckState.h"
#include "deckinput/MixerState.h"
#include "deckinput/MsgPackParser.h"
#include "deckinput/TrackInfo.h"
#include "deckinput/WaveformChunkPacket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

// The library's packer writes integral doubles as integers; float64() writes a real float 64.
class Packer : public msgpack::packer<msgpack::sbuffer>
{
public:
    explicit Packer (msgpack::sbuffer& b) : msgpack::packer<msgpack::sbuffer> (b), buffer (b) {}

    void float64 (double d)
    {
        uint64_t bits;
        // memcpy copies the bit pattern without breaking aliasing rules.
        std::memcpy (&bits, &d, sizeof (bits));
        // Only the marker is given; the remaining eight bytes start as zero and are filled by the
        // loop.
        char raw[9] = { (char) 0xcb };
        for (int i = 0; i < 8; ++i)
            raw[1 + i] = (char) (bits >> (56 - 8 * i));
        buffer.write (raw, sizeof (raw));
    }

private:
    // The same buffer the base packer writes into, so float64 appends to the same stream.
    msgpack::sbuffer& buffer;
};

Bytes pack (const std::function<void (Packer&)>& write)
{
    msgpack::sbuffer buffer;
    Packer packer (buffer);
    write (packer);
    return Bytes (buffer.data(), buffer.data() + buffer.size());
}

void packKey (Packer& p, const std::string& key)
{
    // Keys are packed as a str header followed by their bytes, so they arrive as strings and not
    // as binary.
    p.pack_str ((uint32_t) key.size());
    p.pack_str_body (key.data(), (uint32_t) key.size());
}

// A one-entry map whose value the function writes.
Bytes mapWith (const std::string& key, const std::function<void (Packer&)>& writeValue)
{
    return pack ([&] (Packer& p)
                 {
                     p.pack_map (1);
                     packKey (p, key);
                     writeValue (p);
                 });
}

struct Parsed
{
    // Owns the memory the parsed object points into, so the object stays readable while a test
    // uses it.
    msgpack::object_handle handle;
    std::string error;
};

Parsed parse (const Bytes& body)
{
    Parsed result;
    result.handle = MsgPackParser::parse (body.data(), body.size(), result.error);
    return result;
}

// nestedArrays (3) is 91 91 91 01: three arrays, one inside the next, around the integer 1.
Bytes nestedArrays (int depth)
{
    Bytes bytes ((std::size_t) depth, 0x91); // each a one-element array holding the next
    bytes.push_back (0x01);
    return bytes;
}
} // namespace

//==============================================================================
TEST (MsgPackParser, ReportsTheErrorOfEveryMalformedBody)
{
    struct Case
    {
        const char* what;
        Bytes body;
        const char* error;
    };

    // Headers that declare lengths of 4 GiB or 4 G elements against a few bytes must report end of
    // buffer. Nesting past maxDepth must fail as a format error.
    const Case cases[] = {
        { "empty body", {}, "end of buffer." },
        { "unused type byte", { 0xc1 }, "format error." },
        { "unused type byte inside a map", { 0x81, 0xa1, 'a', 0xc1 }, "format error." },
        { "map ends before its value", { 0x81, 0xa1, 'a' }, "end of buffer." },
        { "truncated float 64", { 0xcb, 0x40, 0x09 }, "end of buffer." },
        { "truncated uint 32", { 0xce, 0x00 }, "end of buffer." },
        { "fixstr longer than the body", { 0xa5, 'a', 'b' }, "end of buffer." },
        { "str 32 declaring 4 GiB", { 0xdb, 0xff, 0xff, 0xff, 0xff, 'x' }, "end of buffer." },
        { "bin 32 declaring 4 GiB", { 0xc6, 0xff, 0xff, 0xff, 0xff, 'x' }, "end of buffer." },
        { "ext 32 declaring 4 GiB", { 0xc9, 0xff, 0xff, 0xff, 0xff, 0x01 }, "end of buffer." },
        { "array 32 declaring 4 G elements", { 0xdd, 0xff, 0xff, 0xff, 0xff, 0x01 }, "end of buffer." },
        { "map 32 declaring 4 G pairs", { 0xdf, 0xff, 0xff, 0xff, 0xff, 0xa1, 'a', 0x01 }, "end of buffer." },
        { "array header itself cut short", { 0xdc, 0x00 }, "end of buffer." },
        { "nesting one level too deep", nestedArrays (MsgPackParser::maxDepth + 1), "format error." },
        { "nesting far too deep", nestedArrays (5000), "format error." },
    };

    for (const auto& c : cases)
    {
        const auto parsed = parse (c.body);
        EXPECT_EQ (parsed.error, c.error) << c.what;
        // On every error the returned handle holds nil.
        EXPECT_TRUE (parsed.handle.get().is_nil()) << c.what;
    }
}

TEST (MsgPackParser, ParsesTheFirstValueAndIgnoresTrailingBytes)
{
    auto body = mapWith ("Deck", [] (Packer& p) { p.pack (3); });
    body.push_back (0xc1);            // not MessagePack, but after the value
    body.push_back (0xdb);            // a string header that would run off the end

    const auto parsed = parse (body);
    EXPECT_TRUE (parsed.error.empty());
    // Only the map was read: Deck is 3 despite the trailing bytes.
    EXPECT_EQ (DeckState::fromMsgPack (parsed.handle.get()).Deck, 3);

    // Exactly maxDepth levels still parse; one more fails in the test above.
    const auto deepest = parse (nestedArrays (MsgPackParser::maxDepth));
    EXPECT_TRUE (deepest.error.empty());
    EXPECT_EQ (deepest.handle.get().type, msgpack::type::ARRAY);

    // Every type byte the format defines parses, extension types included.
    const auto ext = parse ({ 0x92, 0xd4, 0x01, 0x02, 0xc7, 0x02, 0x05, 'h', 'i' });
    EXPECT_TRUE (ext.error.empty());
}

TEST (MsgPackParser, LeavesTheErrorTextUntouchedOnSuccess)
{
    const auto body = mapWith ("Beat", [] (Packer& p) { p.pack (1); });
    std::string error;
    MsgPackParser::parse (body.data(), body.size(), error);
    // error starts empty and must stay empty after a parse that succeeds.
    EXPECT_TRUE (error.empty());
}

//==============================================================================
TEST (DeckState, ConvertsEveryNumberTypeToItsField)
{
    struct Case
    {
        const char* what;
        std::function<void (Packer&)> value;
        int32_t deck;   // the value decoded into the int32 field "Deck"
        double bpm;     // the same value decoded into the double field "BPM"
    };

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // The int32 field keeps an integer's low 32 bits, so 0x100000005 gives 5 and 0xffffffff gives
    // -1. A float is truncated toward zero when it fits in an int32 and gives 0 otherwise, as NaN,
    // infinity and 2147483648.0 do. Values that are not numbers leave both fields at 0.
    const Case cases[] = {
        { "positive fixint", [] (Packer& p) { p.pack (7); }, 7, 7.0 },
        { "negative fixint", [] (Packer& p) { p.pack (-3); }, -3, -3.0 },
        { "int 64", [] (Packer& p) { p.pack_int64 (-5000000000LL); }, (int32_t) 0xd5fa0e00, -5.0e9 },
        { "uint 64 keeps the low bits", [] (Packer& p) { p.pack_uint64 (0x100000005ULL); }, 5, 4294967301.0 },
        { "uint 32 above int32", [] (Packer& p) { p.pack_uint32 (0xffffffffu); }, -1, 4294967295.0 },
        { "float truncates toward zero", [] (Packer& p) { p.float64 (2.7); }, 2, 2.7 },
        { "negative float truncates toward zero", [] (Packer& p) { p.float64 (-2.7); }, -2, -2.7 },
        { "float 32", [] (Packer& p) { p.pack_float (128.5f); }, 128, 128.5 },
        { "NaN", [=] (Packer& p) { p.float64 (nan); }, 0, nan },
        { "infinity", [=] (Packer& p) { p.float64 (inf); }, 0, inf },
        { "1e300", [] (Packer& p) { p.float64 (1e300); }, 0, 1e300 },
        { "just beyond int32", [] (Packer& p) { p.float64 (2147483648.0); }, 0, 2147483648.0 },
        { "largest int32 as float", [] (Packer& p) { p.float64 (2147483647.9); }, 2147483647, 2147483647.9 },
        { "nil", [] (Packer& p) { p.pack_nil(); }, 0, 0.0 },
        { "true", [] (Packer& p) { p.pack_true(); }, 0, 0.0 },
        { "string", [] (Packer& p) { p.pack ("2"); }, 0, 0.0 },
        { "array", [] (Packer& p) { p.pack_array (1); p.pack (2); }, 0, 0.0 },
        { "map", [] (Packer& p) { p.pack_map (0); }, 0, 0.0 },
        { "binary", [] (Packer& p) { p.pack_bin (1); p.pack_bin_body ("\x02", 1); }, 0, 0.0 },
    };

    for (const auto& c : cases)
    {
        // Each value is decoded twice, into the int32 field Deck and into the double field BPM.
        const auto deck = DeckState::fromMsgPack (parse (mapWith ("Deck", c.value)).handle.get());
        EXPECT_EQ (deck.Deck, c.deck) << c.what;

        const auto bpm = DeckState::fromMsgPack (parse (mapWith ("BPM", c.value)).handle.get()).BPM;
        // NaN never compares equal to itself, so it is checked with isnan.
        if (std::isnan (c.bpm))
            EXPECT_TRUE (std::isnan (bpm)) << c.what;
        else
            EXPECT_EQ (bpm, c.bpm) << c.what;
    }
}

TEST (DeckState, FillsEveryFieldFromItsKey)
{
    const auto body = pack ([] (Packer& p)
                            {
                                p.pack_map (10);
                                packKey (p, "Pitch"); p.pack (1.5);
                                packKey (p, "Position"); p.pack (61.25);
                                packKey (p, "Position2"); p.pack (30.5);
                                packKey (p, "NormalizedPosition"); p.pack (0.25);
                                // BPM and EQHigh are packed as integers and EQLow as a float 32,
                                // yet all of them read as their floating fields.
                                packKey (p, "BPM"); p.pack (128);
                                packKey (p, "Length"); p.float64 (245.0);
                                packKey (p, "EQLow"); p.pack (0.5f);
                                packKey (p, "EQMid"); p.pack (0.75);
                                packKey (p, "EQHigh"); p.pack (1);
                                // 2.7 written as a real float 64 truncates to 2.
                                packKey (p, "Deck"); p.float64 (2.7);
                            });

    const auto s = DeckState::fromMsgPack (parse (body).handle.get());
    EXPECT_EQ (s.Pitch, 1.5);
    EXPECT_EQ (s.Position, 61.25);
    EXPECT_EQ (s.Position2, 30.5);
    EXPECT_EQ (s.NormalizedPosition, 0.25);
    EXPECT_EQ (s.BPM, 128.0);
    EXPECT_EQ (s.Length, 245.0);
    EXPECT_EQ (s.EQLow, 0.5f);
    EXPECT_EQ (s.EQMid, 0.75f);
    EXPECT_EQ (s.EQHigh, 1.0f);
    EXPECT_EQ (s.Deck, 2);
    EXPECT_EQ (s.Beat, 0); // absent
}

TEST (DeckRecords, BodiesThatAreNotStringKeyedMapsGiveDefaults)
{
    // An array, an integer key, a binary key, a key in other case and a bare integer: none is a
    // map with matching string keys.
    const Bytes bodies[] = {
        pack ([] (Packer& p) { p.pack_array (2); p.pack ("Deck"); p.pack (2); }),
        pack ([] (Packer& p) { p.pack_map (1); p.pack (1); p.pack (2); }),                    // integer key
        pack ([] (Packer& p) { p.pack_map (1); p.pack_bin (4); p.pack_bin_body ("Deck", 4); p.pack (2); }),
        mapWith ("deck", [] (Packer& p) { p.pack (2); }),                                     // case differs
        pack ([] (Packer& p) { p.pack (5); }),
    };

    for (const auto& body : bodies)
    {
        const auto parsed = parse (body);
        const auto& value = parsed.handle.get();
        EXPECT_EQ (DeckState::fromMsgPack (value).Deck, 0);
        EXPECT_EQ (TrackInfo::fromMsgPack (value).Deck, 0);
        // An empty AppState here, and not the constructor's "Disconnected", matches the MixerState
        // test below.
        EXPECT_EQ (MixerState::fromMsgPack (value).AppState, "");
    }
}

TEST (TrackInfo, TakesTextsOnlyFromStrings)
{
    const auto body = pack ([] (Packer& p)
                            {
                                p.pack_map (5);
                                packKey (p, "Deck"); p.pack (1);
                                packKey (p, "Title"); p.pack (42);
                                // Built with an explicit length of 8, so the zero byte stays
                                // inside the string.
                                packKey (p, "Artist"); p.pack (std::string ("Bj\xc3\xb6rk\0x", 8));
                                // Binary data under a text key is not taken as text.
                                packKey (p, "Album"); p.pack_bin (3); p.pack_bin_body ("abc", 3);
                                packKey (p, "FilePath"); p.pack ("C:\\music\\a.mp3");
                            });

    const auto t = TrackInfo::fromMsgPack (parse (body).handle.get());
    EXPECT_EQ (t.Deck, 1);
    EXPECT_EQ (t.Title, "");
    EXPECT_EQ (t.Artist, std::string ("Bj\xc3\xb6rk\0x", 8)); // bytes unchanged, zero byte included
    EXPECT_EQ (t.Album, "");
    EXPECT_EQ (t.FilePath, "C:\\music\\a.mp3");
}

TEST (TrackInfo, IllFormedUtf8InTextsBecomesReplacementCharacters)
{
    // Kept as they were, such titles made JUCE's copies of them write past their buffers.
    const auto body = pack ([] (Packer& p)
                            {
                                p.pack_map (2);
                                // A stray continuation byte and an overlong two-byte form; each
                                // bad byte becomes one EF BF BD, so the overlong pair yields two.
                                packKey (p, "Title"); p.pack (std::string ("a\xaf" "b\xc0\xaf"));
                                packKey (p, "Artist"); p.pack (std::string ("Bj\xc3\xb6rk"));
                            });

    const auto t = TrackInfo::fromMsgPack (parse (body).handle.get());
    EXPECT_EQ (t.Title, "a\xef\xbf\xbd" "b\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_EQ (t.Artist, "Bj\xc3\xb6rk");
}

TEST (MixerState, AppStateIsDisconnectedOnlyBeforeTheFirstDecode)
{
    EXPECT_EQ (MixerState().AppState, "Disconnected");

    const auto body = pack ([] (Packer& p)
                            {
                                p.pack_map (4);
                                packKey (p, "UpfaderA"); p.pack (0.5);
                                packKey (p, "UpfaderB"); p.pack (1);
                                packKey (p, "Crossfader"); p.pack (-0.25);
                                packKey (p, "Active"); p.pack (true);
                            });

    const auto m = MixerState::fromMsgPack (parse (body).handle.get());
    EXPECT_EQ (m.UpfaderA, 0.5);
    EXPECT_EQ (m.UpfaderB, 1.0);
    EXPECT_EQ (m.Crossfader, -0.25);
    EXPECT_EQ (m.Active, 0); // a boolean is not a number
    // AppState is absent from this body, yet decoding gives an empty string instead of the default
    // "Disconnected".
    EXPECT_EQ (m.AppState, "");

    const auto production = MixerState::fromMsgPack (parse (mapWith ("AppState", [] (Packer& p) { p.pack ("Production"); })).handle.get());
    EXPECT_EQ (production.AppState, "Production");
}

TEST (DeckEvent, ValueKeepsTheLowByteOfIntegersAndRefusesOutOfRangeFloats)
{
    struct Case
    {
        std::function<void (Packer&)> value;
        uint8_t expected;
    };

    // An integer keeps its low byte, so 300 gives 44 and -1 gives 255. A float is truncated only
    // when the result lies in 0 to 255, so 255.9 gives 255, while 256.0 and -1.5 give 0.
    const Case cases[] = {
        { [] (Packer& p) { p.pack (300); }, 44 },
        { [] (Packer& p) { p.pack (-1); }, 255 },
        { [] (Packer& p) { p.float64 (255.9); }, 255 },
        { [] (Packer& p) { p.float64 (256.0); }, 0 },
        { [] (Packer& p) { p.float64 (-1.5); }, 0 },
        { [] (Packer& p) { p.float64 (-0.5); }, 0 },
    };

    for (const auto& c : cases)
    {
        const auto body = pack ([&] (Packer& p)
                                {
                                    p.pack_map (2);
                                    packKey (p, "Event"); p.pack ("play");
                                    packKey (p, "Value"); c.value (p);
                                });
        const auto e = DeckEvent::fromMsgPack (parse (body).handle.get());
        EXPECT_EQ (e.Event, "play");
        EXPECT_EQ (e.Value, c.expected);
    }
}

//==============================================================================
TEST (WaveformChunkPacket, ReadsTheFixedLayout)
{
    // A zeroed buffer of exactly headerSize bytes, with key, total size and order written at their
    // offsets and two payload bytes appended.
    Bytes packet (WaveformChunkPacket::headerSize, 0);
    packet[0] = 3;
    packet[1] = 'a'; packet[2] = 'b'; packet[3] = 'c';
    // Bytes 33 to 40 hold the total size with the low byte first: 10 32 54 76 98 ba dc 7e reads as
    // 0x7edcba9876543210. Bytes 41 to 44 give the order 0xf1020304 the same way.
    const uint8_t total[8] = { 0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0x7e };
    std::copy (total, total + 8, packet.begin() + 33);
    packet[41] = 0x04; packet[42] = 0x03; packet[43] = 0x02; packet[44] = 0xf1;
    packet.push_back ('x');
    packet.push_back ('y');

    // The payload starts after the header, and payloadSize counts the bytes left, 2 here.
    const auto parsed = WaveformChunkPacket::parse (packet.data(), packet.size());
    ASSERT_TRUE (parsed.has_value());
    EXPECT_EQ (parsed->key, "abc");
    EXPECT_EQ (parsed->totalSize, 0x7edcba9876543210LL);
    EXPECT_EQ (parsed->order, 0xf1020304u);
    ASSERT_EQ (parsed->payloadSize, 2u);
    EXPECT_EQ (parsed->payload[0], 'x');
    EXPECT_EQ (parsed->payload[1], 'y');

    // A key without a zero byte is all 32 bytes.
    std::fill (packet.begin() + 1, packet.begin() + 33, 'k');
    // With bytes 1 to 32 all set to 'k', the key takes the whole 32-byte field.
    EXPECT_EQ (WaveformChunkPacket::parse (packet.data(), packet.size())->key, std::string (32, 'k'));

    // Exactly the header: an empty payload.
    EXPECT_EQ (WaveformChunkPacket::parse (packet.data(), WaveformChunkPacket::headerSize)->payloadSize, 0u);
}

TEST (WaveformChunkPacket, RefusesDatagramsOutsideTheSizeLimits)
{
    Bytes big (8193, 0);
    EXPECT_FALSE (WaveformChunkPacket::parse (big.data(), WaveformChunkPacket::headerSize - 1));
    EXPECT_FALSE (WaveformChunkPacket::parse (big.data(), big.size()));
    // headerSize - 1 bytes and 8193 bytes are refused, while 8192 bytes are accepted and leave
    // 8192 - 45 = 8147 payload bytes.
    EXPECT_EQ (WaveformChunkPacket::parse (big.data(), 8192)->payloadSize, 8147u);
}
