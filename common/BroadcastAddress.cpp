/*
 * Turns an IPv4 address into its broadcast form by replacing the text after the last dot with 255.
 */
#include "common/BroadcastAddress.h"

juce::String toBroadcastAddress (const juce::String& address)
{
    if (address == "127.0.0.1")
        return address;

    const auto lastDot = address.lastIndexOfChar ('.');
    return (lastDot < 0 ? juce::String() : address.substring (0, lastDot + 1)) + "255";
}
