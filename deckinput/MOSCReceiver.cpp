#include "deckinput/MOSCReceiver.h"

void MOSCReceiver::oscMessageReceived (const juce::OSCMessage& message)
{
    // A wildcard pattern can match the listener's address; only the exact address counts.
    if (message.getAddressPattern().toString() != "/deck/select")
        return;

    if (message.size() != 1 || ! message[0].isInt32())
        return;

    if (onDeckSelected)
        onDeckSelected ((uint8_t) (message[0].getInt32() & 0xff));
}
