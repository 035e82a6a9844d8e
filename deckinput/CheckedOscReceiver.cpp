/*
 * Receives OSC on a UDP port on its own thread and hands the checked content to listeners on the
 * message thread. run reads each datagram with OscDatagramReader and posts what it accepts as a
 * ContentMessage. handleMessage unwraps that message and calls deliver, which calls plain
 * listeners first and then address listeners, recursing through nested bundles. connect and
 * disconnect govern the socket and the thread.
 */
#include "deckinput/CheckedOscReceiver.h"

#include "deckinput/OscDatagramReader.h"

#include <algorithm>

namespace
{
// Carries one datagram's content from the receive thread to the message thread through
// postMessage.
struct ContentMessage : juce::Message
{
    explicit ContentMessage (juce::OSCBundle::Element e) : content (std::move (e)) {}
    juce::OSCBundle::Element content;
};
} // namespace

CheckedOscReceiver::CheckedOscReceiver() : juce::Thread ("OSC input")
{
}

CheckedOscReceiver::~CheckedOscReceiver()
{
    disconnect();
}

bool CheckedOscReceiver::connect (int portNumber)
{
    disconnect();

    auto newSocket = std::make_unique<juce::DatagramSocket> (false);
    // A failed bind leaves the receiver disconnected, since the old socket was already closed.
    if (! newSocket->bindToPort (portNumber))
        return false;

    socket = std::move (newSocket);
    startThread();
    return true;
}

bool CheckedOscReceiver::disconnect()
{
    if (socket == nullptr)
        return true;

    // Order matters: shutdown wakes run out of waitUntilReady, stopThread waits for run to return,
    // and only then is the socket destroyed, because run uses it throughout.
    signalThreadShouldExit();
    socket->shutdown();
    stopThread (10000);
    socket.reset();
    return true;
}

void CheckedOscReceiver::addListener (Listener* listener)
{
    listeners.add (listener);
}

void CheckedOscReceiver::addListener (AddressListener* listener, juce::OSCAddress address)
{
    // The same listener and address pair is added once; one listener may hold several addresses,
    // and removeListener drops all of them.
    for (const auto& [known, existing] : addressListeners)
        if (existing == listener && known == address)
            return;
    addressListeners.emplace_back (std::move (address), listener);
}

void CheckedOscReceiver::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void CheckedOscReceiver::removeListener (AddressListener* listener)
{
    addressListeners.erase (std::remove_if (addressListeners.begin(), addressListeners.end(),
                                            [listener] (const auto& entry) { return entry.second == listener; }),
                            addressListeners.end());
}

void CheckedOscReceiver::deliver (const juce::OSCBundle::Element& content)
{
    if (content.isMessage())
    {
        const auto& message = content.getMessage();
        listeners.call ([&] (Listener& l) { l.oscMessageReceived (message); });
        deliverToAddressListeners (message);
    }
    else if (content.isBundle())
    {
        const auto& bundle = content.getBundle();
        listeners.call ([&] (Listener& l) { l.oscBundleReceived (bundle); });
        deliverToAddressListeners (bundle);
    }
}

void CheckedOscReceiver::deliverToAddressListeners (const juce::OSCMessage& message)
{
    for (const auto& [address, listener] : addressListeners)
        if (message.getAddressPattern().matches (address))
            listener->oscMessageReceived (message);
}

// The reader bounds how deep bundles nest.
void CheckedOscReceiver::deliverToAddressListeners (const juce::OSCBundle& bundle)
{
    for (const auto& element : bundle)
    {
        if (element.isBundle())
            deliverToAddressListeners (element.getBundle());
        else
            deliverToAddressListeners (element.getMessage());
    }
}

void CheckedOscReceiver::handleMessage (const juce::Message& message)
{
    if (const auto* received = dynamic_cast<const ContentMessage*> (&message))
        deliver (received->content);
}

// The receive thread.
void CheckedOscReceiver::run()
{
    juce::HeapBlock<char> buffer (OscDatagramReader::maxDatagramSize);

    while (! threadShouldExit())
    {
        // The 100 ms timeout bounds how long an exit request goes unseen; a negative result ends
        // the thread.
        const int ready = socket->waitUntilReady (true, 100);
        if (ready < 0 || threadShouldExit())
            return;
        if (ready == 0)
            continue;

        // Does not block, since readiness was just reported; a datagram the reader rejects is
        // dropped.
        const int bytesRead = socket->read (buffer.get(), (int) OscDatagramReader::maxDatagramSize, false);
        if (bytesRead <= 0)
            continue;

        if (auto content = OscDatagramReader::read (buffer.get(), (size_t) bytesRead))
            postMessage (new ContentMessage (std::move (*content)));
    }
}
