/*
 * Turns the summed offsets and the deck position into a frame index. The deck's time is published
 * on every accepted call, the label only when the index changes. The labels of the frames stepped
 * over are then queued for LTC. lastFrameIndex is the only state kept between calls.
 */
#include "timecode/TimecodeEngine.h"

#include "timecode/FrameRateTable.h"

#include <cmath>

TimecodeEngine::TimecodeEngine (CurrentTimecode& publishedTimecode, SpscQueue<SMPTETimecode>& queue) noexcept
    : published (publishedTimecode),
      ltcQueue (queue)
{
}

bool TimecodeEngine::update (double position, float deckOffset, double mainOffset, double fps, double arrivedAt) noexcept
{
    const int labels = labelsPerSecond (fps);
    if (labels == 0)
        return false;

    // deckOffset is widened before the sum. For example, deckOffset 0.5, position 10 and
    // mainOffset 0 at fps 25 give 10.5 s, then floor(262.5) = 262.
    const double seconds = (static_cast<double> (deckOffset) + position) + mainOffset;
    const double scaled = std::floor (fps * seconds);
    // 2^63: the first value an int64 cannot hold. NaN fails every comparison and is refused here too.
    constexpr double indexLimit = 9223372036854775808.0;
    if (! (scaled < indexLimit) || ! std::isfinite (scaled))
        return false;

    // A negative time becomes frame 0, and the deck time published with it is 0.0 rather than the
    // negative seconds.
    const int64_t frameIndex = scaled > 0.0 ? static_cast<int64_t> (scaled) : 0;
    published.publishDeckTime (scaled > 0.0 ? seconds : 0.0, arrivedAt);
    // The same frame again has still refreshed the deck time above, but it publishes no label and
    // returns false.
    if (frameIndex == lastFrameIndex)
        return false;

    const bool dropFrame = isDropFrameRate (fps);
    published.publish (TimecodeLabel::fromFrameIndex (frameIndex, labels, dropFrame));

    const int64_t previousIndex = lastFrameIndex;
    // The first change (lastFrameIndex still -1) and a step backwards publish the label but queue
    // nothing for LTC.
    if (previousIndex >= 0 && frameIndex > previousIndex)
        queueFramesAfter (previousIndex, frameIndex, labels, dropFrame);

    lastFrameIndex = frameIndex;
    return true;
}

void TimecodeEngine::queueFramesAfter (int64_t previousIndex, int64_t frameIndex, int labels, bool dropFrame) noexcept
{
    // Never more than the queue can hold, so a jump of any size costs a handful of pushes.
    const auto room = static_cast<int64_t> (ltcQueue.capacity());
    // With capacity 8, a step from 100 to 200 queues only 101 … 108. A full queue stops the loop
    // early, and the frames it did not take are skipped.
    const int64_t last = frameIndex - previousIndex > room ? previousIndex + room : frameIndex;
    for (int64_t index = previousIndex + 1; index <= last; ++index)
        if (! ltcQueue.tryEnqueue (TimecodeLabel::fromFrameIndex (index, labels, dropFrame).toSmpteTimecode()))
            return;
}
