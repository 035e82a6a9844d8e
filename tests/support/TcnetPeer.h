#pragma once

#include "timecode/TcnetPackets.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace testsupport
{
/** One TCNet datagram as a peer received it. */
struct TcnetDatagram
{
    std::vector<uint8_t> bytes;
    juce::String ip;
    int port = 0;

    uint8_t type() const { return bytes.size() > 7 ? bytes[7] : 0; }
    uint32_t u32 (std::size_t at) const
    {
        return (uint32_t) bytes.at (at) | ((uint32_t) bytes.at (at + 1) << 8) | ((uint32_t) bytes.at (at + 2) << 16)
               | ((uint32_t) bytes.at (at + 3) << 24);
    }
};

/** One socket of a TCNet peer node on 127.0.0.1. */
class TcnetPeer
{
public:
    static constexpr int waitMs = 5000;
    static constexpr int quietMs = 300; // how long "nothing arrives" is watched

    /** Any 127.x.y.z address is this machine's too, so peers can stand for nodes on other hosts. */
    explicit TcnetPeer (int port = 0, const juce::String& address = "127.0.0.1")
    {
        EXPECT_TRUE (socket.bindToPort (port, address)) << address << ":" << port;
    }

    int getPort() const { return socket.getBoundPort(); }

    std::optional<TcnetDatagram> receive (int timeoutMs = waitMs)
    {
        if (socket.waitUntilReady (true, timeoutMs) != 1)
            return std::nullopt;
        TcnetDatagram d;
        uint8_t buffer[2048];
        const int n = socket.read (buffer, (int) sizeof (buffer), false, d.ip, d.port);
        if (n <= 0)
            return std::nullopt;
        d.bytes.assign (buffer, buffer + n);
        return d;
    }

    /** The next datagram, which must be of this type and size. */
    TcnetDatagram expect (uint8_t type, std::size_t size)
    {
        auto d = receive();
        if (! d.has_value())
        {
            ADD_FAILURE() << "no datagram of type " << (int) type << " at port " << getPort();
            return {};
        }
        EXPECT_EQ ((int) d->type(), (int) type);
        EXPECT_EQ (d->bytes.size(), size);
        return *d;
    }

    bool staysQuiet() { return ! receive (quietMs).has_value(); }

    void send (int port, const std::vector<uint8_t>& bytes)
    {
        socket.write ("127.0.0.1", port, bytes.data(), (int) bytes.size());
    }

    /** Another node's OptIn announcing its listener port. */
    static std::vector<uint8_t> optIn (int announcedPort)
    {
        auto packet = TcnetPackets::makeOptIn ({ 0x5151, 0, 0 });
        packet[26] = (uint8_t) (announcedPort & 0xff);
        packet[27] = (uint8_t) (announcedPort >> 8);
        return { packet.begin(), packet.end() };
    }

private:
    juce::DatagramSocket socket;
};
} // namespace testsupport
