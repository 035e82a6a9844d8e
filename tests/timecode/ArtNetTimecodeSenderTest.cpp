/*
 * Checks that ArtNetTimecodeSender::send puts out an ArtTimeCode datagram only when it is live and
 * has a socket. It catches the datagram on a listener bound to a free loopback port, and checks
 * that it leaves from the given socket's own port.
 */
#include "timecode/ArtNetTimecodeSender.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

constexpr int waitMs = 5000;

struct Datagram
{
    Bytes bytes;
    int senderPort = 0;
};

// The next datagram on the socket; empty when none came.
Datagram receive (juce::DatagramSocket& socket, int timeoutMs)
{
    // The bytes stay empty and the sender port stays 0 when nothing is ready in time or the read
    // gets no bytes.
    Datagram datagram;
    if (socket.waitUntilReady (true, timeoutMs) != 1)
        return datagram;

    uint8_t buffer[1024];
    juce::String senderAddress;
    const int n = socket.read (buffer, (int) sizeof (buffer), false, senderAddress, datagram.senderPort);
    if (n > 0)
        datagram.bytes.assign (buffer, buffer + n);
    return datagram;
}
} // namespace

TEST (ArtNetTimecodeSender, SendsOnlyWhileLiveFromTheGivenSocket)
{
    juce::DatagramSocket listener;
    ASSERT_TRUE (listener.bindToPort (0, "127.0.0.1"));
    juce::DatagramSocket receiverSocket (true);
    ASSERT_TRUE (receiverSocket.bindToPort (0, "127.0.0.1"));

    // Not live: nothing. The live send after it is then the first datagram to arrive.
    ArtNetTimecodeSender::send (&receiverSocket, "127.0.0.1", false, 9, 9, 9, 9, 1, listener.getBoundPort());
    // Even a live send must produce nothing when no socket is given.
    ArtNetTimecodeSender::send (nullptr, "127.0.0.1", true, 8, 8, 8, 8, 1, listener.getBoundPort());
    ArtNetTimecodeSender::send (&receiverSocket, "127.0.0.1", true, 1, 2, 3, 4, 0, listener.getBoundPort());

    const auto datagram = receive (listener, waitMs);
    ASSERT_EQ (datagram.bytes.size(), (size_t) ArtTimeCodePacket::size);
    // From byte 14 on, the four time arguments arrive in reverse order and then the type: 1, 2, 3,
    // 4 with type 0 give 4, 3, 2, 1, 0.
    EXPECT_EQ (Bytes (datagram.bytes.begin() + 14, datagram.bytes.end()), (Bytes{4, 3, 2, 1, 0}));
    EXPECT_EQ (datagram.senderPort, receiverSocket.getBoundPort());
    // A zero-timeout poll shows that no second datagram is waiting.
    EXPECT_TRUE (receive (listener, 0).bytes.empty());
}
