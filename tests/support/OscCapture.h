#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_osc/juce_osc.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <vector>

namespace testsupport
{
/** A real OSC receiver on 127.0.0.1 that keeps every message it gets, as address, type tags and values
    (int32 and float32 as JUCE prints them, strings as they are). */
class OscCapture : private juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>
{
public:
    struct Received
    {
        juce::String address;
        juce::String typeTags;
        juce::StringArray values;

        bool operator== (const Received& other) const
        {
            return address == other.address && typeTags == other.typeTags && values == other.values;
        }

        friend void PrintTo (const Received& r, std::ostream* os)
        {
            *os << r.address << " ," << r.typeTags << " [" << r.values.joinIntoString (" ") << "]";
        }
    };

    /** Port 0 takes any free port (see getPort). */
    explicit OscCapture (int port = 0)
    {
        if (socket.bindToPort (port, "127.0.0.1"))
        {
            receiver.addListener (this);
            receiver.connectToSocket (socket);
        }
    }

    ~OscCapture() override
    {
        receiver.disconnect();
        receiver.removeListener (this);
    }

    /** The bound port; -1 when the bind failed. */
    int getPort() const { return socket.getBoundPort(); }

    /** Waits (at most timeout) until the messages so far satisfy the condition; returns them. */
    std::vector<Received> waitUntil (const std::function<bool (const std::vector<Received>&)>& condition,
                                     std::chrono::milliseconds timeout = std::chrono::seconds (5))
    {
        std::unique_lock<std::mutex> guard (lock);
        arrived.wait_for (guard, timeout, [&] { return condition (received); });
        return received;
    }

    /** Waits (bounded) until count messages have arrived, and returns what has. */
    std::vector<Received> waitFor (size_t count)
    {
        return waitUntil ([count] (const auto& messages) { return messages.size() >= count; });
    }

private:
    // The receiver's thread.
    void oscMessageReceived (const juce::OSCMessage& message) override
    {
        Received r { message.getAddressPattern().toString(), {}, {} };
        for (const auto& argument : message)
        {
            r.typeTags << juce::String::charToString ((juce::juce_wchar) (uint8_t) argument.getType());
            if (argument.isInt32())
                r.values.add (juce::String (argument.getInt32()));
            else if (argument.isFloat32())
                r.values.add (juce::String (argument.getFloat32()));
            else if (argument.isString())
                r.values.add (argument.getString());
        }

        std::lock_guard<std::mutex> guard (lock);
        received.push_back (std::move (r));
        arrived.notify_all();
    }

    juce::ScopedJuceInitialiser_GUI juce; // the receiver is a message listener
    juce::DatagramSocket socket { false };
    juce::OSCReceiver receiver;
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<Received> received;
};
} // namespace testsupport
