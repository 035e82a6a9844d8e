/*
 * Decodes the fixed header of a waveform piece into a WaveformChunkPacket that points at the
 * payload following the header, rather than copying it.
 */
#include "deckinput/WaveformChunkPacket.h"

#include "deckinput/DeckDatagram.h"

#include <cstring>

namespace
{
uint64_t readLittleEndian (const uint8_t* p, std::size_t numBytes)
{
    uint64_t value = 0;
    // Reads from the last byte down, so the first byte ends up lowest: bytes 01 02 give 0x0201.
    for (std::size_t i = numBytes; i-- > 0;)
        value = (value << 8) | p[i];
    return value;
}
} // namespace

std::optional<WaveformChunkPacket> WaveformChunkPacket::parse (const uint8_t* datagram, std::size_t size)
{
    if (datagram == nullptr || size < headerSize || size > DeckDatagram::maxSize)
        return std::nullopt;

    WaveformChunkPacket packet;
    const auto* keyBytes = reinterpret_cast<const char*> (datagram + 1);
    // A key with no zero byte in its 32 bytes is taken whole.
    const auto* end = static_cast<const char*> (std::memchr (keyBytes, 0, keySize));
    packet.key.assign (keyBytes, end != nullptr ? (std::size_t) (end - keyBytes) : keySize);
    // The fields follow the type byte and the key: size at 1 + 32 = 33, order at 33 + 8 = 41,
    // payload at 41 + 4 = 45.
    packet.totalSize = static_cast<int64_t> (readLittleEndian (datagram + 33, 8));
    packet.order = static_cast<uint32_t> (readLittleEndian (datagram + 41, 4));
    packet.payload = datagram + headerSize;
    packet.payloadSize = size - headerSize;
    return packet;
}
