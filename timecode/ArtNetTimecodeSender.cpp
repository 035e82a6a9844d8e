/*
 * Sends each frame change as one stack-built ArtTimeCode datagram through the caller's socket.
 */
#include "timecode/ArtNetTimecodeSender.h"

void ArtNetTimecodeSender::send (juce::DatagramSocket* socket, const juce::String& address, bool live, uint8_t hours,
                                 uint8_t minutes, uint8_t seconds, uint8_t frames, int type, int port)
{
    if (!live || socket == nullptr)
        return;

    const ArtTimeCodePacket packet (hours, minutes, seconds, frames, type);
    // The write's result is ignored, so a failed send just waits for the next frame change.
    socket->write (address, port, packet.getBytes().data(), ArtTimeCodePacket::size);
}
