/*
 * Sends one frame's timecode as all eight quarter-frame messages, and on every hundredth refresh
 * tick a full-frame SysEx after them.
 */
#include "timecode/MidiTimecodeSender.h"

#include "timecode/MtcFullFrame.h"
#include "timecode/MtcQuarterFrames.h"

void MidiTimecodeSender::send (MidiOutputSink& sink, bool live, uint8_t hours, uint8_t minutes, uint8_t seconds,
                               uint8_t frames, int rateCode, int32_t refreshTickCount)
{
    if (!live)
        return;

    const MtcQuarterFrames quarterFrames (hours, minutes, seconds, frames, rateCode);
    for (int piece = 0; piece < MtcQuarterFrames::numPieces; ++piece)
        sink.sendMessageNow (quarterFrames.getMessage (piece));

    // Counts 0, 100, 200 and so on add the full frame; with % this also holds for negative
    // multiples.
    if (refreshTickCount % fullFrameTickInterval == 0)
        sink.sendMessageNow (MtcFullFrame (hours, minutes, seconds, frames, rateCode).getMessage());
}
