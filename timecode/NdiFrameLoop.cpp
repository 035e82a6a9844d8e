#include "timecode/NdiFrameLoop.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace NdiFrameLoop
{
int64_t timecodeOf (const TimecodeLabel& label, double fps)
{
    const int64_t seconds = (int64_t) label.hours * 3600 + (int64_t) label.minutes * 60 + (int64_t) label.seconds;
    // One frame lasts 10^7 / fps units: 400,000 at 25, 333,667 at 29.97.
    const int64_t frames = std::isfinite (fps) && fps >= 1.0 ? (int64_t) std::llround ((double) label.frames * 1.0e7 / fps) : 0;
    return seconds * 10000000 + frames;
}

void run (NdiSender& sender, std::atomic<bool>& running, const Sources& sources)
{
    // A change of the deck count restarts the thread, so it is read once.
    const bool fourDecks = sources.fourDecks();
    const int height = frameHeight (fourDecks);
    std::vector<uint8_t> frame ((size_t) NdiSender::lineStride * (size_t) height, 0);

    if (! sender.ensureSender())
    {
        running = false;
        return;
    }

    const int decks = fourDecks ? 4 : 2;
    auto next = std::chrono::steady_clock::now();
    while (running.load())
    {
        for (int deck = 1; deck <= decks; ++deck)
            sources.copyStrip (deck, frame.data() + (size_t) (deck - 1) * bandBytes);

        const auto timecode = sources.isLive() ? timecodeOf (sources.timecode(), sources.fps()) : 0;
        sender.sendFrame (frame.data(), height, timecode);

        // At most one frame per 16 ms (62.5 a second); a late frame is followed at once.
        next += std::chrono::milliseconds (16);
        const auto now = std::chrono::steady_clock::now();
        if (next > now)
            std::this_thread::sleep_until (next);
        else
            next = now;
    }
}
} // namespace NdiFrameLoop
