/*
 * Wraps a JUCE OSCSender. connect records its result in connected, and every message passes
 * through send, which drops it while not connected. sendStatus emits five messages in a fixed
 * order, and sendEvent emits one.
 */
#include "timecode/OscStatusSender.h"

namespace
{
juce::String fromUtf8 (const std::string& text)
{
    // Passing the byte count decodes exactly the string's bytes as UTF-8.
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}
} // namespace

bool OscStatusSender::connect (const juce::String& host, int port)
{
    connected = sender.connect (host, port);
    return connected;
}

void OscStatusSender::disconnect()
{
    // Cleared first, so no message is handed to the sender once disconnect has begun.
    connected = false;
    sender.disconnect();
}

void OscStatusSender::sendEvent (const std::string& event, uint8_t value)
{
    send (juce::OSCMessage ("/event", fromUtf8 (event), static_cast<juce::int32> (value)));
}

void OscStatusSender::sendStatus (const Status& status)
{
    // The double fader values are narrowed to OSC 32-bit floats.
    send (juce::OSCMessage ("/control", static_cast<float> (status.upfaderA), static_cast<float> (status.upfaderB),
                            static_cast<float> (status.crossfader)));
    // The 8-bit label fields are widened to OSC int32 arguments.
    send (juce::OSCMessage ("/tc", static_cast<juce::int32> (status.hours), static_cast<juce::int32> (status.minutes),
                            static_cast<juce::int32> (status.seconds), static_cast<juce::int32> (status.frames)));
    send (juce::OSCMessage ("/cue", static_cast<juce::int32> (status.cueCountdown), status.nextCueName));

    if (status.timecodeDeck.has_value())
    {
        send (juce::OSCMessage ("/meta", fromUtf8 (status.timecodeDeck->title)));
        send (juce::OSCMessage ("/beat", static_cast<juce::int32> (status.timecodeDeck->beat)));
    }
    else
    {
        // Without a timecode deck the two addresses still go, with no arguments, so the message
        // order stays the same.
        send (juce::OSCMessage ("/meta"));
        send (juce::OSCMessage ("/beat"));
    }
}

void OscStatusSender::send (const juce::OSCMessage& message)
{
    // The send's result is ignored: a message that fails is dropped and the following ones are
    // still sent.
    if (connected)
        sender.send (message);
}
