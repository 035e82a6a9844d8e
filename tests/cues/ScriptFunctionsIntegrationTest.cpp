// The network script functions, run by the script engine and received by real peers on 127.0.0.1.
#include "cues/ArtDmxPacket.h"
#include "cues/ScriptEngine.h"

#include "support/ScriptedHostLookup.h"
#include "support/StdoutCapture.h"
#include "support/WaitUntil.h"

#include <juce_events/juce_events.h>
#include <juce_osc/juce_osc.h>

#include <gtest/gtest.h>

#include <mutex>

namespace
{
/** Address, then each argument as type tag and value. */
std::string describe (const juce::OSCMessage& message)
{
    juce::String text = message.getAddressPattern().toString();
    for (const auto& argument : message)
    {
        // The OSC type tag character leads each value, so a float prints as "f:1", an int32 as
        // "i:0" and a string as "s:a"; other types print only their tag and a colon.
        text << " " << juce::String::charToString ((juce::juce_wchar) argument.getType()) << ":";
        if (argument.isFloat32())
            text << argument.getFloat32();
        else if (argument.isInt32())
            text << argument.getInt32();
        else if (argument.isString())
            text << argument.getString();
    }
    return text.toStdString();
}

/** An OSC receiver on a free port of 127.0.0.1 that keeps what arrives. */
class OscPeer : private juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>
{
public:
    OscPeer()
    {
        socket.bindToPort (0, "127.0.0.1");
        receiver.addListener (this);
        receiver.connectToSocket (socket);
    }

    // Disconnecting first stops the receiver thread before a late callback can reach lock and
    // received, which are destroyed ahead of receiver.
    ~OscPeer() override { receiver.disconnect(); }

    int getPort() const { return socket.getBoundPort(); }

    std::vector<std::string> waitFor (size_t count)
    {
        // The wait's result is ignored: after a timeout the caller compares whatever arrived, and
        // the returned copy may hold more than count.
        testsupport::waitUntil ([&] {
            std::lock_guard<std::mutex> guard (lock);
            return received.size() >= count;
        });
        std::lock_guard<std::mutex> guard (lock);
        return received;
    }

private:
    // Receiver thread.
    void oscMessageReceived (const juce::OSCMessage& message) override
    {
        std::lock_guard<std::mutex> guard (lock);
        received.push_back (describe (message));
    }

    juce::DatagramSocket socket;
    juce::OSCReceiver receiver;
    std::mutex lock;
    std::vector<std::string> received;
};
} // namespace

TEST (ScriptFunctionsIntegration, OscMessagesAndTheirTypeTags)
{
    juce::ScopedJuceInitialiser_GUI juce;
    OscPeer target, other;
    ScriptEngine engine;
    engine.setOscTarget ("127.0.0.1", target.getPort());

    // Numbers go as float32, booleans as int32 0 or 1, and strings as strings. Nil, tables and
    // functions are left out and a trailing slash is dropped. Eleven values send nothing and raise
    // no error, since '/ten' still follows.
    engine.runScriptNow ("sendOSC('/x', 1, true, 'a')\n"
                         "sendOSC('/x')\n"
                         "sendOSC('/x', nil, 2)\n"
                         "sendOSC('/eleven', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)\n"
                         "sendOSC('/ten', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10)\n"
                         "sendOSC('/skip/', {}, sendOSC, false, 3.5)\n"
                         "sendOSCDest('127.0.0.1', "
                         + juce::String (other.getPort()) + ", '/dest', 'z', false)\n");

    // These are compared in send order; '/dest' goes only to other, the host and port given to
    // sendOSCDest.
    const std::vector<std::string> expected = {
        "/x f:1 i:1 s:a",
        "/x",
        "/x f:2",
        "/ten f:1 f:2 f:3 f:4 f:5 f:6 f:7 f:8 f:9 f:10",
        "/skip i:0 f:3.5",
    };
    EXPECT_EQ (target.waitFor (expected.size()), expected);
    EXPECT_EQ (other.waitFor (1), std::vector<std::string> { "/dest s:z i:0" });
}

// A host name is looked up with a bound: one that never answers costs a script one bounded wait and a
// Lua error naming it, never the engine's time.
TEST (ScriptFunctionsIntegration, HostNamesAreLookedUpWithABound)
{
    juce::ScopedJuceInitialiser_GUI juce;
    OscPeer target, other;
    // Only 'desk' resolves; lookups of 'never' and 'never again' hang, and other names do not
    // resolve.
    testsupport::ScriptedHostLookup lookup ({ { "desk", "127.0.0.1" } }, { "never", "never again" });
    ScriptEngine engine (lookup.function());
    engine.setOscTarget ("desk", target.getPort());
    const auto otherPort = juce::String (other.getPort()).toStdString();

    struct Case
    {
        std::string script, error;
        std::chrono::milliseconds budget;
    };
    // The cases share one engine and run in order. An error ends its script, so '/not reached' is
    // never sent, and the fourth case's 100 ms budget ends the wait before the 500 ms bound does.
    const Case cases[] = {
        { "sendOSC('/configured') sendOSCDest('desk', " + otherPort + ", '/named')", "",
          ScriptEngine::scriptTimeBudget },
        { "sendOSCDest('never', " + otherPort + ", '/never') sendOSCDest('desk', " + otherPort + ", '/not reached')",
          "sendOSCDest: the host name \"never\" did not resolve within 500 ms", ScriptEngine::scriptTimeBudget },
        { "sendOSCDest('nowhere', " + otherPort + ", '/nowhere')",
          "sendOSCDest: the host name \"nowhere\" does not resolve", ScriptEngine::scriptTimeBudget },
        { "sendOSCDest('never again', " + otherPort + ", '/x')",
          "sendOSCDest: the host name \"never again\" did not resolve before the script's time budget ran out",
          std::chrono::milliseconds (100) },
        { "sendOSCDest('desk', " + otherPort + ", '/after')", "", ScriptEngine::scriptTimeBudget },
    };

    size_t sent = 0;
    for (const auto& c : cases)
    {
        testsupport::StdoutCapture output;
        engine.setScriptLimits (c.budget, size_t { 64 } << 20);
        engine.runScriptNow (c.script);
        if (c.error.empty())
        {
            // Each successful case sends one message to other, so the count to wait for rises by
            // one per such case.
            EXPECT_EQ (other.waitFor (++sent).size(), sent) << c.script;
        }
        else
        {
            // The error is seen only in printed output: the whole message, then the start of a
            // traceback.
            EXPECT_TRUE (output.waitFor ("Lua error: " + c.error + "\nstack traceback:")) << output.getText();
        }
    }
    EXPECT_EQ (other.waitFor (2), (std::vector<std::string> { "/named", "/after" }));
    EXPECT_EQ (target.waitFor (1), std::vector<std::string> { "/configured" });
    // 'desk' served setOscTarget and two sendOSCDest calls with a single lookup, so the engine
    // keeps the answer.
    EXPECT_EQ (lookup.callsOf ("desk"), 1);
}

TEST (ScriptFunctionsIntegration, ArtDmxDatagrams)
{
    juce::DatagramSocket peer;
    ASSERT_TRUE (peer.bindToPort (ArtDmxPacket::port, "127.0.0.1"));
    ScriptEngine engine;
    engine.setArtnetAddress ("127.0.0.1");

    // As the expectations show, the universe keeps its low 16 bits, with SubUni its low byte and
    // Net its high byte, so 259 gives 3 and 1. The slot keeps its low 16 bits and must be below
    // 512, so 65539 reaches slot 3 but 512 sends nothing. The value keeps its low byte, so 256
    // sends 0.
    engine.runScriptNow ("sendArtnet(0, 0, 255)\n"
                         "sendArtnet(259, 5, 7)\n"
                         "sendArtnet(0, 512, 1)\n"
                         "sendArtnet(0, 511, 1)\n"
                         "sendArtnet(1, 2, 256)\n"
                         "sendArtnet(65536 + 2, 65536 + 3, 9)\n");

    struct Expected
    {
        uint8_t subUni, net;
        int slot;
        uint8_t value;
    };
    const Expected expected[] = {
        { 0, 0, 0, 255 }, { 3, 1, 5, 7 }, { 0, 0, 511, 1 }, { 1, 0, 2, 0 }, { 2, 0, 3, 9 },
    };

    for (const auto& e : expected)
    {
        ASSERT_EQ (peer.waitUntilReady (true, 10000), 1) << "slot " << e.slot;
        uint8_t datagram[1024] = {};
        ASSERT_EQ (peer.read (datagram, sizeof (datagram), false), ArtDmxPacket::size);

        // The Art-Net header is the ID string, the OpDmx opcode 0x5000 low byte first, protocol
        // version 14, and, after SubUni and Net, a length of 512 high byte first.
        EXPECT_EQ (std::string ((const char*) datagram, 8), std::string ("Art-Net\0", 8));
        EXPECT_EQ (datagram[8], 0x00);
        EXPECT_EQ (datagram[9], 0x50);
        EXPECT_EQ (datagram[11], 14);
        EXPECT_EQ (datagram[14], e.subUni);
        EXPECT_EQ (datagram[15], e.net);
        EXPECT_EQ (datagram[16], 2);
        EXPECT_EQ (datagram[17], 0);
        // The other slots must be zero, so no value from an earlier call carries over into a later
        // packet.
        for (int slot = 0; slot < ArtDmxPacket::slotCount; ++slot)
            ASSERT_EQ (datagram[18 + slot], slot == e.slot ? e.value : 0) << "slot " << slot;
    }
    EXPECT_EQ (peer.waitUntilReady (true, 0), 0); // the slot above 511 sent nothing
}
