#include "timecode/ArtTimeCodePacket.h"

// clang-format off
ArtTimeCodePacket::ArtTimeCodePacket (uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames,
                                      int type) noexcept
    : bytes { 'A', 'r', 't', '-', 'N', 'e', 't', 0,
              0x00, 0x97, // OpCode 0x9700, low byte first
              0, 14,      // protocol version
              0, 0,
              frames, seconds, minutes, hours,
              static_cast<uint8_t> (type) }
{
}
// clang-format on
