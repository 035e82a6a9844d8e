// A TCNet node on 127.0.0.1 and peers of our own on real sockets beside it, as another node on the
// network would see it: announcements on ports 60000 and 60001, replies at the peer's source port,
// data packets at the port it announced.
#include "support/StdoutCapture.h"
#include "support/TcnetPeer.h"
#include "timecode/TcnetKeepAlive.h"
#include "timecode/TcnetNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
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

/** The node's clock: the steady clock moved on by the test, or, standing, only what the test moves. */
class TestClock
{
public:
    explicit TestClock (bool runs = true) : runs (runs) {}

    void advance (std::chrono::milliseconds by) { offsetMs += by.count(); }

    std::function<TcnetNode::Clock::time_point()> function()
    {
        return [this]
        {
            const auto base = runs ? TcnetNode::Clock::now() : TcnetNode::Clock::time_point {};
            return base + std::chrono::milliseconds (offsetMs.load());
        };
    }

private:
    const bool runs;
    std::atomic<int64_t> offsetMs { 0 };
};

class TcnetNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        node.start ("127.0.0.1");
        ASSERT_TRUE (node.isStarted());
    }

    TestClock clock;
    TcnetNode node { clock.function() };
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
    clock.advance (TcnetNode::notificationInterval); // a node is notified once a second at most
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

    // Again a second later, as a node announces itself.
    clock.advance (TcnetNode::notificationInterval);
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

// Forged OptIns fill the table; a real node that joins later is answered as soon as one of them has
// missed an announcement (it takes that one's place), and is kept out only while the table is full of
// nodes that still announce. Forged nodes silent for the node timeout leave the table altogether.
TEST (TcnetNode, ForgedNodesLeaveTheTableWhenSilentSoARealNodeJoiningLaterIsAnswered)
{
    using namespace std::chrono;
    struct Case
    {
        const char* what;
        int forged;
        milliseconds silence; // between the forged nodes' last OptIn and the real node's first
        bool forgedKeepAnnouncing;
        bool answered;
    };
    const auto timeout = TcnetNode::nodeTimeout;
    const Case cases[] {
        { "the table full of nodes just heard", (int) TcnetNode::maxNodes, 0ms, false, false },
        { "silent for a second, as between announcements", (int) TcnetNode::maxNodes, 1s, false, false },
        { "silent past an announcement", (int) TcnetNode::maxNodes, TcnetNode::replaceableAfter + 1ms, false, true },
        { "silent for the timeout, not longer", (int) TcnetNode::maxNodes, timeout, false, true },
        { "silent for longer than the timeout", (int) TcnetNode::maxNodes, timeout + 1ms, false, true },
        { "silent for a minute", (int) TcnetNode::maxNodes, 60s, false, true },
        { "announcing once a second all along", (int) TcnetNode::maxNodes, 3 * timeout, true, false },
        { "one place left in the table", (int) TcnetNode::maxNodes - 1, 0ms, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestClock clock (false);
        TcnetNode node { clock.function() };
        const bool forgedGone = ! c.forgedKeepAnnouncing && c.silence > timeout;
        // A newcomer to a full table pushes out one node, when one has fallen quiet.
        const auto forgedLeft = forgedGone ? 0u : (size_t) c.forged - (c.answered && c.forged == (int) TcnetNode::maxNodes ? 1 : 0);

        // Forged from another address before the start: without sockets nothing is sent to them.
        auto announceForged = [&]
        {
            for (int i = 0; i < c.forged; ++i)
                handleOptIn (node, "127.0.0.9", 20000 + i);
        };
        announceForged();
        for (auto passed = 0ms; passed < c.silence;)
        {
            const auto step = c.forgedKeepAnnouncing ? std::min<milliseconds> (1s, c.silence - passed) : c.silence;
            clock.advance (step);
            passed += step;
            if (c.forgedKeepAnnouncing)
                announceForged();
        }
        ASSERT_EQ (node.getNodes().size(), forgedGone ? 0u : (size_t) c.forged);

        node.start ("127.0.0.1");
        ASSERT_TRUE (node.isStarted());
        Peer source, announced;
        source.send (TcnetPackets::listenerPort, optIn (announced.getPort()));
        const TcnetNode::Node real { "127.0.0.1", (uint16_t) announced.getPort() };
        if (c.answered)
        {
            source.expect (13, 30);
            announced.expect (5, 300);
        }
        else
        {
            EXPECT_TRUE (source.staysQuiet());
            EXPECT_TRUE (announced.staysQuiet());
        }
        const auto nodes = node.getNodes();
        EXPECT_EQ (std::find (nodes.begin(), nodes.end(), real) != nodes.end(), c.answered);
        EXPECT_EQ (nodes.size(), forgedLeft + (c.answered ? 1u : 0u));

        // Once it falls silent itself, it leaves the table and is sent no more data.
        if (c.answered)
        {
            clock.advance (timeout + 1ms);
            node.setLayerMetadata (1, "Title", "");
            node.sendLayerData (1);
            EXPECT_TRUE (announced.staysQuiet());
        }
    }
}

// 64 forged nodes on addresses of their own send 2,000 OptIns within two seconds of the node's clock
// (and as many application data requests): each is still answered, but the node sends a Status round
// to all of them at most once per interval and one Notification to each at most once per second,
// and prints a line per node answered and a line per interval, not one per datagram.
TEST (TcnetNode, AFloodOfOptInsFromForgedNodesGetsBoundedRepliesAndFewLines)
{
    using namespace std::chrono;
    constexpr int forgedNodes = 64, optIns = 2000;
    constexpr auto flood = 2s;

    testsupport::StdoutCapture output;
    TestClock clock (false); // moved by the sender only, so the bounds below do not depend on the machine
    TcnetNode node { clock.function() };
    node.start ("127.0.0.1");
    ASSERT_TRUE (node.isStarted());

    // Every Status goes to port statusPort of a forged address; one wildcard socket receives them all.
    juce::DatagramSocket statusCatcher;
    ASSERT_TRUE (statusCatcher.bindToPort (0));
    const int statusPort = statusCatcher.getBoundPort();
    std::atomic<bool> catching { true };
    std::atomic<int> statuses { 0 }, otherDatagrams { 0 };
    std::thread catcher ([&]
                         {
                             uint8_t buffer[2048];
                             while (catching)
                             {
                                 if (statusCatcher.waitUntilReady (true, 20) != 1)
                                     continue;
                                 const int n = statusCatcher.read (buffer, (int) sizeof (buffer), false);
                                 if (n == 300 && buffer[7] == 5)
                                     ++statuses;
                                 else if (n > 0)
                                     ++otherDatagrams;
                             }
                         });

    std::vector<std::unique_ptr<Peer>> forged;
    for (int i = 0; i < forgedNodes; ++i)
        forged.push_back (std::make_unique<Peer> (0, "127.0.1." + juce::String (i + 1)));

    Bytes request (34, 0);
    request[4] = 'T', request[5] = 'C', request[6] = 'N', request[7] = 20;
    const auto bytes = optIn (statusPort);
    const auto step = duration_cast<microseconds> (flood) / optIns;
    auto elapsed = microseconds (0);
    for (int i = 0; i < optIns; ++i)
    {
        auto& peer = *forged[(size_t) (i % forgedNodes)];
        peer.send (i % 2 == 0 ? TcnetPackets::listenerPort : TcnetPackets::sendPort, bytes);
        peer.send (TcnetPackets::listenerPort, request);
        elapsed += step;
        clock.advance (duration_cast<milliseconds> (elapsed) - duration_cast<milliseconds> (elapsed - step));
        if (i % 50 == 0)
            std::this_thread::sleep_for (1ms); // let the listeners keep up, as with a real sender's pace
    }

    // The last round asked for goes out when its interval is over; then the node falls quiet.
    ASSERT_TRUE (testsupport::waitUntil ([&] { return node.getNodes().size() == (size_t) forgedNodes; }));
    clock.advance (TcnetNode::statusRoundInterval);
    int lastCount = -1;
    while (statuses.load() != lastCount)
    {
        lastCount = statuses.load();
        std::this_thread::sleep_for (milliseconds (Peer::quietMs));
    }
    catching = false;
    catcher.join();

    int notifications = 0;
    for (auto& peer : forged)
        while (auto d = peer->receive (0))
        {
            EXPECT_EQ (d->type(), 13);
            ++notifications;
        }

    // Rounds: at most one per interval over the flood, plus the one at the end.
    const int rounds = (int) (flood / TcnetNode::statusRoundInterval) + 2;
    const int notificationsEach = (int) (flood / TcnetNode::notificationInterval) + 1;
    std::printf ("%d OptIns from %d nodes: %d Status, %d Notifications\n", optIns, forgedNodes, statuses.load(), notifications);
    EXPECT_LE (statuses.load(), rounds * forgedNodes);
    EXPECT_GE (statuses.load(), forgedNodes); // every one of them was answered
    EXPECT_LE (notifications, notificationsEach * forgedNodes);
    EXPECT_GE (notifications, forgedNodes);
    EXPECT_EQ (otherDatagrams.load(), 0);

    const auto text = output.getText();
    auto countOf = [&text] (const std::string& what)
    {
        int n = 0;
        for (auto at = text.find (what); at != std::string::npos; at = text.find (what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ (countOf ("Sent 300 bytes to 127.0.1."), forgedNodes); // once per node answered
    EXPECT_GE (countOf ("AppData Header: "), 1);
    EXPECT_LE (countOf ("AppData Header: "), rounds);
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

    // Still a working node: a newcomer is answered, beside the one peer in its table.
    Peer newcomer;
    source.send (TcnetPackets::listenerPort, optIn (newcomer.getPort()));
    source.expect (13, 30);
    newcomer.expect (5, 300);
    EXPECT_EQ (node.getNodes().size(), 2u);
}
