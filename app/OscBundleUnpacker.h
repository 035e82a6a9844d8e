#pragma once

#include <juce_osc/juce_osc.h>

#include <utility>
#include <vector>

/** JUCE hands address listeners only plain messages. This listener opens every bundle (and the
    bundles inside it) and passes each message in it to the address listeners it was given, so a
    message in a bundle is handled exactly like one sent alone. Plain messages are left to JUCE,
    so none is handled twice. Message thread. */
class OscBundleUnpacker : public juce::OSCReceiver::Listener<juce::OSCReceiver::MessageLoopCallback>
{
public:
    using AddressListener = juce::OSCReceiver::ListenerWithOSCAddress<juce::OSCReceiver::MessageLoopCallback>;

    void addAddressListener (AddressListener* listener, juce::OSCAddress address);

    void oscMessageReceived (const juce::OSCMessage&) override {}
    void oscBundleReceived (const juce::OSCBundle& bundle) override;

private:
    void dispatch (const juce::OSCBundle& bundle, int depth);

    std::vector<std::pair<AddressListener*, juce::OSCAddress>> addressListeners;
};
