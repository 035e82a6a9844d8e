/*
 * Builds a TrackInfo from a MessagePack map, reading its Deck number and its Title, Artist, Album
 * and FilePath text through MsgPackMap.
 */
#include "app/TrackInfo.h"

#include "app/MsgPackMap.h"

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
