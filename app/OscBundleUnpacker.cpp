/*
 * Opens each received bundle, and the bundles nested in it down to a fixed depth, and hands every
 * message inside to each registered address listener whose address the message's pattern matches.
 */
#include "app/OscBundleUnpacker.h"

namespace
{
// JUCE's reader already bounds nesting by the datagram's size; this keeps recursion shallow anyway.
constexpr int maxBundleDepth = 16;
} // namespace

void OscBundleUnpacker::addAddressListener (AddressListener* listener, juce::OSCAddress address)
{
    addressListeners.emplace_back (listener, address);
}

void OscBundleUnpacker::oscBundleReceived (const juce::OSCBundle& bundle)
{
    dispatch (bundle, 0);
}

void OscBundleUnpacker::dispatch (const juce::OSCBundle& bundle, int depth)
{
    if (depth > maxBundleDepth)
        return;

    for (const auto& element : bundle)
    {
        if (element.isBundle())
        {
            dispatch (element.getBundle(), depth + 1);
            continue;
        }

        const auto& message = element.getMessage();
        // A message reaches a listener once for each matching registration, in the order the
        // registrations were added.
        for (auto& [listener, address] : addressListeners)
            if (message.getAddressPattern().matches (address))
                listener->oscMessageReceived (message);
    }
}
