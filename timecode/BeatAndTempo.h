#pragma once

#include "timecode/LinkSession.h"
#include "timecode/SpscQueue.h"

#include <cstdint>

/** Receiver thread, for each accepted deck state of the timecode deck: its beat-in-bar to the metronome
    and to Link, its tempo to Link. A deck at Position2 0 has not started: nothing is touched.
    The beat queue is lock-free; Link's calls take its lock. Allocates nothing of its own. */
inline void routeBeatAndTempo (SpscQueue<uint8_t>& beatQueue, LinkSession& link, uint8_t beat, double position2,
                               double bpm)
{
    if (position2 == 0.0)
        return;

    beatQueue.tryEnqueue (beat); // a full queue drops the beat
    link.forceBeat (beat);
    link.setTempo (bpm);
}
