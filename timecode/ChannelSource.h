#pragma once

#include <cstdint>
#include <unordered_map>

/** What one output channel carries, as stored per channel index in the "routing" setting. */
enum class ChannelSource : int
{
    none = 0,
    timecode = 1,
    metronome = 2
};

/** The source routed to an output channel: the entry for the channel index's low 8 bits; a channel
    without an entry, or with a code this program does not know, carries nothing. Never inserts, so it
    is safe on the audio thread. */
inline ChannelSource channelSourceFor (const std::unordered_map<uint8_t, int>& routing, int channel) noexcept
{
    const auto entry = routing.find (static_cast<uint8_t> (channel & 0xff));
    if (entry == routing.end())
        return ChannelSource::none;
    switch (entry->second)
    {
        case static_cast<int> (ChannelSource::timecode):
            return ChannelSource::timecode;
        case static_cast<int> (ChannelSource::metronome):
            return ChannelSource::metronome;
        default:
            return ChannelSource::none;
    }
}
