/*
 * Builds and parses the fixed-size TCNet datagrams as byte arrays. Every packet starts with the
 * header from writeHeader, followed by fixed fields set by a make function or by a body copied
 * from a block the node keeps. Multi-byte numbers are written little-endian. The metadata and
 * metrics blocks are preset once, then changed in place by setMetadata, setLayerTimes and
 * setMetricsLayer before each send. parse checks only the length and the marker before reading the
 * fields of an OptIn or an application data request.
 */
#include "timecode/TcnetPackets.h"

#include "common/Utf8Text.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace TcnetPackets
{
namespace
{
// Names peers show and match on, as the protocol's bridges give them.
constexpr char nodeName[] = "BRIDGE92";             // 8 bytes, no terminator
constexpr char vendorName[] = "PIONEER DJ CORP";    // 15 bytes and a zero
constexpr char deviceName[] = "PRODJLINK BRIDGE";   // 16 bytes, no terminator
// One name per layer slot of the Status, each written without its terminator into a 16-byte slot.
constexpr const char* layerNames[] = { "CDJ-2000NXS2", "CDJ-2000NXS2-2" };

// Metadata block (packet offset less the header)
constexpr std::size_t metadataArtistAt = 5;
// Artist at 5 and title at 261 each take 256 bytes, so the title ends at 517 and the track id
// follows at 519.
constexpr std::size_t metadataTitleAt = 261;
constexpr std::size_t metadataTextBytes = 256;
constexpr std::size_t metadataTrackIdAt = 519;

// Metrics block
constexpr std::size_t metricsLengthAt = 8;
// Length, position and speed are 32-bit little-endian fields at 8, 12 and 16.
constexpr std::size_t metricsPositionAt = 12;
constexpr std::size_t metricsSpeedAt = 16;
constexpr std::size_t metricsTrackIdAt = 91;
// Every preset metrics block carries this value in its speed field.
constexpr uint32_t normalSpeed = 0x8000;

// Time body
constexpr std::size_t timeCurrentAt = 0;
// Current positions start at 0 and totals at 32, with one 4-byte slot per timed layer.
constexpr std::size_t timeTotalAt = 32;

void put16 (uint8_t* at, uint16_t value) noexcept
{
    // Little-endian: 0x1234 is written as the bytes 34 12.
    at[0] = (uint8_t) (value & 0xff);
    at[1] = (uint8_t) (value >> 8);
}

void put32 (uint8_t* at, uint32_t value) noexcept
{
    for (int i = 0; i < 4; ++i)
        at[i] = (uint8_t) (value >> (8 * i));
}

uint32_t get32 (const uint8_t* at) noexcept
{
    // The inverse of put32: the bytes 78 56 34 12 read as 0x12345678.
    return (uint32_t) at[0] | ((uint32_t) at[1] << 8) | ((uint32_t) at[2] << 16) | ((uint32_t) at[3] << 24);
}

void putText (uint8_t* at, const char* text) noexcept
{
    // Copies the text without its terminator. The field must be long enough, and the zeroed packet
    // or block supplies the padding.
    std::memcpy (at, text, std::strlen (text));
}

// The node count (2), then the listener port: the same four bytes open the OptIn and the Status body.
void putNodeCountAndPort (uint8_t* at) noexcept
{
    at[0] = 0x00;
    at[1] = 0x02;
    put16 (at + 2, (uint16_t) listenerPort);
}

// The first maxTextCharacters characters as UTF-16LE over a zeroed field; characters beyond the
// Basic Multilingual Plane take two units, and what does not fit the field is cut.
void putUtf16 (uint8_t* field, std::size_t fieldBytes, const std::string& utf8)
{
    // The field is zeroed first, so a shorter new text leaves no bytes of the previous one.
    std::memset (field, 0, fieldBytes);
    const auto text = stringFromUtf8Bytes (utf8.data(), utf8.size());

    std::size_t at = 0;
    auto unit = [&] (uint32_t u)
    {
        field[at] = (uint8_t) (u & 0xff);
        field[at + 1] = (uint8_t) (u >> 8);
        at += 2;
    };

    auto p = text.getCharPointer();
    // Counts characters, not units, so a surrogate pair counts as one.
    for (std::size_t count = 0; count < maxTextCharacters && ! p.isEmpty(); ++count)
    {
        const auto c = (uint32_t) p.getAndAdvance();
        if (c >= 0x10000)
        {
            // A pair that would not fit whole is dropped rather than half-written, and a 256-byte
            // field holds at most 128 units.
            if (at + 4 > fieldBytes)
                break;
            // Example: U+1F600 minus 0x10000 is 0xF600, which gives the units D83D and DE00.
            unit (0xd800 + ((c - 0x10000) >> 10));
            unit (0xdc00 + ((c - 0x10000) & 0x3ff));
        }
        else
        {
            if (at + 2 > fieldBytes)
                break;
            unit (c);
        }
    }
}

template <std::size_t size>
std::array<uint8_t, size> makePacket (const Header& header, MessageType type)
{
    // Zero-initialised, so every field not written stays zero.
    std::array<uint8_t, size> packet {};
    writeHeader (packet.data(), header, type);
    return packet;
}

template <std::size_t size, std::size_t bodySize>
std::array<uint8_t, size> makePacket (const Header& header, MessageType type, const std::array<uint8_t, bodySize>& body)
{
    // A compile-time check that the body exactly fills the packet after the header.
    static_assert (headerSize + bodySize == size);
    auto packet = makePacket<size> (header, type);
    std::memcpy (packet.data() + headerSize, body.data(), bodySize);
    return packet;
}
} // namespace

void writeHeader (uint8_t* packet, const Header& header, MessageType type)
{
    std::memset (packet, 0, headerSize);
    // Node id at 0, message type at 7, sequence at 16 and timestamp at 20. All other bytes are
    // zero except the fixed fields.
    put16 (packet, header.nodeId);
    packet[2] = 3; // protocol version 3.5
    packet[3] = 5;
    putText (packet + 4, "TCN");
    packet[7] = (uint8_t) type;
    putText (packet + 8, nodeName);
    packet[16] = header.sequence;
    packet[17] = 2; // node type
    put16 (packet + 18, 7); // node options
    put32 (packet + 20, header.timestamp);
}

OptInPacket makeOptIn (const Header& header)
{
    auto packet = makePacket<optInSize> (header, MessageType::optIn);
    putNodeCountAndPort (packet.data() + 24);
    packet[28] = 0x00; // uptime
    packet[29] = 0x0a;
    putText (packet.data() + 32, vendorName);
    putText (packet.data() + 48, deviceName);
    packet[64] = 1; // version 1.1.67
    packet[65] = 1;
    packet[66] = 67;
    return packet;
}

StatusPacket makeStatus (const Header& header, uint32_t trackId1, uint32_t trackId2)
{
    auto packet = makePacket<statusSize> (header, MessageType::status);
    putNodeCountAndPort (packet.data() + 24);
    packet[34] = 1; // layer sources
    packet[35] = 2;
    packet[42] = 6; // layer states
    packet[43] = 6;
    // Only two track ids fit the Status, at 50 and 54.
    put32 (packet.data() + 50, trackId1);
    put32 (packet.data() + 54, trackId2);
    putText (packet.data() + 120, deviceName);
    for (std::size_t layer = 0; layer < std::size (layerNames); ++layer)
        putText (packet.data() + 172 + 16 * layer, layerNames[layer]);
    return packet;
}

NotificationPacket makeNotification (const Header& header)
{
    auto packet = makePacket<notificationSize> (header, MessageType::notification);
    packet[24] = 0xff;
    packet[25] = 0xff;
    packet[26] = 0xff;
    // The packet's own size, as a 16-bit field at 28.
    put16 (packet.data() + 28, (uint16_t) notificationSize);
    return packet;
}

TimePacket makeTime (const Header& header, const TimeBody& body)
{
    return makePacket<timeSize> (header, MessageType::time, body);
}

MetadataPacket makeMetadata (const Header& header, const MetadataBlock& block)
{
    return makePacket<metadataSize> (header, MessageType::data, block);
}

MetricsPacket makeMetrics (const Header& header, const MetricsBlock& block)
{
    return makePacket<metricsSize> (header, MessageType::data, block);
}

MetadataBlock presetMetadataBlock()
{
    MetadataBlock block {};
    // The type byte at 0 is fixed here. setMetadata fills the layer byte at 1 and the rest.
    block[0] = (uint8_t) DataType::metadata;
    return block;
}

MetricsBlock presetMetricsBlock()
{
    MetricsBlock block {};
    block[0] = (uint8_t) DataType::metrics;
    put32 (block.data() + metricsSpeedAt, normalSpeed);
    return block;
}

uint32_t toMilliseconds (double seconds) noexcept
{
    // Truncated toward zero, then clamped. Negative values, zero and NaN give 0; anything at or
    // above the uint32 maximum gives that maximum. Example: 12.3456 s gives 12345.
    const double ms = std::trunc (seconds * 1000.0);
    if (! (ms > 0.0)) // NaN too
        return 0;
    constexpr auto largest = std::numeric_limits<uint32_t>::max();
    return ms >= (double) largest ? largest : (uint32_t) ms;
}

void setLayerTimes (TimeBody& body, MetricsBlock& block, int layer, uint32_t positionMs, uint32_t lengthMs) noexcept
{
    // Layers beyond numTimedLayers are ignored, so only the Time body's first slots are ever
    // written.
    if (layer < 1 || layer > numTimedLayers)
        return;

    const auto index = (std::size_t) (layer - 1);
    // Example: layer 2 writes its position at 4 and its total at 36 of the Time body.
    put32 (body.data() + timeCurrentAt + 4 * index, positionMs);
    put32 (body.data() + timeTotalAt + 4 * index, lengthMs);
    put32 (block.data() + metricsLengthAt, lengthMs);
    put32 (block.data() + metricsPositionAt, positionMs);
}

void setMetadata (MetadataBlock& block, int layer, const std::string& title, const std::string& artist, uint32_t trackId)
{
    // The layer byte goes at 1. The layer is not range-checked here; the node checks it.
    block[1] = (uint8_t) layer;
    put32 (block.data() + metadataTrackIdAt, trackId);
    putUtf16 (block.data() + metadataArtistAt, metadataTextBytes, artist);
    putUtf16 (block.data() + metadataTitleAt, metadataTextBytes, title);
}

void setMetricsLayer (MetricsBlock& block, int layer, uint32_t trackId) noexcept
{
    block[1] = (uint8_t) layer;
    put32 (block.data() + metricsTrackIdAt, trackId);
}

uint32_t getTrackId (const MetadataBlock& block) noexcept
{
    return get32 (block.data() + metadataTrackIdAt);
}

Received parse (const uint8_t* bytes, std::size_t size) noexcept
{
    Received received;
    // Anything shorter than the header, or without the marker at 4, stays the default Received.
    if (size < headerSize || std::memcmp (bytes + 4, "TCN", 3) != 0)
        return received;

    switch (bytes[7])
    {
        case (uint8_t) MessageType::optIn:
            // An OptIn needs 28 bytes to reach its listener port at 26 and 27; shorter ones are
            // ignored.
            if (size >= 28)
            {
                received.kind = Received::Kind::optIn;
                received.listenerPort = (uint16_t) (bytes[26] | (bytes[27] << 8));
            }
            break;

        case (uint8_t) MessageType::appDataRequest:
        case (uint8_t) MessageType::appDataRequest2:
            // A request needs 34 bytes: two bytes at 24 and 25, then two 32-bit values at 26 and
            // 30.
            if (size >= 34)
            {
                received.kind = Received::Kind::appDataRequest;
                received.requestBytes[0] = bytes[24];
                received.requestBytes[1] = bytes[25];
                received.requestValues[0] = get32 (bytes + 26);
                received.requestValues[1] = get32 (bytes + 30);
            }
            break;

        default:
            break;
    }
    return received;
}
} // namespace TcnetPackets
