#pragma once

#include <msgpack/object_fwd_decl.hpp>

#include <cstdint>
#include <string>

/** A named deck event with a small value, for the event log and the OSC output. */
struct DeckEvent
{
    std::string Event;
    uint8_t Value = 0; // an integer keeps its low byte

    /** Never fails. Any thread (the receiver's); no lock; allocates the event's name. */
    static DeckEvent fromMsgPack (const msgpack::object& value);
};
