#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace testsupport
{
/** A real UDP socket bound on 127.0.0.1 that hands back the datagrams it gets, one at a time. */
class UdpCapture
{
public:
    explicit UdpCapture (int port) { bound = socket.bindToPort (port, "127.0.0.1"); }

    bool isBound() const { return bound; }

    /** The next datagram, or nothing when none comes within the timeout. */
    std::optional<std::vector<uint8_t>> next (int timeoutMs = 5000)
    {
        if (socket.waitUntilReady (true, timeoutMs) != 1)
            return std::nullopt;
        std::vector<uint8_t> buffer (65536);
        const int got = socket.read (buffer.data(), (int) buffer.size(), false);
        if (got < 0)
            return std::nullopt;
        buffer.resize ((size_t) got);
        return buffer;
    }

    /** Sends a marker to itself and reads until it: what came before it is what was sent so far. An
        action that must send nothing can be checked without waiting out a timeout. */
    std::vector<std::vector<uint8_t>> drainUntilMarker()
    {
        const uint8_t marker[] = { 'm', 'a', 'r', 'k' };
        juce::DatagramSocket sender (false);
        sender.write ("127.0.0.1", socket.getBoundPort(), marker, (int) sizeof (marker));
        std::vector<std::vector<uint8_t>> before;
        while (auto datagram = next())
        {
            if (*datagram == std::vector<uint8_t> (marker, marker + sizeof (marker)))
                break;
            before.push_back (*datagram);
        }
        return before;
    }

private:
    juce::DatagramSocket socket { false };
    bool bound = false;
};
} // namespace testsupport
