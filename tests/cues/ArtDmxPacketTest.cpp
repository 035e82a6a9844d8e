/*
 * Builds Art-Net DMX packets and checks their bytes: the fixed 18-byte header, the universe split
 * into a low and a high byte, and slot values placed after the header, with out-of-range slots
 * refused.
 */
#include "cues/ArtDmxPacket.h"

#include <gtest/gtest.h>

TEST (ArtDmxPacket, HeaderIsOpDmxVersion14WithAFullUniverse)
{
    const ArtDmxPacket packet (0);
    const auto& bytes = packet.getBytes();
    // Art-Net stores the 16-bit data length high byte first, so 2, 0 means 512 data bytes, and 18
    // + 512 gives the 530 checked below.
    const uint8_t header[] = { 'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50, 0, 14, 0, 0, 0, 0, 2, 0 };

    ASSERT_EQ (bytes.size(), 530u);
    for (size_t i = 0; i < sizeof (header); ++i)
        EXPECT_EQ (bytes[i], header[i]) << "offset " << i;
    for (size_t i = sizeof (header); i < bytes.size(); ++i)
        ASSERT_EQ (bytes[i], 0) << "offset " << i;
}

TEST (ArtDmxPacket, UniverseAndSlot)
{
    struct Case
    {
        uint16_t universe;
        int slot;
        uint8_t value;
        bool accepted;
        uint8_t subUni, net;
    };
    // Universe 259 is 0x0103, so offset 14 holds 3 and offset 15 holds 1; slots 512 and -1 are
    // refused and leave every slot at zero.
    const Case cases[] = {
        { 0, 0, 255, true, 0, 0 },
        { 259, 5, 7, true, 3, 1 },
        { 0xffff, 511, 1, true, 0xff, 0xff },
        { 0, 512, 1, false, 0, 0 },
        { 0, -1, 1, false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        ArtDmxPacket packet (c.universe);
        EXPECT_EQ (packet.setSlot (c.slot, c.value), c.accepted) << "slot " << c.slot;

        const auto& bytes = packet.getBytes();
        EXPECT_EQ (bytes[14], c.subUni);
        EXPECT_EQ (bytes[15], c.net);
        for (int slot = 0; slot < ArtDmxPacket::slotCount; ++slot)
            ASSERT_EQ (bytes[(size_t) (18 + slot)], c.accepted && slot == c.slot ? c.value : 0)
                << "universe " << c.universe << " slot " << slot;
    }
}
