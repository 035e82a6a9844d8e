#pragma once

#include "deckinput/DeckDatagramHandler.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <vector>

/** The deck receiver's socket work: binding the deck-input socket, the hello, the relay and the
    receive loop that feeds a DeckDatagramHandler. Only the receiver thread sends through the
    socket, because it keeps one cached destination that two senders would replace under each other. */
class DeckReceiver
{
public:
    static constexpr const char* multicastGroup = "239.0.0.1";
    static constexpr int relayPort = 3650; // whatever port the receiver listens on
    static constexpr int waitMs = 100;
    static constexpr int idleSleepMs = 100;

    // What the socket may hold unread: a waveform file's pieces arrive in a burst, and the loop may
    // be asleep for up to waitMs + idleSleepMs when it starts. JUCE's own buffer holds a handful.
    static constexpr int receiveBufferBytes = 2 << 20;

    // Larger than any UDP datagram, so one longer than a deck datagram shows its true length
    // instead of arriving cut to the buffer.
    static constexpr int readBufferSize = 65536;

    /** What a bind came to: bound, or why not, in words for the operator ("port 3650 is in use"). */
    struct BindResult
    {
        bool bound = false;
        juce::String problem;
        explicit operator bool() const { return bound; }
    };

    /** Binds to every interface and joins the group when listening by multicast (sharing the port
        with the group's other listeners), else to ipAddress alone, so that no second socket can bind
        the port and take its datagrams; then switches multicast loopback off and enlarges the
        receive buffer. Message thread. */
    static BindResult bind (juce::DatagramSocket&, const juce::String& ipAddress, int port, bool listenMulticast);

    /** Four hello datagrams to the deck senders' broadcast port; nothing when there is no socket.
        Receiver thread; takes no lock. */
    static void sendHello (juce::DatagramSocket*);

    /** The datagram unchanged to the multicast group. Receiver thread; takes no lock. */
    static void relay (juce::DatagramSocket*, const uint8_t* data, std::size_t size);

    /** Reads datagrams into the handler while running is set: serves a hello request at the start
        of each turn, sends one hello of its own when the first datagram is ready, and sleeps after
        a turn whose wait failed. A wait that timed out is followed by the next wait at once: a deck
        state is timed when the receiver reads it, so it must never lie unread while the loop sleeps.
        Receiver thread; allocates its receive buffer once, at the start. */
    static void run (juce::DatagramSocket&, const std::atomic<bool>& running, std::atomic<bool>& helloRequested,
                     DeckDatagramHandler&);

    enum class Turn
    {
        waited,  // nothing arrived within the wait: the loop waits again
        idle,    // the wait failed: the loop sleeps
        dropped, // nothing read, or a datagram too long to be a deck datagram
        handled
    };

    /** One turn after the hello request: reads the next queued datagram into buffer
        (readBufferSize bytes), waiting up to waitMs when none is queued, and hands it to the
        handler. A failing wait counts as idle, so a broken socket cannot spin a core; a wait that
        timed out has already taken its time. Receiver thread. */
    static Turn receiveOne (juce::DatagramSocket&, std::vector<uint8_t>& buffer, bool& startHelloSent,
                            DeckDatagramHandler&);
};
