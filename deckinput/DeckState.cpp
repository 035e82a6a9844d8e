/*
 * Decodes a deck-state map field by field through MsgPackMap, so an absent or non-numeric field
 * stays 0 while the others still decode.
 */
#include "deckinput/DeckState.h"

#include "deckinput/MsgPackMap.h"

DeckState DeckState::fromMsgPack (const msgpack::object& value)
{
    const MsgPackMap map (value);
    DeckState s;
    s.Pitch = map.getNumber<double> ("Pitch");
    s.Position = map.getNumber<double> ("Position");
    s.Position2 = map.getNumber<double> ("Position2");
    s.NormalizedPosition = map.getNumber<double> ("NormalizedPosition");
    s.BPM = map.getNumber<double> ("BPM");
    s.Length = map.getNumber<double> ("Length");
    s.EQLow = map.getNumber<float> ("EQLow");
    s.EQMid = map.getNumber<float> ("EQMid");
    s.EQHigh = map.getNumber<float> ("EQHigh");
    // An integer Deck keeps its low 32 bits; a floating one is truncated, and outside int32 range
    // it reads as 0.
    s.Deck = map.getNumber<int32_t> ("Deck");
    s.Beat = map.getNumber<int32_t> ("Beat");
    return s;
}
