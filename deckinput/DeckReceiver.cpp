/*
 * Binds the deck-input socket, greets deck senders and runs the loop that hands each datagram to a
 * DeckDatagramHandler. run serves any hello request, then calls receiveOne, which tries a
 * non-blocking read and waits on the socket only when nothing is queued. receiveOne sends one
 * hello of its own once something is first ready. After a turn that read nothing, run lets the
 * handler drop idle waveform transfers, and it sleeps only when the wait failed. run allocates the
 * read buffer once and reuses it for every turn.
 */
#include "deckinput/DeckReceiver.h"

#include "deckinput/DeckDatagram.h"
#include "deckinput/HelloDatagram.h"
#include "platform/DatagramBinding.h"
#include "platform/SocketBuffers.h"

#include <thread>
#include <vector>

DeckReceiver::BindResult DeckReceiver::bind (juce::DatagramSocket& socket, const juce::String& ipAddress, int port,
                                             bool listenMulticast)
{
    // Multicast binds every interface, since group datagrams carry the group address and not a
    // local one; unicast binds the given address alone.
    const juce::String address = listenMulticast ? juce::String ("0.0.0.0") : ipAddress;
    const auto result = platform::bindDatagramSocket (socket, address, port,
                                                      listenMulticast ? platform::PortSharing::shared
                                                                      : platform::PortSharing::exclusive);
    // Each failure returns its reason in words; only a successful bind goes on to the group join,
    // loopback and buffer setup.
    switch (result)
    {
        case platform::BindResult::bound:           break;
        case platform::BindResult::portInUse:       return { false, "port " + juce::String (port) + " is in use" };
        case platform::BindResult::addressNotLocal: return { false, address + " is not an address of this machine" };
        case platform::BindResult::failed:          return { false, "cannot listen on " + address + ":" + juce::String (port) };
    }

    if (listenMulticast)
        socket.joinMulticast (multicastGroup);
    // With loopback off, datagrams this socket sends to the group, such as relayed ones, do not
    // come back into its own queue.
    socket.setMulticastLoopbackEnabled (false);
    platform::setReceiveBufferSize (socket, receiveBufferBytes); // the system may grant less
    return { true, {} };
}

void DeckReceiver::sendHello (juce::DatagramSocket* socket)
{
    if (socket == nullptr)
        return;

    const uint8_t hello = HelloDatagram::byte;
    // Four separate one-byte datagrams to the broadcast address; the result of each write is not
    // checked.
    for (int i = 0; i < 4; ++i)
        socket->write (HelloDatagram::address, HelloDatagram::port, &hello, 1);
}

void DeckReceiver::relay (juce::DatagramSocket* socket, const uint8_t* data, std::size_t size)
{
    static const juce::String group (multicastGroup); // built once: the relay runs for every datagram
    if (socket != nullptr)
        socket->write (group, relayPort, data, (int) size);
}

void DeckReceiver::run (juce::DatagramSocket& socket, const std::atomic<bool>& running,
                        std::atomic<bool>& helloRequested, DeckDatagramHandler& handler)
{
    std::vector<uint8_t> buffer ((std::size_t) readBufferSize);
    bool startHelloSent = false;

    while (running)
    {
        // exchange clears the request as it reads it, so a request set during this turn is served
        // at the start of the next one rather than lost.
        if (helloRequested.exchange (false))
            sendHello (&socket);

        const auto turn = receiveOne (socket, buffer, startHelloSent, handler);
        // Runs only in turns that read nothing, so while datagrams flow, expiry is left to the
        // nowMs check inside handle.
        if (turn == Turn::waited || turn == Turn::idle)
            handler.dropIdleTransfers (DeckDatagramHandler::getNowMs());
        // A timed-out wait has already spent waitMs, so only a failed wait adds the sleep before
        // the next turn.
        if (turn == Turn::idle)
            std::this_thread::sleep_for (std::chrono::milliseconds (idleSleepMs));
    }
}

DeckReceiver::Turn DeckReceiver::receiveOne (juce::DatagramSocket& socket, std::vector<uint8_t>& buffer,
                                             bool& startHelloSent, DeckDatagramHandler& handler)
{
    jassert (buffer.size() == (std::size_t) readBufferSize);
    juce::String sender;
    int senderPort = 0;

    // While datagrams flow each turn reads the next one straight away; only an empty queue waits.
    int size = socket.read (buffer.data(), (int) buffer.size(), false, sender, senderPort);
    // Nothing queued: wait up to waitMs for the socket to become readable, then read once more.
    if (size <= 0)
    {
        const int ready = socket.waitUntilReady (true, waitMs);
        // waitUntilReady gives 0 on timeout and 1 when readable; any other result counts as
        // failure and leads to the idle sleep.
        if (ready == 0)
            return Turn::waited;
        if (ready != 1)
            return Turn::idle;
        size = socket.read (buffer.data(), (int) buffer.size(), false, sender, senderPort);
    }

    // Set by the first readable datagram, even one that is then dropped for its size, so the start
    // hello goes out exactly once per run.
    if (! startHelloSent)
    {
        sendHello (&socket);
        startHelloSent = true;
    }

    // Longer than a deck datagram may be: dropped before its sender is recorded.
    if (size <= 0 || size > (int) DeckDatagram::maxSize)
        return Turn::dropped;

    // size is between 1 and maxSize here, so the cast is exact and handle sees one whole datagram.
    handler.handle (buffer.data(), (std::size_t) size, sender);
    return Turn::handled;
}
