/*
 * Writes the 18-byte ArtDmx header once in the constructor; setSlot then only writes the 512 data
 * bytes behind it.
 */
#include "cues/ArtDmxPacket.h"

ArtDmxPacket::ArtDmxPacket (uint16_t universe) noexcept
{
    constexpr uint8_t header[] = { 'A', 'r', 't', '-', 'N', 'e', 't', 0,
                                   0x00, 0x50, // OpDmx, low byte first
                                   0, 14,      // protocol version 14
                                   0,          // sequence: off
                                   0 };        // physical port
    std::size_t i = 0;
    for (auto byte : header)
        bytes[i++] = byte;

    // Universe 0x0102 puts 0x02 in byte 14 and 0x01 in byte 15, while the length 512 goes high
    // byte first, 0x02 then 0x00.
    bytes[14] = static_cast<uint8_t> (universe & 0xff);
    bytes[15] = static_cast<uint8_t> (universe >> 8);
    bytes[16] = static_cast<uint8_t> (slotCount >> 8); // data length, high byte first
    bytes[17] = static_cast<uint8_t> (slotCount & 0xff);
}

bool ArtDmxPacket::setSlot (int slot, uint8_t value) noexcept
{
    if (slot < 0 || slot >= slotCount)
        return false;
    bytes[(std::size_t) (dataOffset + slot)] = value;
    return true;
}
