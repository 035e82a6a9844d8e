/*
 * Decodes a mixer map into a fresh MixerState; each field is read on its own, so one absent or
 * mistyped field leaves the others intact.
 */
#include "deckinput/MixerState.h"

#include "deckinput/MsgPackMap.h"

MixerState MixerState::fromMsgPack (const msgpack::object& value)
{
    const MsgPackMap map (value);
    MixerState s;
    s.UpfaderA = map.getNumber<double> ("UpfaderA");
    s.UpfaderB = map.getNumber<double> ("UpfaderB");
    s.Crossfader = map.getNumber<double> ("Crossfader");
    s.Active = map.getNumber<int32_t> ("Active");
    s.AppState = map.getText ("AppState");
    return s;
}
