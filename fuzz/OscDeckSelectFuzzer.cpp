// Any datagram on the OSC input: the program's reader takes it apart, and the "/deck/select" listener
// wired as in the program takes what comes out. Each message exactly at
// "/deck/select" with one int32, alone or in bundles, selects its low byte once; nothing else selects.
#include "deckinput/CheckedOscReceiver.h"
#include "deckinput/MOSCReceiver.h"
#include "deckinput/OscDatagramReader.h"
#include "support/FuzzSupport.h"

#include <cstdlib>
#include <vector>

namespace
{
struct DeckSelectInput
{
    CheckedOscReceiver receiver; // never connected: the fuzzer hands it each datagram's content
    MOSCReceiver listener;
    std::vector<int> selected;

    DeckSelectInput()
    {
        listener.onDeckSelected = [this] (uint8_t deck) { selected.push_back (deck); };
        receiver.addListener (&listener, juce::OSCAddress ("/deck/select"));
    }
};

DeckSelectInput* input = nullptr; // lives for the whole run

void expectedSelections (const juce::OSCBundle::Element& element, std::vector<int>& out)
{
    if (element.isMessage())
    {
        const auto& m = element.getMessage();
        if (m.getAddressPattern().toString() == "/deck/select" && m.size() == 1 && m[0].isInt32())
            out.push_back (m[0].getInt32() & 0xff);
        return;
    }

    for (const auto& inner : element.getBundle())
        expectedSelections (inner, out);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    juce::MessageManager::getInstance(); // this thread is the message thread
    input = new DeckSelectInput();
    // Registered after JUCE's singletons exist, so this runs before their own checks at exit.
    std::atexit ([] {
        delete input;
        juce::MessageManager::deleteInstance();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto content = OscDatagramReader::read (data, size);
    if (! content)
        return 0;

    input->selected.clear();
    input->receiver.deliver (*content);

    std::vector<int> expected;
    expectedSelections (*content, expected);
    FUZZ_EXPECT (input->selected == expected);
    return 0;
}
