/*
 * Builds a TrackInfo by looking up each field under its own key name in a MsgPackMap view of the
 * value.
 */
#include "deckinput/TrackInfo.h"

#include "deckinput/MsgPackMap.h"

TrackInfo TrackInfo::fromMsgPack (const msgpack::object& value)
{
    const MsgPackMap map (value);
    TrackInfo t;
    t.Deck = map.getNumber<int32_t> ("Deck");
    t.Title = map.getText ("Title");
    t.Artist = map.getText ("Artist");
    t.Album = map.getText ("Album");
    t.FilePath = map.getText ("FilePath");
    return t;
}
