#pragma once

#include <msgpack/object_fwd_decl.hpp>

#include <cstdint>
#include <string>

/** The mixer as the deck sender reports it. Field names are the map's keys. */
struct MixerState
{
    double UpfaderA = 0;
    double UpfaderB = 0;
    double Crossfader = 0;
    int32_t Active = 0;
    std::string AppState = "Disconnected"; // the sender's application state; shown on the status line

    /** Never fails. A map without "AppState" gives an empty AppState, not "Disconnected". Any thread
        (the receiver's); no lock; allocates the texts. */
    static MixerState fromMsgPack (const msgpack::object& value);
};
