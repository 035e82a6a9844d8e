#pragma once

#include <juce_osc/juce_osc.h>

#include <cstdint>
#include <optional>
#include <string>

/** The OSC status output: deck events and, per mixer message, the five status messages. One message per
    packet; a message that cannot be sent is dropped and the rest still go. */
class OscStatusSender
{
public:
    /** The timecode deck's track title (UTF-8) and beat. */
    struct TimecodeDeck
    {
        std::string title;
        int32_t beat = 0;
    };

    /** What one status burst carries. */
    struct Status
    {
        double upfaderA = 0.0;
        double upfaderB = 0.0;
        double crossfader = 0.0;
        uint8_t hours = 0;
        uint8_t minutes = 0;
        uint8_t seconds = 0;
        uint8_t frames = 0;
        int32_t cueCountdown = 0;
        juce::String nextCueName;
        std::optional<TimecodeDeck> timecodeDeck; // none: "/meta" and "/beat" go without arguments
    };

    /** Message thread, never while a send may run (the receiver thread is stopped). */
    bool connect (const juce::String& host, int port);
    void disconnect();

    /** Receiver thread: "/event" s event, i value. Allocates the message; takes no lock. */
    void sendEvent (const std::string& event, uint8_t value);

    /** Receiver thread: "/control", "/tc", "/cue", "/meta", "/beat", in this order.
        Allocates the messages; takes no lock. */
    void sendStatus (const Status& status);

private:
    void send (const juce::OSCMessage& message);

    juce::OSCSender sender;
    bool connected = false; // messages before a successful connect are lost, not sent to nowhere
};
