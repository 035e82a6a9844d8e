#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/** One Art-Net ArtDmx datagram (530 bytes): a full universe of 512 slots, sequencing off. */
class ArtDmxPacket
{
public:
    static constexpr int size = 530;
    static constexpr int port = 6454;
    static constexpr int slotCount = 512;

    /** Every slot zero. The universe's low byte goes to SubUni, its high byte to Net. */
    explicit ArtDmxPacket (uint16_t universe) noexcept;

    /** Slot 0 is the first DMX slot. False, and no change, for a slot above 511. */
    bool setSlot (int slot, uint8_t value) noexcept;

    const std::array<uint8_t, size>& getBytes() const noexcept { return bytes; }

private:
    static constexpr int dataOffset = 18;

    std::array<uint8_t, size> bytes {};
};
