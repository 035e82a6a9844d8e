#include "timecode/TcnetNode.h"

#include "common/BroadcastAddress.h"

#include <chrono>
#include <cstdio>
#include <random>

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
constexpr int waitMs = 100;
constexpr int maxDatagramBytes = 1024;

uint32_t steadyMilliseconds()
{
    using namespace std::chrono;
    return (uint32_t) duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

template <typename Packet>
int send (TcnetSocket* socket, const juce::String& ip, int port, const Packet& packet)
{
    return socket != nullptr ? socket->write (ip, port, packet.data(), packet.size()) : -1;
}
} // namespace

TcnetNode::TcnetNode() : nodeId (randomUint16())
{
    for (auto& block : metadataBlocks)
        block = TcnetPackets::presetMetadataBlock();
    for (auto& block : metricsBlocks)
        block = TcnetPackets::presetMetricsBlock();
}

TcnetNode::~TcnetNode()
{
    stop();
}

void TcnetNode::start (const juce::String& localIp)
{
    // Nothing reads or shuts the old sockets from here on; senders still holding one fail on it.
    stop();

    auto newSendSocket = std::make_shared<TcnetSocket>();
    const bool bound = newSendSocket->bind (localIp, TcnetPackets::sendPort);
    {
        // Unbound, it still exists: the announcements then go out from a port the system picks.
        const std::lock_guard<std::mutex> guard (socketsMutex);
        sendSocket = newSendSocket;
        broadcastAddress = toBroadcastAddress (localIp);
    }
    if (! bound)
    {
        std::printf ("TCNet: cannot bind %s:%d, the node is not started\n", localIp.toRawUTF8(),
                     TcnetPackets::sendPort);
        std::fflush (stdout);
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
    for (int index = 0; index < 2; ++index)
        listenThreads[index] = std::thread ([this, index] { listenLoop (index); });
}

void TcnetNode::stop()
{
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
    const std::lock_guard<std::mutex> guard (nodesMutex);
    return { nodes.begin(), nodes.end() };
}

TcnetPackets::Header TcnetNode::makeHeader (uint8_t sequenceByte) const
{
    return { nodeId, sequenceByte, steadyMilliseconds() };
}

TcnetPackets::StatusPacket TcnetNode::makeStatusPacket (uint8_t sequenceByte) const
{
    return TcnetPackets::makeStatus (makeHeader (sequenceByte), trackIds[0].load(), trackIds[1].load());
}

void TcnetNode::sendOptInAndStatus()
{
    // Keep-alive thread.
    const auto sockets = getSockets();
    if (sockets.send == nullptr)
        return;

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
    send (sockets.send.get(), sockets.broadcastAddress, TcnetPackets::timePort,
          TcnetPackets::makeTime (makeHeader ((uint8_t) sequence.load()), timeBody));
}

void TcnetNode::setLayerTimes (int layer, double positionSeconds, double lengthSeconds)
{
    // Receiver thread.
    if (layer < 1 || layer > TcnetPackets::numTimedLayers)
        return;

    TcnetPackets::setLayerTimes (timeBody, metricsBlocks[layer - 1], layer, TcnetPackets::toMilliseconds (positionSeconds),
                                 TcnetPackets::toMilliseconds (lengthSeconds));
}

void TcnetNode::setLayerMetadata (int layer, const std::string& title, const std::string& artist)
{
    // Receiver thread.
    if (layer < 1 || layer > TcnetPackets::numDataLayers)
        return;

    const uint32_t trackId = randomUint16();
    TcnetPackets::setMetadata (metadataBlocks[layer - 1], layer, title, artist, trackId);
    trackIds[layer - 1] = trackId;
}

void TcnetNode::sendLayerData (int layer)
{
    // Receiver thread.
    if (! started || layer < 1 || layer > TcnetPackets::numDataLayers)
        return;

    const auto sockets = getSockets();
    const auto known = getNodes();
    const auto sequenceByte = (uint8_t) sequence.fetch_add (1);

    // The metadata, then the metrics with the next sequence number.
    const auto metadata = TcnetPackets::makeMetadata (makeHeader (sequenceByte), metadataBlocks[layer - 1]);
    for (const auto& [ip, port] : known)
        send (sockets.listener.get(), juce::String (ip), port, metadata);

    auto& block = metricsBlocks[layer - 1];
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

    if (received.kind == TcnetPackets::Received::Kind::appDataRequest)
    {
        std::printf ("AppData Header: %d %d %d %d\n", (int) received.requestBytes[0], (int) received.requestBytes[1],
                     (int) received.requestValues[0], (int) received.requestValues[1]);
        std::fflush (stdout);
        return;
    }

    if (received.kind != TcnetPackets::Received::Kind::optIn)
        return;

    const auto sockets = getSockets();
    auto* replySocket = (listenerIndex == 0 ? sockets.listener : sockets.send).get();
    const auto sequenceByte = (uint8_t) sequence.load();

    std::vector<Node> known;
    {
        const std::lock_guard<std::mutex> guard (nodesMutex);
        const Node node { senderIp.toStdString(), received.listenerPort };
        if (nodes.count (node) == 0)
        {
            if (nodes.size() >= maxNodes)
            {
                if (! tableFullReported.exchange (true))
                {
                    std::printf ("TCNet: node table full (%d nodes), %s:%d is not answered\n", (int) maxNodes,
                                 node.first.c_str(), (int) node.second);
                    std::fflush (stdout);
                }
                return;
            }
            nodes.insert (node);
        }

        send (replySocket, senderIp, senderPort, TcnetPackets::makeNotification (makeHeader (sequenceByte)));
        known.assign (nodes.begin(), nodes.end());
    }

    if (sockets.listener != nullptr)
    {
        const auto status = makeStatusPacket (sequenceByte);
        for (const auto& [ip, port] : known)
        {
            const int sent = send (sockets.listener.get(), juce::String (ip), port, status);
            std::printf ("Sent %d bytes to %s:%d\n", sent, ip.c_str(), (int) port);
        }
        std::fflush (stdout);
    }
    ++sequence;
}

void TcnetNode::listenLoop (int index)
{
    // Listener thread: a reference of its own, so the socket outlives a start that replaces it.
    juce::Thread::setCurrentThreadName (index == 0 ? "TCNet listener" : "TCNet send-port listener");
    const auto sockets = getSockets();
    const auto socket = index == 0 ? sockets.listener : sockets.send;

    std::vector<uint8_t> buffer ((std::size_t) maxDatagramBytes);
    while (listening)
    {
        const int ready = socket != nullptr ? socket->waitUntilReadable (waitMs) : -1;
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
        if (size > 0)
            handleDatagram (index, buffer.data(), (std::size_t) size, senderIp, senderPort);
    }
}
