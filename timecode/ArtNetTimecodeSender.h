#pragma once

#include "timecode/ArtTimeCodePacket.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/** Sends one frame change as an ArtTimeCode datagram. */
class ArtNetTimecodeSender
{
public:
    /** Receiver thread (the only thread that sends through the receiver socket). Nothing unless live and
        the socket exists; a failed send is ignored, the next frame change sends again.
        Takes no lock; the packet is built on the stack. */
    static void send (juce::DatagramSocket* socket, const juce::String& address, bool live, uint8_t hours,
                      uint8_t minutes, uint8_t seconds, uint8_t frames, int type, int port = ArtTimeCodePacket::port);
};
