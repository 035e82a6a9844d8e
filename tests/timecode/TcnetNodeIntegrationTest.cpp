// A TCNet node on 127.0.0.1 and peers of our own on real sockets beside it, as another node on the
// network would see it: announcements on ports 60000 and 60001, replies at the peer's source port,
// data packets at the port it announced.
#include "support/StdoutCapture.h"
#include "support/TcnetPeer.h"
#include "timecode/TcnetKeepAlive.h"
#include "timecode/TcnetNode.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{
using Bytes = std::vector<uint8_t>;
using Peer = testsupport::TcnetPeer;

Bytes optIn (int announcedPort)
{
    return Peer::optIn (announcedPort);
}

void handleOptIn (TcnetNode& node, const juce::String& ip, int announcedPort)
{
    const auto bytes = optIn (announcedPort);
    node.handleDatagram (0, bytes.data(), bytes.size(), ip, 40000);
}

class TcnetNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        node.start ("127.0.0.1");
        ASSERT_TRUE (node.isStarted());
    }

    TcnetNode node;
    Peer announcements { TcnetPackets::broadcastPort };
    Peer times { TcnetPackets::timePort };
};
} // namespace

TEST_F (TcnetNodeTest, APeerIsAnsweredAtItsSourcePortAndGetsStatusAndDataAtItsAnnouncedPort)
{
    testsupport::StdoutCapture output;
    Peer source, announced;
    source.send (TcnetPackets::listenerPort, optIn (announced.getPort()));

    const auto notification = source.expect (13, 30);
    EXPECT_EQ (notification.port, TcnetPackets::listenerPort);
    EXPECT_EQ (notification.bytes[0] | (notification.bytes[1] << 8), node.getNodeId());
    const auto status = announced.expect (5, 300);
    EXPECT_EQ (status.port, TcnetPackets::listenerPort);
    EXPECT_EQ (node.getNodes(), (std::vector<TcnetNode::Node> { { "127.0.0.1", (uint16_t) announced.getPort() } }));
    EXPECT_TRUE (output.waitFor ("Sent 300 bytes to 127.0.0.1:" + std::to_string (announced.getPort()) + "\n"));

    node.setLayerTimes (1, 61.5, 240.25);
    node.setLayerMetadata (1, "First Track", "An Artist");
    node.sendLayerData (1);
    const auto metadata = announced.expect (200, 547);
    EXPECT_EQ (metadata.port, TcnetPackets::listenerPort);
    EXPECT_EQ (metadata.bytes[24], 4);
    EXPECT_EQ (metadata.bytes[25], 1);
    EXPECT_EQ (metadata.bytes[285], 'F');
    EXPECT_EQ (metadata.bytes[29], 'A');
    const auto metrics = announced.expect (200, 119);
    EXPECT_EQ (metrics.bytes[24], 2);
    EXPECT_EQ (metrics.bytes[25], 1);
    EXPECT_EQ (metrics.u32 (32), 240250u);
    EXPECT_EQ (metrics.u32 (36), 61500u);
    EXPECT_EQ (metrics.u32 (115), metadata.u32 (543));
    EXPECT_LE (metadata.u32 (543), 65535u);
    EXPECT_EQ ((uint8_t) (metadata.bytes[16] + 1), metrics.bytes[16]);

    // The Status then carries the track; the send port answers an OptIn too, from itself.
    node.sendOptInAndStatus();
    announcements.expect (2, 68);
    EXPECT_EQ (announcements.expect (5, 300).u32 (50), metadata.u32 (543));
    source.send (TcnetPackets::sendPort, optIn (announced.getPort()));
    EXPECT_EQ (source.expect (13, 30).port, TcnetPackets::sendPort);
    announced.expect (5, 300);
    EXPECT_EQ (node.getNodes().size(), 1u);
}

TEST_F (TcnetNodeTest, TwoPortsOfOneAddressAreTwoNodesAndARepeatedOptInIsAnsweredAgain)
{
    Peer source, first, second;
    source.send (TcnetPackets::listenerPort, optIn (first.getPort()));
    source.expect (13, 30);
    first.expect (5, 300);

    source.send (TcnetPackets::listenerPort, optIn (second.getPort()));
    source.expect (13, 30);
    first.expect (5, 300);
    second.expect (5, 300);
    EXPECT_EQ (node.getNodes().size(), 2u);

    source.send (TcnetPackets::listenerPort, optIn (first.getPort()));
    source.expect (13, 30);
    first.expect (5, 300);
    second.expect (5, 300);
    EXPECT_EQ (node.getNodes().size(), 2u);

    node.setLayerMetadata (2, "Second", "");
    node.sendLayerData (2);
    for (auto* peer : { &first, &second })
    {
        EXPECT_EQ (peer->expect (200, 547).bytes[25], 2);
        EXPECT_EQ (peer->expect (200, 119).bytes[25], 2);
    }
    EXPECT_TRUE (source.staysQuiet());
}

TEST_F (TcnetNodeTest, AnnouncementsAndTimeGoToTheLoopbackAddressWithLayersOneAndTwo)
{
    node.setLayerTimes (1, 10.0, 100.0);
    node.setLayerTimes (2, 20.0, 200.0);
    node.setLayerTimes (3, 30.0, 300.0); // layers 3 and 4 carry no times
    node.setLayerTimes (1, std::nan (""), -5.0);
    node.setLayerTimes (1, 10.0, 100.0);

    node.sendOptInAndStatus();
    const auto first = announcements.expect (2, 68);
    EXPECT_EQ (first.ip, "127.0.0.1");
    EXPECT_EQ (first.port, TcnetPackets::sendPort);
    EXPECT_EQ (announcements.expect (5, 300).bytes[16], first.bytes[16]);

    node.sendTime();
    const auto time = times.expect (254, 162);
    EXPECT_EQ (time.port, TcnetPackets::sendPort);
    EXPECT_EQ (time.u32 (24), 10000u);
    EXPECT_EQ (time.u32 (28), 20000u);
    EXPECT_EQ (time.u32 (32), 0u);
    EXPECT_EQ (time.u32 (56), 100000u);
    EXPECT_EQ (time.u32 (60), 200000u);
    EXPECT_EQ (time.u32 (64), 0u);
    EXPECT_EQ (time.bytes[16], (uint8_t) (first.bytes[16] + 1)); // the announcement counted, Time does not

    node.sendOptInAndStatus();
    EXPECT_EQ (announcements.expect (2, 68).bytes[16], (uint8_t) (first.bytes[16] + 1));
}

TEST_F (TcnetNodeTest, LayerThreeHasMetadataButNoTimes)
{
    Peer announced;
    handleOptIn (node, "127.0.0.1", announced.getPort());
    announced.expect (5, 300);

    node.setLayerTimes (3, 42.0, 420.0);
    node.setLayerMetadata (3, "Third Deck", "");
    node.sendLayerData (3);
    const auto metadata = announced.expect (200, 547);
    EXPECT_EQ (metadata.bytes[25], 3);
    EXPECT_EQ (metadata.bytes[285], 'T');
    const auto metrics = announced.expect (200, 119);
    EXPECT_EQ (metrics.bytes[25], 3);
    EXPECT_EQ (metrics.u32 (32), 0u);
    EXPECT_EQ (metrics.u32 (36), 0u);
    EXPECT_EQ (metrics.u32 (115), metadata.u32 (543));

    // Layers outside 1 to 4 send and change nothing.
    node.setLayerMetadata (5, "Nowhere", "");
    node.sendLayerData (0);
    node.sendLayerData (5);
    EXPECT_TRUE (announced.staysQuiet());
}

TEST_F (TcnetNodeTest, JunkChangesNothingAndRequestsAreOnlyPrinted)
{
    testsupport::StdoutCapture output;
    Peer source, announced;
    std::mt19937 random (23);
    Bytes randomBytes (1024);
    for (auto& b : randomBytes)
        b = (uint8_t) random();
    randomBytes[4] = 'X';
    auto wrongMagic = optIn (announced.getPort());
    wrongMagic[6] = 'X';
    auto cutShort = optIn (announced.getPort());
    cutShort.resize (27);
    Bytes request (34, 0);
    request[4] = 'T', request[5] = 'C', request[6] = 'N', request[7] = 20, request[24] = 7, request[25] = 8;
    request[26] = 1, request[30] = 2;

    for (int port : { TcnetPackets::listenerPort, TcnetPackets::sendPort })
        for (const auto& junk : { Bytes { 1, 2, 3 }, randomBytes, wrongMagic, cutShort, request })
            source.send (port, junk);
    EXPECT_TRUE (output.waitFor ("AppData Header: 7 8 1 2\n"));

    // Handled in order: once this OptIn is answered, the junk before it has been read and ignored.
    source.send (TcnetPackets::listenerPort, optIn (announced.getPort()));
    source.expect (13, 30);
    announced.expect (5, 300);
    EXPECT_TRUE (source.staysQuiet());
    EXPECT_EQ (node.getNodes().size(), 1u);
}

TEST (TcnetNode, TheNodeTableIsCappedAndANodeBeyondItIsNotAnswered)
{
    TcnetNode node;
    Peer knownSource, known, newSource, newcomer;

    // Filled before the start: without sockets nothing is sent.
    for (int i = 1; i < (int) TcnetNode::maxNodes; ++i)
        handleOptIn (node, "127.0.0.9", 20000 + i);
    handleOptIn (node, "127.0.0.1", known.getPort());
    ASSERT_EQ (node.getNodes().size(), TcnetNode::maxNodes);
    EXPECT_TRUE (known.staysQuiet());

    node.start ("127.0.0.1");
    newSource.send (TcnetPackets::listenerPort, optIn (newcomer.getPort()));
    knownSource.send (TcnetPackets::listenerPort, optIn (known.getPort()));
    knownSource.expect (13, 30);
    known.expect (5, 300);
    EXPECT_TRUE (newSource.staysQuiet());
    EXPECT_TRUE (newcomer.staysQuiet());
    EXPECT_EQ (node.getNodes().size(), TcnetNode::maxNodes);
}

TEST (TcnetNode, ListenerBindsBesideAnotherNodesSocketAndTwoNodesRunOnOneMachine)
{
    juce::DatagramSocket otherListener;
    otherListener.setEnablePortReuse (true);
    ASSERT_TRUE (otherListener.bindToPort (TcnetPackets::listenerPort, "127.0.0.1"));

    TcnetNode first, second;
    first.start ("127.0.0.1");
    second.start ("127.0.0.1");
    for (auto* node : { &first, &second })
    {
        EXPECT_TRUE (node->isStarted());
        EXPECT_EQ (node->getSendPort(), TcnetPackets::sendPort);
        EXPECT_EQ (node->getListenerPort(), TcnetPackets::listenerPort);
    }

    // A restart binds again at once.
    first.stop();
    first.start ("127.0.0.1");
    EXPECT_EQ (first.getListenerPort(), TcnetPackets::listenerPort);
}

TEST (TcnetNode, AFailedBindLeavesItUnstartedAndStopSilencesIt)
{
    Peer announcements { TcnetPackets::broadcastPort }, times { TcnetPackets::timePort }, source, announced;
    TcnetNode node;
    handleOptIn (node, "127.0.0.1", announced.getPort());

    node.start ("192.0.2.1"); // not an address of this machine
    EXPECT_FALSE (node.isStarted());
    EXPECT_EQ (node.getSendPort(), -1);
    node.setLayerMetadata (1, "Title", "");
    node.sendLayerData (1);
    EXPECT_TRUE (announced.staysQuiet());

    node.start ("127.0.0.1");
    node.sendLayerData (1);
    announced.expect (200, 547);
    announced.expect (200, 119);

    node.stop();
    EXPECT_FALSE (node.isStarted());
    node.sendOptInAndStatus();
    node.sendTime();
    node.sendLayerData (1);
    source.send (TcnetPackets::listenerPort, optIn (announced.getPort()));
    EXPECT_TRUE (announcements.staysQuiet());
    EXPECT_TRUE (times.staysQuiet());
    EXPECT_TRUE (announced.staysQuiet());
    EXPECT_TRUE (source.staysQuiet());
}

TEST (TcnetKeepAlive, AnnouncesEachPeriodWhileEnabledAndEndsSoonAfterRunning)
{
    std::atomic<bool> running { true }, enabled { false };
    std::atomic<int> announced { 0 };
    TcnetKeepAlive keepAlive;
    std::thread thread ([&] { keepAlive.run (running, [&] { return enabled.load(); }, [&] { ++announced; }, 5ms); });

    std::this_thread::sleep_for (40ms);
    EXPECT_EQ (announced.load(), 0);
    enabled = true;
    EXPECT_TRUE (testsupport::waitUntil ([&] { return announced.load() >= 3; }));

    // A whole period of one second does not hold the receiver up when it stops.
    TcnetKeepAlive slow;
    std::atomic<bool> slowRunning { true };
    std::thread slowThread ([&] { slow.run (slowRunning, [] { return true; }, [] {}); });
    std::this_thread::sleep_for (50ms);
    const auto stopAt = std::chrono::steady_clock::now();
    running = false;
    slowRunning = false;
    thread.join();
    slowThread.join();
    EXPECT_LT (std::chrono::steady_clock::now() - stopAt, 200ms);
}

TEST (TcnetNode, StartAndStopWhileTheKeepAliveTheReceiverAndAPeerSend)
{
    Peer announcements { TcnetPackets::broadcastPort }, times { TcnetPackets::timePort }, source, announced;
    TcnetNode node;
    node.start ("127.0.0.1");

    std::atomic<bool> running { true };
    TcnetKeepAlive keepAlive;
    std::thread keepAliveThread ([&]
                                 { keepAlive.run (running, [] { return true; }, [&] { node.sendOptInAndStatus(); }, 2ms); });
    std::thread receiverThread ([&]
                                {
                                    for (int i = 0; running; ++i)
                                    {
                                        node.setLayerTimes (1 + i % 2, i * 0.04, 300.0);
                                        node.setLayerMetadata (1 + i % 4, "Track " + std::to_string (i), "Artist");
                                        node.sendLayerData (1 + i % 4);
                                        node.sendTime();
                                        std::this_thread::sleep_for (1ms);
                                    }
                                });
    std::thread peerThread ([&]
                            {
                                Peer peer;
                                const auto bytes = optIn (announced.getPort());
                                while (running)
                                {
                                    peer.send (TcnetPackets::listenerPort, bytes);
                                    peer.send (TcnetPackets::sendPort, bytes);
                                    std::this_thread::sleep_for (5ms);
                                }
                            });

    for (int round = 0; round < 20; ++round)
    {
        std::this_thread::sleep_for (10ms);
        if (round % 2 == 0)
            node.stop();
        node.start ("127.0.0.1");
        EXPECT_TRUE (node.isStarted());
    }

    running = false;
    keepAliveThread.join();
    receiverThread.join();
    peerThread.join();

    // Still a working node, with the one peer in its table.
    source.send (TcnetPackets::listenerPort, optIn (announced.getPort()));
    source.expect (13, 30);
    EXPECT_EQ (node.getNodes().size(), 1u);
}
