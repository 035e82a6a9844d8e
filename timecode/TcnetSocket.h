#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <mutex>

/** A broadcast-enabled datagram socket that several of the TCNet node's threads send through. Sends
    and the shut-down are serialised by one lock: JUCE's DatagramSocket::write caches its last target
    address without a lock, and a shut-down under a send would close the handle it is using. Exactly
    one thread reads, and it is joined before the socket is shut down. */
class TcnetSocket
{
public:
    TcnetSocket() = default;

    /** Address reuse goes on before the bind, the only time it has an effect: a second node on this
        machine, or one that restarts while its old socket is still open, can then bind the same port.
        Message thread, before any other thread has the socket. */
    bool bind (const juce::String& localIp, int port);

    /** Any thread. The result of the send: the bytes sent, or negative when it failed or the socket
        is shut. */
    int write (const juce::String& ip, int port, const uint8_t* data, std::size_t size);

    /** The reading thread: waits up to timeoutMs until a datagram is there (1), none came (0), or the
        socket failed or is shut (-1). */
    int waitUntilReadable (int timeoutMs);

    /** The reading thread: one datagram without blocking, with its sender; 0 or less when none. */
    int read (uint8_t* buffer, int maxBytes, juce::String& senderIp, int& senderPort);

    /** The port the socket is bound to, -1 when it is not bound. Before or after the threads run. */
    int getBoundPort() const;

    /** Any thread: closes the socket; later sends fail. */
    void shutdown();

private:
    juce::DatagramSocket socket { true };
    std::mutex writeLock;

    JUCE_DECLARE_NON_COPYABLE (TcnetSocket)
};
