#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

/** The TCNet datagrams this program sends and reads, built over plain byte arrays. Multi-byte fields
    are little-endian except the node count and uptime of the OptIn, which peers read high byte first.
    Plain functions over fixed-size arrays, called on the receiver, keep-alive and listener threads: no
    lock; only setMetadata allocates (a copy of each text while it is converted). */
namespace TcnetPackets
{
enum class MessageType : uint8_t
{
    optIn = 2,
    status = 5,
    notification = 13,
    appDataRequest = 20,
    appDataRequest2 = 30,
    data = 200,
    time = 254
};

enum class DataType : uint8_t
{
    metrics = 2,
    metadata = 4
};

constexpr int sendPort = 62000;      // local port of the broadcasts
constexpr int listenerPort = 65040;  // local port of the data packets, announced in the OptIn
constexpr int broadcastPort = 60000; // OptIn and Status
constexpr int timePort = 60001;      // Time

constexpr std::size_t headerSize = 24;
constexpr std::size_t optInSize = 68;
constexpr std::size_t statusSize = 300;
constexpr std::size_t timeSize = 162;
constexpr std::size_t metadataSize = 547;
constexpr std::size_t metricsSize = 119;
constexpr std::size_t notificationSize = 30;

constexpr int numLayers = 8;     // the Status and Time packets carry eight layers
constexpr int numDataLayers = 4; // metadata and metrics exist for layers 1 to 4
constexpr int numTimedLayers = 2; // only layers 1 and 2 carry times
constexpr std::size_t maxTextCharacters = 64; // of a title or an artist

// The parts of the packets the node keeps between sends: everything after the header.
using TimeBody = std::array<uint8_t, timeSize - headerSize>;
using MetadataBlock = std::array<uint8_t, metadataSize - headerSize>;
using MetricsBlock = std::array<uint8_t, metricsSize - headerSize>;

using OptInPacket = std::array<uint8_t, optInSize>;
using StatusPacket = std::array<uint8_t, statusSize>;
using TimePacket = std::array<uint8_t, timeSize>;
using MetadataPacket = std::array<uint8_t, metadataSize>;
using MetricsPacket = std::array<uint8_t, metricsSize>;
using NotificationPacket = std::array<uint8_t, notificationSize>;

/** What differs from one header to the next. */
struct Header
{
    uint16_t nodeId = 0;
    uint8_t sequence = 0;   // the low byte of the node's packet counter
    uint32_t timestamp = 0; // the steady clock in milliseconds, low 32 bits
};

/** Writes the 24-byte header of a packet of the given type at the start of packet. */
void writeHeader (uint8_t* packet, const Header&, MessageType);

OptInPacket makeOptIn (const Header&);
/** The track ids are those of layers 1 and 2. */
StatusPacket makeStatus (const Header&, uint32_t trackId1, uint32_t trackId2);
NotificationPacket makeNotification (const Header&);
TimePacket makeTime (const Header&, const TimeBody&);
MetadataPacket makeMetadata (const Header&, const MetadataBlock&);
MetricsPacket makeMetrics (const Header&, const MetricsBlock&);

/** The blocks as the node starts: data types and speed set, everything else 0. */
MetadataBlock presetMetadataBlock();
MetricsBlock presetMetricsBlock();

/** Seconds as whole milliseconds, truncated: NaN and anything below 0 give 0, anything past the
    largest uint32 gives the largest. */
uint32_t toMilliseconds (double seconds) noexcept;

/** The position and length of layer 1 or 2 into the Time body and that layer's metrics block.
    Other layers carry no times: nothing is written. */
void setLayerTimes (TimeBody&, MetricsBlock&, int layer, uint32_t positionMs, uint32_t lengthMs) noexcept;

/** A new track on a layer: layer byte, track id, and the first maxTextCharacters characters of title
    and artist (UTF-8 from the network, repaired first) as UTF-16LE over zeroed fields. */
void setMetadata (MetadataBlock&, int layer, const std::string& title, const std::string& artist, uint32_t trackId);

/** The layer byte and the track id of a metrics block, as it goes out. */
void setMetricsLayer (MetricsBlock&, int layer, uint32_t trackId) noexcept;

uint32_t getTrackId (const MetadataBlock&) noexcept;

/** A received datagram, as far as the node acts on it. */
struct Received
{
    enum class Kind
    {
        ignored,       // not TCNet, too short for its type, or a type the node does not answer
        optIn,         // a node announcing itself
        appDataRequest // a request for application data, which is only printed
    };

    Kind kind = Kind::ignored;
    uint16_t listenerPort = 0; // optIn: where the node wants its data packets
    uint8_t requestBytes[2] {};  // appDataRequest: bytes 24 and 25
    uint32_t requestValues[2] {}; // appDataRequest: the uint32s at bytes 26 and 30
};

/** Reads a datagram: only one that carries "TCN" at bytes 4 to 6 and is long enough for what its
    type needs is anything but ignored. */
Received parse (const uint8_t* data, std::size_t size) noexcept;
} // namespace TcnetPackets
