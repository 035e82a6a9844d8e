/*
 * A thin wrapper over a broadcast-enabled juce::DatagramSocket. bind turns on port reuse before
 * binding. write and shutdown share writeLock, so a shutdown never lands in the middle of a send.
 * waitUntilReadable and read pass straight through for the single reading thread.
 */
#include "timecode/TcnetSocket.h"

bool TcnetSocket::bind (const juce::String& localIp, int port)
{
    socket.setEnablePortReuse (true);
    return socket.bindToPort (port, localIp);
}

int TcnetSocket::write (const juce::String& ip, int port, const uint8_t* data, std::size_t size)
{
    // An out-of-range port is refused before the lock is taken, with -1 like any failed send.
    if (port < 0 || port > 65535)
        return -1;

    const std::lock_guard<std::mutex> guard (writeLock);
    return socket.write (ip, port, data, (int) size);
}

int TcnetSocket::waitUntilReadable (int timeoutMs)
{
    return socket.waitUntilReady (true, timeoutMs);
}

int TcnetSocket::read (uint8_t* buffer, int maxBytes, juce::String& senderIp, int& senderPort)
{
    return socket.read (buffer, maxBytes, false, senderIp, senderPort);
}

int TcnetSocket::getBoundPort() const
{
    return socket.getBoundPort();
}

void TcnetSocket::shutdown()
{
    const std::lock_guard<std::mutex> guard (writeLock);
    socket.shutdown();
}
