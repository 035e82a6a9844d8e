#pragma once

#include "common/MidiOutputSink.h"

#include <cstdint>

/** Sends one frame change as MIDI timecode through the shared MIDI sink. */
class MidiTimecodeSender
{
public:
    /** Every refresh tick whose count is a multiple of this also carries the full frame. */
    static constexpr int32_t fullFrameTickInterval = 100;

    /** Receiver thread. Nothing unless live; then the eight quarter frames, pieces 0 to 7, and the full
        frame when refreshTickCount is a multiple of fullFrameTickInterval.
        Each message takes the sink's lock; only the full frame (a SysEx message) allocates. */
    static void send (MidiOutputSink& sink, bool live, uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames,
                      int rateCode, int32_t refreshTickCount);
};
