#include "timecode/OscStatusSender.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace
{
/** A real OSC receiver on 127.0.0.1 that keeps every message it gets, as address, type tags and values. */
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

    OscCapture()
    {
        socket.bindToPort (0, "127.0.0.1");
        receiver.addListener (this);
        receiver.connectToSocket (socket);
    }

    ~OscCapture() override
    {
        receiver.disconnect();
        receiver.removeListener (this);
    }

    int getPort() const { return socket.getBoundPort(); }

    /** Waits (bounded) until count messages have arrived, and returns what has. */
    std::vector<Received> waitFor (size_t count)
    {
        std::unique_lock<std::mutex> guard (lock);
        arrived.wait_for (guard, std::chrono::seconds (5), [&] { return received.size() >= count; });
        return received;
    }

private:
    void oscMessageReceived (const juce::OSCMessage& message) override
    {
        Received r{message.getAddressPattern().toString(), {}, {}};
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
    juce::DatagramSocket socket{false};
    juce::OSCReceiver receiver;
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<Received> received;
};

using Received = OscCapture::Received;
} // namespace

TEST (OscStatusSender, StatusBurstIsFiveMessagesInOrderWithTheirTypeTags)
{
    const juce::String title = juce::String::fromUTF8 ("Caf\xc3\xa9 del Mar");

    struct Case
    {
        const char* name;
        std::optional<OscStatusSender::TimecodeDeck> timecodeDeck;
        Received meta, beat;
    };
    const Case cases[] = {
        {"deck 2 is the timecode deck",
         OscStatusSender::TimecodeDeck{title.toStdString(), 3},
         {"/meta", "s", {title}},
         {"/beat", "i", {"3"}}},
        {"no timecode deck", std::nullopt, {"/meta", "", {}}, {"/beat", "", {}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OscCapture capture;
        OscStatusSender sender;
        ASSERT_TRUE (sender.connect ("127.0.0.1", capture.getPort()));

        OscStatusSender::Status status;
        status.upfaderA = 0.75;
        status.upfaderB = 1.0;
        status.crossfader = 0.5;
        status.hours = 0;
        status.minutes = 1;
        status.seconds = 2;
        status.frames = 3;
        status.cueCountdown = 6;
        status.nextCueName = "Drop";
        status.timecodeDeck = c.timecodeDeck;
        sender.sendStatus (status);

        const std::vector<Received> expected{
            {"/control", "fff", {"0.75", "1", "0.5"}},
            {"/tc", "iiii", {"0", "1", "2", "3"}},
            {"/cue", "is", {"6", "Drop"}},
            c.meta,
            c.beat,
        };
        EXPECT_EQ (capture.waitFor (expected.size()), expected);
    }
}

TEST (OscStatusSender, DeckEventCarriesItsNameAndValue)
{
    OscCapture capture;
    OscStatusSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", capture.getPort()));

    sender.sendEvent ("Play", 1);
    sender.sendEvent ("Loop\xc2\xbd", 255);

    const std::vector<Received> expected{
        {"/event", "si", {"Play", "1"}},
        {"/event", "si", {juce::String::fromUTF8 ("Loop\xc2\xbd"), "255"}},
    };
    EXPECT_EQ (capture.waitFor (expected.size()), expected);
}
