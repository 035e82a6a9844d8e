#pragma once

#include "timecode/TcnetPackets.h"
#include "timecode/TcnetSocket.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

/** The program as a node of a TCNet network: a bridge with two players. It announces itself when
    asked (once a second, by the keep-alive), answers nodes that announce themselves, broadcasts the
    Time packet on each frame change, and sends each layer's track metadata and metrics to every node
    it knows.

    Threads: the message thread starts and stops it; the receiver thread sets the layer data and sends
    Time and Data packets; the keep-alive thread announces; two listener threads of its own read the
    listener socket and the send socket.

    Anyone on the network can send an OptIn, under any address: a node that stops announcing itself
    leaves the table, and what one OptIn makes the node send is bounded, so forged nodes can neither
    lock a real one out for good nor turn the node into an amplifier. */
class TcnetNode
{
public:
    /** Nodes beyond this many are neither remembered nor answered: the table cannot be grown without
        bound from outside, and no show network has nearly so many. */
    static constexpr std::size_t maxNodes = 64;

    /** Nodes announce themselves once a second; one silent this long has left the network. */
    static constexpr std::chrono::milliseconds nodeTimeout { 5000 };

    /** With the table full, a newcomer takes the place of the node silent longest once that one has
        missed an announcement, so a real node that joins after a flood of forged ones is answered at
        once. Nodes that keep announcing are never pushed out. */
    static constexpr std::chrono::milliseconds replaceableAfter { 1500 };

    /** OptIns come once a second from each node; more are answered no more often than this: the
        Status to every node at most once per statusRoundInterval (one asked for sooner goes out when
        the interval is over), a Notification to one node at most once per notificationInterval. */
    static constexpr std::chrono::milliseconds statusRoundInterval { 100 };
    static constexpr std::chrono::milliseconds notificationInterval { 1000 };

    using Node = std::pair<std::string, uint16_t>; // IP text and announced listener port
    using Clock = std::chrono::steady_clock;

    /** now gives the time that node silence and the reply limits are measured on (tests pass a clock
        of their own); it is called on the listener and receiver threads. */
    explicit TcnetNode (std::function<Clock::time_point()> now = Clock::now);
    ~TcnetNode();

    /** Binds the send socket (port 62000) and the listener socket (port 65040) to localIp and starts
        the two listener threads. When the send socket does not bind the node stays unstarted. The
        sockets of a previous start are shut first, with the listeners stopped. Message thread. */
    void start (const juce::String& localIp);

    /** Stops and joins the listener threads, then shuts both sockets; sends after it fail. Message
        thread; also the destructor. */
    void stop();

    /** Any thread. Lock-free. */
    bool isStarted() const noexcept { return started.load(); }

    /** The OptIn, then the Status, broadcast from the send socket to port 60000. Keep-alive thread. */
    void sendOptInAndStatus();

    /** The Time packet broadcast from the send socket to port 60001. Receiver thread.
        Takes socketsMutex for a copy of the sockets; the packet is built on the stack. */
    void sendTime();

    /** Deck slot 1 or 2 as layer 1 or 2: its position and track length for the Time and Metrics
        packets. Other layers carry no times. Receiver thread; no lock, nothing allocated. */
    void setLayerTimes (int layer, double positionSeconds, double lengthSeconds);

    /** A new track on layer 1 to 4: its title and artist, and a new random track id. Receiver thread.
        The layer tables need no lock, since only this thread writes them; the track id takes the random
        generator's lock. Allocates a copy of each text while it is converted. */
    void setLayerMetadata (int layer, const std::string& title, const std::string& artist);

    /** The layer's Metadata packet, then its Metrics packet, from the listener socket to every node
        known; nothing while the node is not started. Receiver thread.
        Takes socketsMutex and nodesMutex for copies; the copy of the node list allocates. */
    void sendLayerData (int layer);

    /** What a listener thread does with one datagram read through socket listenerIndex (0: listener
        socket, 1: send socket) from the sender's IP and UDP port. Public for the fuzz target.
        Takes socketsMutex and nodesMutex; a new node and the copy of the node list allocate. */
    void handleDatagram (int listenerIndex, const uint8_t* data, std::size_t size, const juce::String& senderIp,
                         int senderPort);

    /** Any thread: fixed when the node is built. */
    uint16_t getNodeId() const noexcept { return nodeId; }

    /** A copy of the node table, in its order, without the nodes that have gone silent. Any thread. */
    std::vector<Node> getNodes();

    /** The ports the sockets are bound to, -1 where there is none. Message thread. */
    int getSendPort();
    int getListenerPort();

private:
    struct Sockets
    {
        std::shared_ptr<TcnetSocket> send, listener;
        juce::String broadcastAddress;
    };

    Sockets getSockets();
    TcnetPackets::Header makeHeader (uint8_t sequenceByte) const;
    TcnetPackets::StatusPacket makeStatusPacket (uint8_t sequenceByte) const;
    void listenLoop (int index);

    struct NodeState
    {
        Clock::time_point lastHeard, lastNotified;
        bool notified = false;
        bool resultPrinted = false; // the line of its last Status send was printed,
        int printedResult = 0;      // with this result
    };

    void dropSilentNodes (Clock::time_point now);        // with nodesMutex held
    bool takeStatusRound (Clock::time_point now, std::vector<Node>& round); // with nodesMutex held
    void sendStatusRound (const std::vector<Node>& round);
    void sendDueStatusRound();
    int msUntilStatusRound();
    void printRequest (const TcnetPackets::Received& request);

    const uint16_t nodeId;
    const std::function<Clock::time_point()> now;
    std::map<Node, NodeState> nodes;       // guarded by nodesMutex, as are the reply limits below
    juce::String broadcastAddress;         // guarded by socketsMutex, as are the two sockets:
    std::shared_ptr<TcnetSocket> sendSocket, listenerSocket; // start replaces them while others send
    std::mutex socketsMutex;
    std::atomic<bool> started { false };
    std::thread listenThreads[2];
    std::atomic<bool> listening { false };
    std::mutex nodesMutex;
    bool tableFullReported = false; // since the table last had room
    bool statusRoundPending = false, statusRoundSent = false;
    Clock::time_point lastStatusRound;
    Clock::time_point lastRequestLine;
    bool requestLinePrinted = false;
    int requestLinesHeldBack = 0;
    std::atomic<uint16_t> sequence { 0 };

    // Written and sent only by the receiver thread.
    TcnetPackets::TimeBody timeBody {};
    TcnetPackets::MetadataBlock metadataBlocks[TcnetPackets::numDataLayers];
    TcnetPackets::MetricsBlock metricsBlocks[TcnetPackets::numDataLayers];
    // The metadata blocks' track ids, which the keep-alive and listener threads put into the Status.
    std::atomic<uint32_t> trackIds[TcnetPackets::numDataLayers] {};

    JUCE_DECLARE_NON_COPYABLE (TcnetNode)
};

/** A uniform random number 0 to 65535 from one generator seeded once. Any thread. */
uint16_t randomUint16();
