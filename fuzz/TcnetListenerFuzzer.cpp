// Any sequence of datagrams as the TCNet node's listener threads read them, from a few senders on
// either socket: only well-formed OptIns add nodes, the table never passes its cap, and nothing reads
// past a datagram. Records may instead carry a track's title and artist, or layer times, as the
// receiver thread hands them over, so the text conversion and the time clamping see any bytes too.
//
// Input: records of one control byte, a 16-bit little-endian sender port, a 16-bit little-endian
// length and that many bytes. Control bit 0: the listener socket (0) or the send socket (1); bits 1
// and 2: the sender; bit 3: the bytes are layer data instead of a datagram (bits 4 to 6: the layer,
// 0 to 7, so layers the node has not are tried too).
#include "support/FuzzSupport.h"
#include "timecode/TcnetNode.h"

#include <cstring>
#include <set>
#include <string>

namespace
{
const char* const senders[] { "127.0.0.1", "127.0.0.2", "192.168.1.20", "10.0.0.255" };

void handLayerData (TcnetNode& node, int layer, const uint8_t* data, size_t size)
{
    const auto half = size / 2;
    node.setLayerMetadata (layer, std::string ((const char*) data, half), std::string ((const char*) data + half, size - half));

    double times[2] {};
    std::memcpy (times, data, std::min (size, sizeof (times)));
    node.setLayerTimes (layer, times[0], times[1]);
    node.sendLayerData (layer); // the node is not started: nothing goes out
    node.sendTime();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Never started, so no socket exists and nothing is sent: the dispatch and the table are what runs.
    // Its clock stands, so no node falls silent within one input, however slowly it runs.
    TcnetNode node ([] { return TcnetNode::Clock::time_point {}; });
    std::set<TcnetNode::Node> expected;

    for (size_t at = 0; at + 5 <= size;)
    {
        const uint8_t control = data[at];
        const int senderPort = data[at + 1] | (data[at + 2] << 8);
        const size_t length = std::min<size_t> ((size_t) data[at + 3] | ((size_t) data[at + 4] << 8), size - at - 5);
        const uint8_t* bytes = data + at + 5;
        at += 5 + length;

        if ((control & 8) != 0)
        {
            handLayerData (node, (control >> 4) & 7, bytes, length);
            continue;
        }

        const auto* sender = senders[(control >> 1) & 3];
        node.handleDatagram (control & 1, bytes, length, sender, senderPort);

        const auto read = TcnetPackets::parse (bytes, length);
        if (read.kind == TcnetPackets::Received::Kind::optIn && expected.size() < TcnetNode::maxNodes)
            expected.insert ({ sender, read.listenerPort });

        const auto nodes = node.getNodes();
        FUZZ_EXPECT (nodes.size() <= TcnetNode::maxNodes);
        FUZZ_EXPECT (std::set<TcnetNode::Node> (nodes.begin(), nodes.end()) == expected);
    }
    return 0;
}
