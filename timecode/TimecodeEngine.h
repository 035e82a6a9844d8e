#pragma once

#include "timecode/CurrentTimecode.h"
#include "timecode/MonotonicClock.h"
#include "timecode/SpscQueue.h"

#include <cstdint>

/** Turns the timecode deck's position into the frame index N and its label, publishes the label and
    queues the frames for LTC. Every label follows from N alone, so what is published, what is queued
    and what the other outputs send always agree.

    The LTC queue gets nothing on the first frame change and when the position went backwards; after a
    step forward it gets the labels of the frames from the last index on, as many as it has room for. */
class TimecodeEngine
{
public:
    TimecodeEngine (CurrentTimecode& published, SpscQueue<SMPTETimecode>& ltcQueue) noexcept;

    /** Receiver thread. The time is deckOffset + position + mainOffset seconds at fps frames a second; every
        message publishes the deck's exact time with arrivedAt, when the message arrived (monotonicSeconds,
        taken where it is received), a change of frame also the label.
        Returns true when the frame index changed: the caller then serves the other timecode outputs.
        A time that is not finite or whose frame index leaves the 64-bit range, and a rate that makes no
        timecode (see labelsPerSecond), change nothing; a time below zero counts as frame 0.
        Takes no lock and allocates nothing. */
    bool update (double position, float deckOffset, double mainOffset, double fps,
                 double arrivedAt = monotonicSeconds()) noexcept;

    /** The frame index of the last change; −1 before the first. Receiver thread, like update. */
    int64_t getLastFrameIndex() const noexcept { return lastFrameIndex; }

private:
    void queueFramesAfter (int64_t previousIndex, int64_t frameIndex, int labels, bool dropFrame) noexcept;

    CurrentTimecode& published;
    SpscQueue<SMPTETimecode>& ltcQueue;
    int64_t lastFrameIndex = -1;
};
