/*
 * Decodes a deck-event map into its name and value; each field is read on its own, so an absent
 * one stays empty or 0.
 */
#include "deckinput/DeckEvent.h"

#include "deckinput/MsgPackMap.h"

DeckEvent DeckEvent::fromMsgPack (const msgpack::object& value)
{
    const MsgPackMap map (value);
    DeckEvent e;
    e.Event = map.getText ("Event");
    e.Value = map.getNumber<uint8_t> ("Value");
    return e;
}
