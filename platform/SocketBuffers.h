#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
/** Asks the system for a receive buffer of this many bytes on the socket, so that a burst of
    datagrams (a waveform file sent in one go) waits for the reader instead of being dropped.
    The system may grant less (Linux caps it at net.core.rmem_max). Returns whether the request
    was accepted. */
bool setReceiveBufferSize (juce::DatagramSocket&, int bytes);
} // namespace platform
