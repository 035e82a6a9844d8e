// "/deck/select" sent by a real OSC sender over 127.0.0.1 to a receiver wired like the program's.
#include "app/MOSCReceiver.h"
#include "app/OscBundleUnpacker.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// Fixed UDP port that the receiver binds and the sender targets; the connect assertions fail if
// another process already holds it.
constexpr int port = 9101;

// Plain messages under exactly "/deck/select" go straight to the listener. Messages inside bundles
// reach the same listener through the unpacker, so both paths feed one `selected` list.
struct DeckSelectInput
{
    juce::OSCReceiver receiver;
    MOSCReceiver listener;
    OscBundleUnpacker unpacker;
    std::vector<int> selected;

    DeckSelectInput()
    {
        // Records each deck value the listener delivers, in order of arrival, so a case can
        // compare the whole sequence and catch duplicates as well as omissions.
        listener.onDeckSelected = [this] (uint8_t deck) { selected.push_back (deck); };
        receiver.addListener (&listener, juce::OSCAddress ("/deck/select"));
        unpacker.addAddressListener (&listener, juce::OSCAddress ("/deck/select"));
        // Added without an address, so the unpacker is offered every incoming packet. It then
        // passes on only the messages it holds for its own registered address.
        receiver.addListener (&unpacker);
    }
};

TEST (OscDeckSelect, OnlyOneInt32UnderTheExactAddressSelectsItsLowByte)
{
    juce::ScopedJuceInitialiser_GUI gui;
    DeckSelectInput input;
    ASSERT_TRUE (input.receiver.connect (port));

    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));

    // Wraps one message in a one-element bundle, so each bundle case differs from its plain
    // counterpart only by the wrapping.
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
              juce::OSCBundle outer;
              outer.addElement (bundleOf (juce::OSCMessage ("/deck/select", 4)));
              outer.addElement (juce::OSCMessage ("/deck/*", 1));
              return s.send (outer);
          },
          { 4 } },
    };

    for (const auto& c : cases)
    {
        // Cleared per case so that values from an earlier case cannot be counted for this one.
        input.selected.clear();
        ASSERT_TRUE (c.send (sender)) << c.name;
        // A marker after each case: once it arrives, the case's datagram has been handled too.
        ASSERT_TRUE (sender.send ("/deck/select", 99));
        // The receiver's listeners run on the JUCE message thread, so the loop must be pumped for
        // anything to arrive. The wait gives up after 5 s.
        testsupport::pumpMessagesUntil ([&] { return ! input.selected.empty() && input.selected.back() == 99; },
                                        std::chrono::seconds (5));

        ASSERT_FALSE (input.selected.empty()) << c.name << ": nothing arrived";
        // Removes the trailing marker 99, so only the case's own values are compared with
        // `expected`.
        input.selected.pop_back();
        EXPECT_EQ (input.selected, c.expected) << c.name;
    }
}
} // namespace
