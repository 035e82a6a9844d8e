#pragma once

#include "timecode/NdiSender.h"
#include "timecode/TimecodeLabel.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

/** The NDI thread's work: every 16 ms one frame that stacks the deck views' waveform strips, one
    1280 x 100 band per deck, carrying the current timecode while live. */
namespace NdiFrameLoop
{
constexpr int bandHeight = 100;
constexpr size_t bandBytes = (size_t) NdiSender::lineStride * bandHeight; // one strip: 512000 bytes

/** What the frames are made of. Every function is called on the NDI thread. */
struct Sources
{
    std::function<bool()> fourDecks;         // read once per run
    std::function<bool()> isLive;
    std::function<TimecodeLabel()> timecode;
    std::function<double()> fps;
    /** Copies deck view 1 to 4's strip (bandBytes, in its stored row order) into the band, under that
        view's own strip lock; leaves the band as it is when there is no such view. */
    std::function<void (int deck, uint8_t* band)> copyStrip;
};

/** The frame height for the deck count: 200, or 400 with four decks. */
constexpr int frameHeight (bool fourDecks)
{
    return fourDecks ? 4 * bandHeight : 2 * bandHeight;
}

/** The NDI timecode of a label in 100 ns units: the whole seconds as they are, the frames at the
    running rate (frames x 10^7 / fps, rounded), in 64 bits. No frame part at a rate below 1.
    Any thread (the NDI thread's): plain arithmetic. */
int64_t timecodeOf (const TimecodeLabel& label, double fps);

/** NDI thread: creates the sender if needed (clearing running when that fails), then sends frames
    until running is cleared. */
void run (NdiSender& sender, std::atomic<bool>& running, const Sources& sources);
} // namespace NdiFrameLoop
