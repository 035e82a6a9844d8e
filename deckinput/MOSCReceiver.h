#pragma once

#include <juce_osc/juce_osc.h>

#include <cstdint>
#include <functional>

/** The OSC input "/deck/select": one int32 chooses the timecode deck (its low byte is passed on).
    Anything else under that address is ignored. Message thread. */
class MOSCReceiver : public juce::OSCReceiver::ListenerWithOSCAddress<juce::OSCReceiver::MessageLoopCallback>
{
public:
    ~MOSCReceiver() override = default;

    std::function<void (uint8_t deck)> onDeckSelected;

    void oscMessageReceived (const juce::OSCMessage& message) override;
};
