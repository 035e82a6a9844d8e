/*
 * Runs the node's network side. start binds two shared sockets and launches two listener threads,
 * each looping in listenLoop to read datagrams and send Status rounds that were held back.
 * handleDatagram records OptIn senders in the nodes map under nodesMutex, answers each with a
 * rate-limited Notification, and asks for a Status round to every known node. Every sender takes
 * copies of the sockets through getSockets, so start can replace them while others send. All
 * senders share one sequence counter, and the destructor runs stop so the threads end before the
 * members go.
 */
#include "timecode/TcnetNode.h"

#include "common/BroadcastAddress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <random>
#include <utility>

// Seeds the generator once, from std::random_device, on the first call. The static lock serialises
// draws, since one mt19937 must not be advanced from several threads at once.
uint16_t randomUint16()
{
    static std::mutex lock; // the receiver thread draws track ids while another node may be built
    static std::mt19937 generator { std::random_device {}() };
    static std::uniform_int_distribution<int> distribution { 0, 65535 };
    const std::lock_guard<std::mutex> guard (lock);
    return (uint16_t) distribution (generator);
}

namespace
{
// The longest a listener pass blocks, and the back-off after a failing socket, in milliseconds. It
// also bounds how long stop waits to join.
constexpr int waitMs = 100;
// Size of each listener thread's receive buffer and the most bytes one read asks for.
constexpr int maxDatagramBytes = 1024;

// The steady clock in milliseconds, cut to 32 bits so it wraps about every 49.7 days. It serves as
// the header timestamp.
uint32_t steadyMilliseconds()
{
    using namespace std::chrono;
    return (uint32_t) duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

// A null socket sends nothing and gives -1. Otherwise the result is whatever the socket's write
// returns.
template <typename Packet>
int send (TcnetSocket* socket, const juce::String& ip, int port, const Packet& packet)
{
    return socket != nullptr ? socket->write (ip, port, packet.data(), packet.size()) : -1;
}
} // namespace

// The node id is drawn once here and stays fixed. Every block starts as its preset, so a Data
// packet sent before any setLayer call still carries its type byte and, for metrics, the speed
// field.
TcnetNode::TcnetNode (std::function<Clock::time_point()> nowToUse) : nodeId (randomUint16()), now (std::move (nowToUse))
{
    for (auto& block : metadataBlocks)
        block = TcnetPackets::presetMetadataBlock();
    for (auto& block : metricsBlocks)
        block = TcnetPackets::presetMetricsBlock();
}

TcnetNode::~TcnetNode()
{
    // Joins the listener threads before the members they use are destroyed.
    stop();
}

void TcnetNode::start (const juce::String& localIp)
{
    // Nothing reads or shuts the old sockets from here on; senders still holding one fail on it.
    stop();

    // A new socket on each start, because a thread that copied the old one may still hold it.
    auto newSendSocket = std::make_shared<TcnetSocket>();
    const bool bound = newSendSocket->bind (localIp, TcnetPackets::sendPort);
    {
        // Unbound, it still exists: the announcements then go out from a port the system picks.
        const std::lock_guard<std::mutex> guard (socketsMutex);
        sendSocket = newSendSocket;
        // The broadcast address is set even when the bind fails, so the keep-alive still has a
        // destination for its broadcasts.
        broadcastAddress = toBroadcastAddress (localIp);
    }
    if (! bound)
    {
        std::printf ("TCNet: cannot bind %s:%d, the node is not started\n", localIp.toRawUTF8(),
                     TcnetPackets::sendPort);
        std::fflush (stdout);
        // started stays false, and listenerSocket keeps the previous start's socket, which stop
        // has shut. sendLayerData then sends nothing.
        return;
    }

    // A failed listener bind is not reported: the node then only broadcasts.
    auto newListenerSocket = std::make_shared<TcnetSocket>();
    newListenerSocket->bind (localIp, TcnetPackets::listenerPort);
    {
        const std::lock_guard<std::mutex> guard (socketsMutex);
        listenerSocket = newListenerSocket;
    }
    started = true;

    // listening is set before the threads run, so a stop right after this start still ends them.
    listening = true;
    // Thread 0 reads the listener socket and thread 1 the send socket. index is captured by value
    // because the loop variable changes.
    for (int index = 0; index < 2; ++index)
        listenThreads[index] = std::thread ([this, index] { listenLoop (index); });
}

void TcnetNode::stop()
{
    // Clearing listening ends each listenLoop at its next check, which comes within waitMs.
    // Clearing started makes sendLayerData stop at once.
    listening = false;
    started = false;
    for (auto& thread : listenThreads)
        if (thread.joinable())
            thread.join(); // within about 100 ms

    // The sockets stay allocated (other threads may hold them) but send nothing more.
    const auto sockets = getSockets();
    for (const auto& socket : { sockets.send, sockets.listener })
        if (socket != nullptr)
            socket->shutdown();
}

// Copies the pointers and the address under the lock, so callers use them afterwards without it. A
// socket stays alive as long as any copy does.
TcnetNode::Sockets TcnetNode::getSockets()
{
    const std::lock_guard<std::mutex> guard (socketsMutex);
    return { sendSocket, listenerSocket, broadcastAddress };
}

int TcnetNode::getSendPort()
{
    const auto sockets = getSockets();
    return sockets.send != nullptr ? sockets.send->getBoundPort() : -1;
}

int TcnetNode::getListenerPort()
{
    const auto sockets = getSockets();
    return sockets.listener != nullptr ? sockets.listener->getBoundPort() : -1;
}

std::vector<TcnetNode::Node> TcnetNode::getNodes()
{
    // The time is read outside the lock. Entries silent longer than nodeTimeout are erased before
    // the copy is made.
    const auto time = now();
    const std::lock_guard<std::mutex> guard (nodesMutex);
    dropSilentNodes (time);
    std::vector<Node> known;
    known.reserve (nodes.size());
    for (const auto& entry : nodes)
        known.push_back (entry.first);
    return known;
}

// erase returns the next iterator, so the loop advances by itself only past kept entries. Example
// with nodeTimeout 5000 ms: a node last heard 5001 ms ago is dropped, while one heard exactly 5000
// ms ago stays. Once the table is below maxNodes, the next newcomer refused for a full table is
// reported again.
void TcnetNode::dropSilentNodes (Clock::time_point time)
{
    for (auto it = nodes.begin(); it != nodes.end();)
        it = time - it->second.lastHeard > nodeTimeout ? nodes.erase (it) : std::next (it);
    if (nodes.size() < maxNodes)
        tableFullReported = false;
}

TcnetPackets::Header TcnetNode::makeHeader (uint8_t sequenceByte) const
{
    // The timestamp is taken fresh for each packet.
    return { nodeId, sequenceByte, steadyMilliseconds() };
}

TcnetPackets::StatusPacket TcnetNode::makeStatusPacket (uint8_t sequenceByte) const
{
    // The ids are read atomically because the receiver thread writes them while the keep-alive and
    // listener threads build the Status. Only the first two layers' ids go in.
    return TcnetPackets::makeStatus (makeHeader (sequenceByte), trackIds[0].load(), trackIds[1].load());
}

void TcnetNode::sendOptInAndStatus()
{
    // Keep-alive thread.
    const auto sockets = getSockets();
    // Before any start there is no send socket, and nothing is sent.
    if (sockets.send == nullptr)
        return;

    // The OptIn and the Status share one sequence byte, and the counter advances once after both.
    // Only the low byte of the 16-bit counter goes out, so packets count 255 and then 0.
    const auto sequenceByte = (uint8_t) sequence.load();
    send (sockets.send.get(), sockets.broadcastAddress, TcnetPackets::broadcastPort,
          TcnetPackets::makeOptIn (makeHeader (sequenceByte)));
    send (sockets.send.get(), sockets.broadcastAddress, TcnetPackets::broadcastPort, makeStatusPacket (sequenceByte));
    ++sequence;
}

void TcnetNode::sendTime()
{
    // Receiver thread.
    const auto sockets = getSockets();
    // The Time packet reuses the current sequence byte without advancing it. With no send socket,
    // send returns -1.
    send (sockets.send.get(), sockets.broadcastAddress, TcnetPackets::timePort,
          TcnetPackets::makeTime (makeHeader ((uint8_t) sequence.load()), timeBody));
}

void TcnetNode::setLayerTimes (int layer, double positionSeconds, double lengthSeconds)
{
    // Receiver thread.
    if (layer < 1 || layer > TcnetPackets::numTimedLayers)
        return;

    // Layer 1 writes the first slot of the Time body and metrics block 0. Only the receiver thread
    // touches either.
    TcnetPackets::setLayerTimes (timeBody, metricsBlocks[layer - 1], layer, TcnetPackets::toMilliseconds (positionSeconds),
                                 TcnetPackets::toMilliseconds (lengthSeconds));
}

void TcnetNode::setLayerMetadata (int layer, const std::string& title, const std::string& artist)
{
    // Receiver thread.
    if (layer < 1 || layer > TcnetPackets::numDataLayers)
        return;

    // Each new track gets a fresh random id, even when its title repeats. The id is stored in the
    // block first, then published through trackIds for the Status builders.
    const uint32_t trackId = randomUint16();
    TcnetPackets::setMetadata (metadataBlocks[layer - 1], layer, title, artist, trackId);
    // Published after the block is written, so a Status built in between still carries the old id.
    trackIds[layer - 1] = trackId;
}

void TcnetNode::sendLayerData (int layer)
{
    // Receiver thread.
    if (! started || layer < 1 || layer > TcnetPackets::numDataLayers)
        return;

    const auto sockets = getSockets();
    // getNodes drops silent nodes and copies the table, so the sends below run without nodesMutex.
    const auto known = getNodes();
    // Example: with sequence at 7, the Metadata goes out as 7, the Metrics as 8, and sequence is
    // left at 8.
    const auto sequenceByte = (uint8_t) sequence.fetch_add (1);

    // The metadata, then the metrics with the next sequence number.
    const auto metadata = TcnetPackets::makeMetadata (makeHeader (sequenceByte), metadataBlocks[layer - 1]);
    // Sent from the listener socket to each node's announced listener port. With no listener
    // socket, every send returns -1.
    for (const auto& [ip, port] : known)
        send (sockets.listener.get(), juce::String (ip), port, metadata);

    auto& block = metricsBlocks[layer - 1];
    // The Metrics carry the track id read back from the layer's metadata block, not from trackIds.
    TcnetPackets::setMetricsLayer (block, layer, TcnetPackets::getTrackId (metadataBlocks[layer - 1]));
    const auto metrics = TcnetPackets::makeMetrics (makeHeader ((uint8_t) (sequenceByte + 1)), block);
    for (const auto& [ip, port] : known)
        send (sockets.listener.get(), juce::String (ip), port, metrics);
}

void TcnetNode::handleDatagram (int listenerIndex, const uint8_t* data, std::size_t size, const juce::String& senderIp,
                                int senderPort)
{
    // A listener thread.
    const auto received = TcnetPackets::parse (data, size);

    // Application data requests are only printed, at a limited rate, and get no reply.
    if (received.kind == TcnetPackets::Received::Kind::appDataRequest)
    {
        printRequest (received);
        return;
    }

    if (received.kind != TcnetPackets::Received::Kind::optIn)
        return;

    const auto sockets = getSockets();
    // The Notification goes back out through the socket the OptIn came in on.
    auto* replySocket = (listenerIndex == 0 ? sockets.listener : sockets.send).get();
    const auto time = now();

    std::vector<Node> round;
    {
        const std::lock_guard<std::mutex> guard (nodesMutex);
        dropSilentNodes (time);

        // Nodes are keyed by the sender's IP plus the listener port from the OptIn body, not its
        // UDP source port. So the Notification goes to senderPort, while Status rounds and Data go
        // to the announced port.
        const Node node { senderIp.toStdString(), received.listenerPort };
        auto found = nodes.find (node);
        if (found == nodes.end())
        {
            // The table is non-empty here, so min_element finds the entry heard longest ago. That
            // entry is erased only if it has been silent longer than replaceableAfter. Example:
            // heard 1600 ms ago, it is erased and the newcomer is added; heard 1000 ms ago, the
            // newcomer is refused.
            if (nodes.size() >= maxNodes)
            {
                const auto quietest = std::min_element (nodes.begin(), nodes.end(), [] (const auto& a, const auto& b)
                                                        { return a.second.lastHeard < b.second.lastHeard; });
                if (time - quietest->second.lastHeard > replaceableAfter)
                    nodes.erase (quietest);
            }
            if (nodes.size() >= maxNodes)
            {
                // exchange lets only the first refusal print, until dropSilentNodes finds room
                // again.
                if (! std::exchange (tableFullReported, true))
                {
                    std::printf ("TCNet: node table full (%d nodes), %s:%d is not answered\n", (int) maxNodes,
                                 node.first.c_str(), (int) node.second);
                    std::fflush (stdout);
                }
                return;
            }
            found = nodes.emplace (node, NodeState {}).first;
        }

        auto& state = found->second;
        state.lastHeard = time;
        // A first OptIn is answered at once. Later ones from the same node are answered at most
        // once per notificationInterval, though each refreshes lastHeard.
        if (! state.notified || time - state.lastNotified >= notificationInterval)
        {
            send (replySocket, senderIp, senderPort, TcnetPackets::makeNotification (makeHeader ((uint8_t) sequence.load())));
            state.notified = true;
            state.lastNotified = time;
        }

        // Every node hears of the new one; OptIns that come faster than the interval share one round.
        if (sockets.listener == nullptr)
            return;
        // Marked pending even when the interval forbids sending now. The listener loop's
        // sendDueStatusRound sends it later.
        statusRoundPending = true;
        if (! takeStatusRound (time, round))
            return;
    }
    // Sent after nodesMutex is released, from the copied list.
    sendStatusRound (round);
}

// The first round goes at once; after that, one goes only when statusRoundInterval has passed
// since the last. Example: after a round at 0 ms, a request at 40 ms is refused until 100 ms.
// Taking a round clears pending and copies every node into round.
bool TcnetNode::takeStatusRound (Clock::time_point time, std::vector<Node>& round)
{
    if (! statusRoundPending || (statusRoundSent && time - lastStatusRound < statusRoundInterval))
        return false;

    statusRoundPending = false;
    statusRoundSent = true;
    lastStatusRound = time;
    round.clear();
    for (const auto& entry : nodes)
        round.push_back (entry.first);
    return true;
}

void TcnetNode::sendDueStatusRound()
{
    // A listener thread.
    const auto time = now();
    std::vector<Node> round;
    {
        const std::lock_guard<std::mutex> guard (nodesMutex);
        dropSilentNodes (time);
        if (! takeStatusRound (time, round))
            return;
    }
    sendStatusRound (round);
}

// How long the listener wait may block: waitMs when nothing is pending, otherwise the time left to
// the round plus one millisecond, clamped to 1 to waitMs. Example: 37.6 ms left truncates to 37
// and waits 38; an overdue round waits 1.
int TcnetNode::msUntilStatusRound()
{
    const auto time = now();
    const std::lock_guard<std::mutex> guard (nodesMutex);
    if (! statusRoundPending)
        return waitMs;
    const auto due = std::chrono::duration_cast<std::chrono::milliseconds> (lastStatusRound + statusRoundInterval - time);
    return (int) juce::jlimit<juce::int64> (1, waitMs, (juce::int64) due.count() + 1);
}

void TcnetNode::sendStatusRound (const std::vector<Node>& round)
{
    // A listener thread.
    const auto sockets = getSockets();
    if (sockets.listener == nullptr)
        return;

    // One Status packet for the whole round, on one sequence byte, and the counter advances once.
    const auto status = makeStatusPacket ((uint8_t) sequence.load());
    std::vector<int> results;
    results.reserve (round.size());
    for (const auto& [ip, port] : round)
        results.push_back (send (sockets.listener.get(), juce::String (ip), port, status));
    ++sequence;

    // Each node's line when it is first answered and when its result changes (a send that starts
    // failing), not one per datagram: a flood of OptIns would otherwise print hundreds a second.
    const std::lock_guard<std::mutex> guard (nodesMutex);
    bool printed = false;
    for (std::size_t i = 0; i < round.size(); ++i)
    {
        // A node dropped while the sends ran is skipped.
        const auto found = nodes.find (round[i]);
        if (found == nodes.end())
            continue;
        auto& state = found->second;
        // Prints only when this node's result differs from the last one printed for it.
        if (state.resultPrinted && state.printedResult == results[i])
            continue;
        state.resultPrinted = true;
        state.printedResult = results[i];
        std::printf ("Sent %d bytes to %s:%d\n", results[i], round[i].first.c_str(), (int) round[i].second);
        printed = true;
    }
    if (printed)
        std::fflush (stdout);
}

void TcnetNode::printRequest (const TcnetPackets::Received& request)
{
    // A listener thread. At most one line per status round interval; the ones held back are counted.
    const auto time = now();
    const std::lock_guard<std::mutex> guard (nodesMutex);
    // Example with the 100 ms interval: requests at 0, 30 and 90 ms print one line and hold back
    // two. The next request at 100 ms or later first prints that count of 2, then its own line.
    if (requestLinePrinted && time - lastRequestLine < statusRoundInterval)
    {
        ++requestLinesHeldBack;
        return;
    }

    if (requestLinesHeldBack > 0)
        std::printf ("TCNet: %d more application data requests were not printed\n", std::exchange (requestLinesHeldBack, 0));
    std::printf ("AppData Header: %d %d %d %d\n", (int) request.requestBytes[0], (int) request.requestBytes[1],
                 (int) request.requestValues[0], (int) request.requestValues[1]);
    std::fflush (stdout);
    requestLinePrinted = true;
    lastRequestLine = time;
}

void TcnetNode::listenLoop (int index)
{
    // Listener thread: a reference of its own, so the socket outlives a start that replaces it.
    juce::Thread::setCurrentThreadName (index == 0 ? "TCNet listener" : "TCNet send-port listener");
    const auto sockets = getSockets();
    // Index 0 reads the listener socket, index 1 the send socket.
    const auto socket = index == 0 ? sockets.listener : sockets.send;

    std::vector<uint8_t> buffer ((std::size_t) maxDatagramBytes);
    while (listening)
    {
        // A Status round held back by its interval goes out when the interval is over.
        sendDueStatusRound();

        // A missing socket counts as failing, with -1, and only a result of 1 leads to a read.
        const int ready = socket != nullptr ? socket->waitUntilReadable (msUntilStatusRound()) : -1;
        if (ready != 1)
        {
            // A timeout has waited already; a closed or failing socket must not spin.
            if (ready < 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (waitMs));
            continue;
        }

        juce::String senderIp;
        int senderPort = 0;
        const int size = socket->read (buffer.data(), maxDatagramBytes, senderIp, senderPort);
        // Empty or failed reads are ignored.
        if (size > 0)
            handleDatagram (index, buffer.data(), (std::size_t) size, senderIp, senderPort);
    }
}
