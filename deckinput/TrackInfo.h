#pragma once

#include <msgpack/object_fwd_decl.hpp>

#include <cstdint>
#include <string>

/** One deck's track, from a track-info map. Field names are the map's keys; texts are UTF-8. */
struct TrackInfo
{
    int32_t Deck = 0;  // as sent, before the deck shift
    std::string Title; // also names the track for cues, offsets and cached waveforms
    std::string Artist;
    std::string Album;
    std::string FilePath;

    /** Never fails: absent or non-string texts are empty. Any thread (the receiver's); no lock; allocates
        the texts. */
    static TrackInfo fromMsgPack (const msgpack::object& value);
};
