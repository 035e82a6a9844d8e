#pragma once

#include <juce_events/juce_events.h>
#include <juce_osc/juce_osc.h>

#include <memory>
#include <utility>
#include <vector>

/** The program's OSC input, in place of juce::OSCReceiver: a thread of its own receives the datagrams
    on a UDP port and reads each one with OscDatagramReader, whose checks come before JUCE's OSC types
    see a byte (JUCE's own reader can be crashed by one datagram). Plain listeners are called as JUCE
    calls its message-loop listeners, with every message and bundle. Address listeners get every message
    whose address pattern matches their address, alone or inside bundles (JUCE's receiver gives them
    plain messages only), so a message in a bundle is handled exactly like one sent alone, and once.
    Ill-formed datagrams are dropped. */
class CheckedOscReceiver : private juce::Thread,
                           private juce::MessageListener
{
public:
    using Listener = juce::OSCReceiver::Listener<juce::OSCReceiver::MessageLoopCallback>;
    using AddressListener = juce::OSCReceiver::ListenerWithOSCAddress<juce::OSCReceiver::MessageLoopCallback>;

    CheckedOscReceiver();
    ~CheckedOscReceiver() override;

    /** Binds the UDP port on every interface and starts receiving; false when the port cannot be bound.
        A connected receiver is disconnected first. Message thread. */
    bool connect (int portNumber);
    /** Stops receiving and closes the port. Message thread. */
    bool disconnect();

    void addListener (Listener* listener);
    void addListener (AddressListener* listener, juce::OSCAddress address);
    void removeListener (Listener* listener);
    void removeListener (AddressListener* listener);

    /** Hands one datagram's content to the listeners. Message thread. */
    void deliver (const juce::OSCBundle::Element& content);

private:
    void run() override; // the receive thread
    void deliverToAddressListeners (const juce::OSCMessage& message);
    void deliverToAddressListeners (const juce::OSCBundle& bundle);
    void handleMessage (const juce::Message& message) override;

    std::unique_ptr<juce::DatagramSocket> socket;
    juce::ListenerList<Listener> listeners;
    std::vector<std::pair<juce::OSCAddress, AddressListener*>> addressListeners;

    JUCE_DECLARE_NON_COPYABLE (CheckedOscReceiver)
};
