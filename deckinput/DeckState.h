#pragma once

#include <msgpack/object_fwd_decl.hpp>

#include <cstdint>

/** One deck's play state, from a deck-state map. Field names are the map's keys. */
struct DeckState
{
    double Pitch = 0;
    double Position = 0;           // seconds; drives the timecode
    double Position2 = 0;          // the beat-following position
    double NormalizedPosition = 0; // 0 to 1 through the track
    double BPM = 0;
    double Length = 0; // seconds
    float EQLow = 0;
    float EQMid = 0;
    float EQHigh = 0;
    int32_t Deck = 0; // as sent, before the deck shift
    int32_t Beat = 0; // beat in the bar, 1 to 4

    /** Never fails: absent or unusable fields are 0. Any thread (the receiver's); no lock, no allocation. */
    static DeckState fromMsgPack (const msgpack::object& value);
};
