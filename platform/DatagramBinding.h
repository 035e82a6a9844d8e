#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
enum class PortSharing
{
    exclusive, // no other socket may bind the address and port, and this one binds beside none
    shared     // the address reuse a multicast group's listeners need
};

enum class BindResult
{
    bound,
    portInUse,
    addressNotLocal, // the address is not one of this machine's
    failed
};

/** Binds the socket to the address (every interface when empty) and port. JUCE makes every
    datagram socket reusable, which on Linux lets a second socket bind the same port and take the
    first one's datagrams; exclusive binding switches that off first. */
BindResult bindDatagramSocket (juce::DatagramSocket&, const juce::String& address, int port, PortSharing);
} // namespace platform
