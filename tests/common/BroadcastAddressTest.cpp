#include "common/BroadcastAddress.h"

#include <gtest/gtest.h>

TEST (BroadcastAddress, ReplacesTheLastDottedPieceWithoutValidation)
{
    const std::pair<const char*, const char*> cases[] = {
        { "192.168.1.20", "192.168.1.255" },
        { "127.0.0.1", "127.0.0.1" },
        { "127.0.0.2", "127.0.0.255" },
        { "10.0.0.255", "10.0.0.255" },
        { "localhost", "255" },
        { "", "255" },
        { "a.b.", "a.b.255" },
        { "1.2.3.4.5", "1.2.3.4.255" },
    };

    for (const auto& [address, expected] : cases)
        EXPECT_EQ (toBroadcastAddress (address), expected) << address;
}
