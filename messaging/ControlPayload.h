#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** A deck command, the "Data" of a "midi" peer message: a MessagePack map of "Deck", "Event" and
    "Value" in that order, each part in its shortest form. Sent unencrypted: the deck sender reads it
    so. */
struct ControlPayload
{
    uint8_t deck = 0; // 1 to 4, or 0 when no deck is chosen
    std::string event; // "play", "stop" or "cue"
    uint16_t value = 0; // 1 for play and stop, 0 for Cue, n for hot cue n

    std::vector<uint8_t> serialize() const;

    /** The whole datagram carrying this command. */
    std::vector<uint8_t> toDatagram() const;
};
