#pragma once

#include <array>
#include <cstdint>

/** One Art-Net ArtTimeCode datagram (19 bytes). Built on the stack by the receiver thread: no lock, no
    allocation. */
class ArtTimeCodePacket
{
public:
    static constexpr int size = 19;
    static constexpr int port = 6454;

    /** type is the Art-Net timecode type of the frame rate (artnetTimecodeType). */
    ArtTimeCodePacket (uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames, int type) noexcept;

    const std::array<uint8_t, size>& getBytes() const noexcept { return bytes; }

private:
    std::array<uint8_t, size> bytes;
};
