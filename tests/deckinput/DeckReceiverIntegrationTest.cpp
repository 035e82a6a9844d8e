// The deck receiver on real sockets, fed by deck-sim or by datagrams sent here, all on 127.0.0.x.
#include "deckinput/DeckDatagram.h"
#include "deckinput/DeckReceiver.h"
#include "deckinput/DeckReceiverState.h"
#include "deckinput/RecordingDeckOutputs.h"
#include "support/ChildProgram.h"
#include "support/TestSupport.h"
#include "support/UdpCapture.h"
#include "support/WaitUntil.h"
#include "tools/deck-sim/DeckSimMessages.h"
#include "tools/deck-sim/DeckSimWaveform.h"

#include <gtest/gtest.h>

#include <juce_cryptography/juce_cryptography.h>

#include <memory>
#include <thread>

using decksim::Datagram;
using namespace std::chrono_literals;

namespace
{
bool waitUntil (const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + testsupport::scaled (10s);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (2ms);
    }
    return true;
}

/** A receiver as MainComponent runs it: a bound socket and a thread in the receive loop. */
class Receiver
{
public:
    explicit Receiver (int port, bool listenMulticast = false, uint8_t deckShift = 0)
    {
        testsupport::clearTemporaryHome();
        DeckDatagramHandler::Config config;
        config.listenMulticast = listenMulticast;
        config.deckShiftOffset = deckShift;
        config.waveformCache = &cache;
        outputs.relayTo = [this] (const uint8_t* data, std::size_t size) { DeckReceiver::relay (socket.get(), data, size); };

        socket = std::make_unique<juce::DatagramSocket> (true);
        running = DeckReceiver::bind (*socket, "127.0.0.1", port, listenMulticast).bound;
        handler = std::make_unique<DeckDatagramHandler> (state.share(), config, outputs);
        if (running)
            thread = std::thread ([this] {
                state.sourcesChanged = true;
                DeckReceiver::run (*socket, running, helloRequested, *handler);
            });
    }

    ~Receiver()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    bool isRunning() const { return running; }

    void assign (int key, const juce::String& address)
    {
        const std::lock_guard<std::mutex> guard (state.sourcesMutex);
        state.deckAssignments.assign (key, address);
    }

    bool knows (const juce::String& address)
    {
        const std::lock_guard<std::mutex> guard (state.sourcesMutex);
        return state.knownSources.count (address) > 0;
    }

    std::set<juce::String> knownSources()
    {
        const std::lock_guard<std::mutex> guard (state.sourcesMutex);
        return state.knownSources.getAddresses();
    }

    DeckState deck (int slot)
    {
        const std::lock_guard<std::mutex> guard (state.deckDataMutex);
        return state.deckStates[slot - 1];
    }

    TrackInfo track (int slot)
    {
        const std::lock_guard<std::mutex> guard (state.deckDataMutex);
        return state.trackInfos[slot - 1];
    }

    const juce::File cacheFolder = testsupport::getTemporaryHome().getChildFile ("cache");
    DeckReceiverState state;
    WaveformCache cache { cacheFolder, { {}, [this] { state.titlesChanged = true; } } };
    RecordingDeckOutputs outputs;
    std::atomic<bool> helloRequested { false };

private:
    std::unique_ptr<juce::DatagramSocket> socket;
    std::unique_ptr<DeckDatagramHandler> handler;
    std::atomic<bool> running { false };
    std::thread thread;
};

/** A socket of the test's own, sending from one local address or listening on a port. */
class Peer
{
public:
    static std::unique_ptr<Peer> sendingFrom (const juce::String& address)
    {
        auto peer = std::make_unique<Peer>();
        EXPECT_TRUE (peer->socket.bindToPort (0, address));
        return peer;
    }

    static std::unique_ptr<Peer> listeningOn (int port, const char* group = nullptr)
    {
        auto peer = std::make_unique<Peer>();
        EXPECT_TRUE (peer->socket.bindToPort (port));
        if (group != nullptr)
        {
            EXPECT_TRUE (peer->socket.joinMulticast (group));
        }
        return peer;
    }

    void send (const Datagram& d, int port, const char* to = "127.0.0.1")
    {
        ASSERT_EQ (socket.write (to, port, d.data(), (int) d.size()), (int) d.size());
    }

    /** The next datagram, waiting up to the timeout; nothing when none came. */
    std::optional<Datagram> receive (int timeoutMs = 10000)
    {
        if (socket.waitUntilReady (true, timeoutMs) != 1)
            return std::nullopt;
        Datagram d (65536);
        juce::String sender;
        const int n = socket.read (d.data(), (int) d.size(), false, sender, lastSenderPort);
        d.resize ((size_t) std::max (0, n));
        lastSender = sender;
        return d;
    }

    juce::String lastSender;
    int lastSenderPort = 0;
    juce::DatagramSocket socket { true };
};

std::string runDeckSim (std::vector<std::string> args)
{
    testsupport::ChildProgram sim (testsupport::getDeckSimFile().getFullPathName().toStdString(), args);
    EXPECT_EQ (sim.waitForExit (30s), std::optional<int> (0));
    return sim.readOutput();
}

Datagram deckState (int32_t deck, double position)
{
    decksim::Deck d;
    d.deck = deck;
    d.position = position;
    return decksim::deckStateMessage (d);
}

const Datagram hello { 0x09 };
} // namespace

TEST (DeckReceiver, OnlyTheAssignedOfTwoSendersFeedsTheDeckThroughTheDeckShift)
{
    Receiver receiver (3650, false, 2);
    ASSERT_TRUE (receiver.isRunning());
    receiver.assign (1, "127.0.0.2");

    // Both send deck 3, which the shift of two decks makes slot 1; only 127.0.0.2 is assigned to it.
    runDeckSim ({ "--from", "127.0.0.1", "--deck", "3", "--start", "10", "--count", "3", "--rate", "0", "--title", "Wrong" });
    runDeckSim ({ "--from", "127.0.0.2", "--deck", "3", "--start", "50", "--count", "3", "--rate", "0", "--title", "Right" });

    ASSERT_TRUE (waitUntil ([&] { return receiver.deck (1).Position == 50.0; }));
    EXPECT_EQ (receiver.track (1).Title, "Right");
    EXPECT_EQ (receiver.deck (1).Deck, 3);
    EXPECT_EQ (receiver.knownSources(), (std::set<juce::String> { "127.0.0.1", "127.0.0.2" }));
    for (int slot = 2; slot <= 4; ++slot)
        EXPECT_EQ (receiver.deck (slot).Position, 0.0);
}

TEST (DeckSim, SendsItsWaveformAgainEverySoManySecondsOfPlay)
{
    // A receiver whose sources were picked after the first transfer still gets the waveform.
    struct Case
    {
        const char* every;
        int transfers;
    };
    for (const auto& c : { Case { "1", 3 }, Case { "0", 1 } })
    {
        testsupport::UdpCapture capture (3671);
        ASSERT_TRUE (capture.isBound());
        // 2.5 s of play at 40 states a second, timed by the message count: repeats at 1 s and 2 s.
        runDeckSim ({ "--port", "3671", "--no-mixer", "--no-track-info", "--waveform-points", "300",
                      "--waveform-delay", "0", "--rate", "40", "--seconds", "2.5", "--waveform-every", c.every });

        int pieces = 0, states = 0;
        for (const auto& datagram : capture.drainUntilMarker())
        {
            pieces += datagram[0] == DeckDatagram::waveformChunkPacket ? 1 : 0;
            states += datagram[0] == DeckDatagram::waveformChunkPacket ? 0 : 1;
        }
        EXPECT_EQ (pieces, c.transfers) << c.every; // 300 points go in one piece
        EXPECT_EQ (states, 100) << c.every;
    }
}

TEST (DeckReceiver, AWaveformSentOutOfOrderWithARepeatIsWrittenOnceWholeAndNotInProduction)
{
    Receiver receiver (3650);
    receiver.assign (0, "127.0.0.1");
    receiver.assign (1, "127.0.0.1");
    const auto expected = testsupport::getTemporaryHome().getChildFile ("expected.bin");
    const auto cacheFile = receiver.cacheFolder.getChildFile (juce::MD5 (juce::String ("Song").toUTF8()).toHexString());

    struct Case
    {
        const char* appState;
        double marker; // the deck position sent after the pieces, so the test knows they were handled
        bool written;
    };
    for (const auto& c : { Case { "Production", 7.0, false }, Case { "Live", 8.0, true } })
    {
        SCOPED_TRACE (c.appState);
        // 3,000 points in pieces of 6,000 bytes: three pieces, sent as 2, 1, 1, 0.
        const auto output = runDeckSim ({ "--title", "Song", "--app-state", c.appState, "--waveform-points", "3000",
                                          "--piece-size", "6000", "--piece-order", "2,1,1,0", "--waveform-out",
                                          expected.getFullPathName().toStdString(), "--count", "1", "--rate", "0",
                                          "--start", std::to_string (c.marker) });
        EXPECT_NE (output.find ("15032 bytes in 3 pieces, 4 sent"), std::string::npos) << output;

        ASSERT_TRUE (waitUntil ([&] { return receiver.deck (1).Position == c.marker; }));
        receiver.cache.waitUntilWritten();
        EXPECT_EQ (cacheFile.existsAsFile(), c.written);
    }

    EXPECT_EQ (testsupport::readBytes (cacheFile), testsupport::readBytes (expected));
    EXPECT_TRUE (receiver.state.titlesChanged.load());
    EXPECT_EQ (receiver.state.pendingWaveforms.getNumPending(), 0u);
}

TEST (DeckReceiver, ListeningByUnicastRelaysToTheGroupOnPort3650WhateverItsOwnPort)
{
    const auto relayListener = Peer::listeningOn (DeckReceiver::relayPort, DeckReceiver::multicastGroup);
    Receiver receiver (4000);
    ASSERT_TRUE (receiver.isRunning());

    const auto sender = Peer::sendingFrom ("127.0.0.2");
    const auto datagram = deckState (1, 3.0); // relayed although nobody is assigned
    sender->send (datagram, 4000);

    const auto relayed = relayListener->receive();
    ASSERT_TRUE (relayed.has_value());
    EXPECT_EQ (*relayed, datagram);
    EXPECT_EQ (relayListener->lastSender, "127.0.0.1");
    EXPECT_EQ (relayListener->lastSenderPort, 4000);
}

TEST (DeckReceiver, ListeningByMulticastReceivesTheGroupAndRelaysNothing)
{
    const auto relayListener = Peer::listeningOn (DeckReceiver::relayPort, DeckReceiver::multicastGroup);
    Receiver receiver (4000, true);
    ASSERT_TRUE (receiver.isRunning());
    receiver.assign (1, "127.0.0.2");

    const auto sender = Peer::sendingFrom ("127.0.0.2");
    sender->send (deckState (1, 4.0), 4000, DeckReceiver::multicastGroup);
    ASSERT_TRUE (waitUntil ([&] { return receiver.deck (1).Position == 4.0; }));

    // A relay would have been sent before the deck state was stored, so it would come before this.
    const Datagram marker { 42 };
    sender->send (marker, DeckReceiver::relayPort, DeckReceiver::multicastGroup);
    EXPECT_EQ (relayListener->receive(), std::optional<Datagram> (marker));
    EXPECT_EQ (receiver.outputs.getRelayCount(), 0);
}

TEST (DeckReceiver, ABindToAnAddressThisMachineLacksFailsAndSaysSo)
{
    juce::DatagramSocket socket (true);
    const auto failed = DeckReceiver::bind (socket, "192.0.2.1", 3650, false);
    EXPECT_FALSE (failed);
    EXPECT_EQ (failed.problem, "192.0.2.1 is not an address of this machine");
    EXPECT_TRUE (DeckReceiver::bind (socket, "127.0.0.1", 3650, false));
}

TEST (DeckReceiver, ASecondReceiverOnTheSamePortCannotBindAndNeverTakesTheFirstOnesDatagrams)
{
    struct Case
    {
        const char* name;
        bool firstMulticast, secondMulticast;
        int secondPort;
        bool secondBinds;
    };
    const Case cases[] = {
        { "unicast beside unicast", false, false, 3650, false },
        { "multicast beside unicast", false, true, 3650, false },
        { "unicast beside multicast", true, false, 3650, false },
        { "multicast beside multicast: the group's listeners share it", true, true, 3650, true },
        { "another port", false, false, 4000, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Receiver first (3650, c.firstMulticast);
        ASSERT_TRUE (first.isRunning());
        first.assign (1, "127.0.0.2");

        juce::DatagramSocket second (true);
        const auto bound = DeckReceiver::bind (second, "127.0.0.1", c.secondPort, c.secondMulticast);
        EXPECT_EQ (bound.bound, c.secondBinds);
        EXPECT_EQ (bound.problem, c.secondBinds ? "" : "port 3650 is in use");

        // Nor can a socket that asks for address reuse, as JUCE's own do, bind beside a unicast receiver
        // (beside a multicast one it may: it gets no datagram of the group).
        juce::DatagramSocket reusing;
        EXPECT_EQ (reusing.bindToPort (3650, "127.0.0.1"), c.firstMulticast);

        // Every deck state sent to the first one reaches it.
        const auto sender = Peer::sendingFrom ("127.0.0.2");
        for (int i = 1; i <= 20; ++i)
            sender->send (deckState (1, i), 3650, c.firstMulticast ? DeckReceiver::multicastGroup : "127.0.0.1");
        EXPECT_TRUE (waitUntil ([&] { return first.deck (1).Position == 20.0; }));
    }
}

TEST (DeckReceiver, FourHellosPrecedeTheFirstDatagramAndFollowEachRequest)
{
    const auto helloListener = Peer::listeningOn (7000);
    Receiver receiver (3650);
    ASSERT_TRUE (waitUntil ([&] { return receiver.state.sourcesChanged.load(); }));

    // Idle: a few loop turns pass without a hello.
    std::this_thread::sleep_for (std::chrono::milliseconds (3 * (DeckReceiver::waitMs + DeckReceiver::idleSleepMs)));
    EXPECT_FALSE (helloListener->receive (0).has_value());

    const auto sender = Peer::sendingFrom ("127.0.0.2");
    sender->send (deckState (1, 1.0), 3650);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (helloListener->receive(), std::optional<Datagram> (hello)) << "hello " << i;
        EXPECT_EQ (helloListener->lastSender, "127.0.0.1");
        EXPECT_EQ (helloListener->lastSenderPort, 3650);
    }
    ASSERT_TRUE (waitUntil ([&] { return receiver.knows ("127.0.0.2"); }));
    sender->send (deckState (1, 2.0), 3650);
    ASSERT_TRUE (waitUntil ([&] { return receiver.outputs.getRelayCount() == 2; }));
    EXPECT_FALSE (helloListener->receive (0).has_value()); // one start, one set of hellos

    // Choosing a deck source asks for a hello; it goes out with no datagram arriving.
    receiver.helloRequested = true;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (helloListener->receive(), std::optional<Datagram> (hello)) << "requested hello " << i;
    ASSERT_TRUE (waitUntil ([&] { return ! receiver.helloRequested.load(); }));
    EXPECT_FALSE (helloListener->receive (DeckReceiver::waitMs + DeckReceiver::idleSleepMs).has_value());
}

TEST (DeckReceiver, DeckSimReportsTheHellosItReceives)
{
    Receiver receiver (3650);
    ASSERT_TRUE (receiver.isRunning());

    const auto output = runDeckSim ({ "--listen-hello", "--count", "1", "--rate", "0" });
    EXPECT_NE (output.find ("hellos: 4"), std::string::npos) << output;
    EXPECT_NE (output.find ("hello from 127.0.0.1:3650"), std::string::npos) << output;
}

TEST (DeckReceiver, ADatagramLongerThan8192BytesIsDroppedBeforeItsSenderIsRecorded)
{
    Receiver receiver (3650);
    receiver.assign (1, "127.0.0.2");
    const auto assigned = Peer::sendingFrom ("127.0.0.2");

    struct Case
    {
        size_t size;
        bool handled;
    };
    double position = 0;
    for (const auto& c : { Case { 8193, false }, Case { 20000, false }, Case { 8192, true } })
    {
        SCOPED_TRACE (c.size);
        // A whole deck-state map padded out: cut to 8192 bytes it would still decode.
        auto datagram = deckState (1, ++position);
        datagram.resize (c.size, 0);
        assigned->send (datagram, 3650);

        // A datagram from another address marks the point where the long one has been dealt with.
        const juce::String marker = "127.0.0.1" + juce::String (10 + (int) position);
        Peer::sendingFrom (marker)->send (Datagram { 9 }, 3650);
        ASSERT_TRUE (waitUntil ([&] { return receiver.knows (marker); }));

        EXPECT_EQ (receiver.knows ("127.0.0.2"), c.handled);
        EXPECT_EQ (receiver.deck (1).Position, c.handled ? position : 0.0);
    }
}

TEST (DeckReceiver, AFailingWaitCountsAsIdleSoTheLoopSleeps)
{
    DeckReceiverState state;
    RecordingDeckOutputs outputs;
    DeckDatagramHandler handler (state.share(), {}, outputs);
    std::vector<uint8_t> buffer ((size_t) DeckReceiver::readBufferSize);
    bool helloSent = false;

    juce::DatagramSocket socket (true);
    ASSERT_TRUE (DeckReceiver::bind (socket, "127.0.0.1", 3650, false));
    // Nothing arrived within the wait: the loop waits again, it does not sleep.
    EXPECT_EQ (DeckReceiver::receiveOne (socket, buffer, helloSent, handler), DeckReceiver::Turn::waited);

    Peer::sendingFrom ("127.0.0.2")->send (Datagram { 9 }, 3650);
    EXPECT_EQ (DeckReceiver::receiveOne (socket, buffer, helloSent, handler), DeckReceiver::Turn::handled);
    EXPECT_TRUE (helloSent);

    // A socket that fails reports an error at once; the turn is idle, not a busy retry.
    socket.shutdown();
    EXPECT_EQ (socket.waitUntilReady (true, 0), -1);
    EXPECT_EQ (DeckReceiver::receiveOne (socket, buffer, helloSent, handler), DeckReceiver::Turn::idle);
}

// A sender at 10 states a second sends each state just after the receiver's wait for it ran out: the state is
// read as it arrives, not after a sleep (the LTC clock times it when it is read).
TEST (DeckReceiver, AStateThatComesJustAfterAWaitRanOutIsReadAtOnce)
{
    Receiver receiver (3650);
    receiver.assign (1, "127.0.0.2");
    const auto sender = Peer::sendingFrom ("127.0.0.2");
    sender->send (deckState (1, 1.0), 3650);
    ASSERT_TRUE (waitUntil ([&] { return receiver.outputs.getRelayCount() == 1; }));

    std::vector<double> lateMs;
    for (int i = 2; i <= 7; ++i)
    {
        // Half a wait past the one that began when the last state was read.
        std::this_thread::sleep_for (std::chrono::milliseconds (DeckReceiver::waitMs * 3 / 2));
        const auto sent = std::chrono::steady_clock::now();
        sender->send (deckState (1, static_cast<double> (i)), 3650);
        ASSERT_TRUE (waitUntil ([&] { return receiver.outputs.getRelayCount() == i; }));
        lateMs.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - sent).count());
    }
    std::nth_element (lateMs.begin(), lateMs.begin() + 3, lateMs.end());
    // A loop asleep after the wait would read it about half a wait late, every time.
    EXPECT_LT (lateMs[3], DeckReceiver::waitMs / 4.0);
}

TEST (DeckReceiver, AWaveformSentInOneBurstWaitsInTheSocketUntilItIsRead)
{
    testsupport::clearTemporaryHome();
    DeckReceiverState state;
    state.deckAssignments.assign (1, "127.0.0.2");
    RecordingDeckOutputs outputs;
    WaveformCache cache (testsupport::getTemporaryHome().getChildFile ("cache"), {});
    DeckDatagramHandler::Config config;
    config.listenMulticast = true;
    config.waveformCache = &cache;
    DeckDatagramHandler handler (state.share(), config, outputs);

    juce::DatagramSocket socket (true);
    ASSERT_TRUE (DeckReceiver::bind (socket, "127.0.0.1", 3650, false));

    // 160 kB in 20 full pieces, all sent before the receiver reads one, as after an idle sleep.
    const auto file = decksim::generateWaveformFile ({ 32000, 1, 150, 128, true });
    const auto pieces = decksim::waveformPieces ("burst", file, decksim::maxPiecePayload);
    ASSERT_EQ (pieces.size(), 20u);
    const auto sender = Peer::sendingFrom ("127.0.0.2");
    for (const auto& p : pieces)
        sender->send (p, 3650);

    std::vector<uint8_t> buffer ((size_t) DeckReceiver::readBufferSize);
    bool helloSent = true;
    size_t handled = 0;
    while (DeckReceiver::receiveOne (socket, buffer, helloSent, handler) == DeckReceiver::Turn::handled)
        ++handled;

    EXPECT_EQ (handled, pieces.size());
    cache.waitUntilWritten();
    const auto written = testsupport::readBytes (cache.getFolder().getChildFile ("burst"));
    EXPECT_EQ (written, juce::MemoryBlock (file.data(), file.size()));
}
