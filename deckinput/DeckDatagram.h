#pragma once

#include <cstddef>
#include <cstdint>

/** A datagram from a deck sender: a signed type byte, then a body whose form the type gives.
    MessagePack bodies are parsed with MsgPackParser; waveform pieces with WaveformChunkPacket. */
struct DeckDatagram
{
    enum Type : int8_t
    {
        mixerMessage = 0,        // MessagePack map -> MixerState
        deckStateMessage = 1,    // MessagePack map -> DeckState
        trackInfoMessage = 2,    // MessagePack map -> TrackInfo
        waveformChunkPacket = 3, // fixed layout -> one piece of a waveform file
        deckEventMessage = 4     // MessagePack map -> DeckEvent
    };

    /** Longer datagrams are not processed. */
    static constexpr std::size_t maxSize = 8192;
};
