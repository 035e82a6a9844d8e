// "/deck/select" sent by a real OSC sender over 127.0.0.1 to a receiver wired like the program's.
#include "deckinput/CheckedOscReceiver.h"
#include "deckinput/MOSCReceiver.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// Both tests bind the receiver to this UDP port and aim their senders at it on 127.0.0.1.
constexpr int port = 9101;

// Wires a receiver and listener the way the program does, so that each decoded deck number is
// appended to selected in arrival order.
struct DeckSelectInput
{
    CheckedOscReceiver receiver;
    MOSCReceiver listener;
    std::vector<int> selected;

    DeckSelectInput()
    {
        // The lambda captures this, so the object must stay where it was built. The uint8_t deck
        // is widened to int as it is stored.
        listener.onDeckSelected = [this] (uint8_t deck) { selected.push_back (deck); };
        // Registers for this one exact address. The cases below check that a wildcard pattern or a
        // neighbouring address produces nothing.
        receiver.addListener (&listener, juce::OSCAddress ("/deck/select"));
    }
};

// A marker after each case: once it arrives, the case's datagram has been handled too.
void expectOnlyTheMarkerAfter (DeckSelectInput& input, juce::OSCSender& sender, const std::vector<int>& expected,
                               const char* name)
{
    // 99 is a value that no case expects, so it can be told apart from whatever the case itself
    // produced.
    ASSERT_TRUE (sender.send ("/deck/select", 99));
    // Pumps messages until the last recorded value is the marker or five seconds pass. A timeout
    // is not an error here; the checks below report it.
    testsupport::pumpMessagesUntil ([&] { return ! input.selected.empty() && input.selected.back() == 99; },
                                    std::chrono::seconds (5));

    // Stops before pop_back when the vector is empty, since pop_back on an empty vector is
    // undefined.
    ASSERT_FALSE (input.selected.empty()) << name << ": nothing arrived";
    // Drops the last value, which is the marker when the wait succeeded, so only the case's own
    // values are compared.
    input.selected.pop_back();
    // For example, "int 259" expects {3}, because 259 is 0x103 and its low byte is 3.
    EXPECT_EQ (input.selected, expected) << name;
}

TEST (OscDeckSelect, OnlyOneInt32UnderTheExactAddressSelectsItsLowByte)
{
    // Sets up JUCE's message manager for the whole test. It is declared first, so it outlives
    // input and sender.
    juce::ScopedJuceInitialiser_GUI gui;
    DeckSelectInput input;
    ASSERT_TRUE (input.receiver.connect (port));

    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));

    // Wraps one message in a bundle. The bundle and nested-bundle cases reuse it.
    auto bundleOf = [] (juce::OSCMessage m)
    {
        juce::OSCBundle b;
        b.addElement (m);
        return b;
    };

    struct Case
    {
        const char* name;
        std::function<bool (juce::OSCSender&)> send;
        std::vector<int> expected;
    };
    // The int cases are accepted and give their low byte. Every other argument shape or address
    // yields nothing. In the nested bundle only the inner exact-address 4 counts.
    const std::vector<Case> cases {
        { "int 3", [] (auto& s) { return s.send ("/deck/select", 3); }, { 3 } },
        { "int 259 gives its low byte", [] (auto& s) { return s.send ("/deck/select", 259); }, { 3 } },
        { "int 0", [] (auto& s) { return s.send ("/deck/select", 0); }, { 0 } },
        { "int 5", [] (auto& s) { return s.send ("/deck/select", 5); }, { 5 } },
        { "float", [] (auto& s) { return s.send ("/deck/select", 3.0f); }, {} },
        { "string", [] (auto& s) { return s.send ("/deck/select", juce::String ("3")); }, {} },
        { "no argument", [] (auto& s) { return s.send (juce::OSCMessage ("/deck/select")); }, {} },
        { "two ints", [] (auto& s) { return s.send ("/deck/select", 3, 4); }, {} },
        { "wildcard address", [] (auto& s) { return s.send ("/deck/*", 3); }, {} },
        { "other address", [] (auto& s) { return s.send ("/deck/selected", 3); }, {} },
        { "in a bundle, once", [&] (auto& s) { return s.send (bundleOf (juce::OSCMessage ("/deck/select", 2))); }, { 2 } },
        { "float in a bundle", [&] (auto& s) { return s.send (bundleOf (juce::OSCMessage ("/deck/select", 2.0f))); }, {} },
        { "nested bundle", [&] (auto& s)
          {
              // The inner bundle's exact-address message is delivered and the outer wildcard
              // message is not, so the case expects only 4.
              juce::OSCBundle outer;
              outer.addElement (bundleOf (juce::OSCMessage ("/deck/select", 4)));
              outer.addElement (juce::OSCMessage ("/deck/*", 1));
              return s.send (outer);
          },
          { 4 } },
    };

    for (const auto& c : cases)
    {
        // Clears values left by the previous case, so a case is judged only by what it produced.
        input.selected.clear();
        // A send that fails stops the test, because the marker check would then mean nothing.
        ASSERT_TRUE (c.send (sender)) << c.name;
        expectOnlyTheMarkerAfter (input, sender, c.expected, c.name);
    }
}

TEST (OscDeckSelect, IllFormedDatagramsAreDroppedAndTheInputGoesOn)
{
    juce::ScopedJuceInitialiser_GUI gui;
    DeckSelectInput input;
    ASSERT_TRUE (input.receiver.connect (port));
    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));
    // Used only to write raw bytes, which bypasses JUCE's encoder so that bytes it would never
    // produce can be sent.
    juce::DatagramSocket raw;

    // Found by fuzzing: the first one crashed JUCE's own OSC reader (a byte that is not ASCII in the
    // address pattern), the second held JUCE's pattern matcher for minutes.
    const std::vector<std::pair<const char*, std::string>> datagrams {
        { "address not ASCII",
          std::string ("/dec/ksKl/c\xafksel/s\x01\0\0ck/sel/c\0\0\0\0,s\0\0" "33\0&\0&\0", 44) },
        { "wildcard storm",
          "/deck/" + std::string (125, '*') + "sel{ct" + std::string (30, '3') + std::string (13, '*')
              + std::string ("\0\0\0\0,i\0\0\0\0\0\x03", 12) },
        { "cut short", std::string ("/deck/select\0\0\0\0,i\0\0\0\0", 20) },
        { "bundle element too long",
          std::string ("#bundle\0\0\0\0\0\0\0\0\x01\0\0\0\x40/x\0\0,\0\0\0", 28) },
    };
    // The datagrams are built with explicit lengths so their embedded NUL bytes are kept. The
    // marker that follows each one proves the receiver still runs, and that the datagram added no
    // value.
    for (const auto& [name, bytes] : datagrams)
    {
        input.selected.clear();
        // write returns the number of bytes sent, so a short or failed write is caught here.
        ASSERT_EQ (raw.write ("127.0.0.1", port, bytes.data(), (int) bytes.size()), (int) bytes.size()) << name;
        // No ill-formed datagram may select a deck, so every case expects an empty list.
        expectOnlyTheMarkerAfter (input, sender, {}, name);
    }
}
} // namespace
