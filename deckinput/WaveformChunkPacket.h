#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

/** One piece of a waveform file as a deck sender sends it (little-endian):
    type byte 3, a 32-byte key, the file's total size (int64), the piece's order (uint32), payload. */
struct WaveformChunkPacket
{
    static constexpr std::size_t keySize = 32;
    static constexpr std::size_t headerSize = 45;

    std::string key;                  // up to the first zero byte, or all 32 bytes
    int64_t totalSize = 0;            // bytes in the whole file
    uint32_t order = 0;               // pieces are joined in ascending order
    const uint8_t* payload = nullptr; // points into the datagram it was parsed from
    std::size_t payloadSize = 0;

    /** Nothing for a datagram shorter than the header or longer than a deck datagram may be.
        The type byte is not checked. Any thread (the receiver's); no lock; allocates the key. */
    static std::optional<WaveformChunkPacket> parse (const uint8_t* datagram, std::size_t size);
};
