// Cost of one timecode update on the receiver thread, without the outputs it feeds.
#include "timecode/TimecodeEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

namespace
{
constexpr int callsPerRun = 1'000'000;
constexpr int runs = 7;

// Each case writes its result here; being volatile, the stores cannot be dropped, so the timed
// work is not optimised away as unused.
volatile uint64_t sink = 0;

/** Best of several runs, in nanoseconds per call. */
double nanosecondsPerCall (const std::function<void (int)>& call)
{
    // Starts far above any real figure so the first run always replaces it; keeping the fastest of
    // the seven runs leaves out runs slowed by scheduling or other load.
    double best = 1e300;
    for (int run = 0; run < runs; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < callsPerRun; ++i)
            call (i);
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        // Whole run time over the call count: 40 ms for 1,000,000 calls gives 40 ns per call.
        best = std::min (best, elapsed.count() / callsPerRun);
    }
    return best;
}

struct Rig
{
    CurrentTimecode current;
    SpscQueue<SMPTETimecode> ltcQueue { 7 };
    // Declared after current and ltcQueue, so both already exist when the engine is constructed
    // with them.
    TimecodeEngine engine { current, ltcQueue };

    /** The audio thread's part, done here so the queue never stays full. */
    void drain()
    {
        SMPTETimecode record;
        // Adding each frame to sink keeps the dequeues from being optimised away.
        while (ltcQueue.tryDequeue (record))
            sink = sink + record.frame;
    }
};
} // namespace

int main()
{
    std::printf ("TimecodeEngine::update, best of %d runs of %d calls, ns per call\n", runs, callsPerRun);

    const double baseline = nanosecondsPerCall ([] (int i) {
        // Times the loop, the std::function call and one floor per call; this is the overhead the
        // cases below also carry. At i = 50: floor (25 × 2.0) = 50.
        sink = sink + static_cast<uint64_t> (std::floor (25.0 * ((0.0 + i * 0.04) + 0.0)));
    });
    std::printf ("  baseline (frame index arithmetic only)       %8.1f\n", baseline);

    struct Case
    {
        const char* name;
        double fps;
        double secondsPerCall;
        bool drain;
    };
    for (const auto& c : { Case { "same frame (most messages)                ", 25.0, 0.0, false },
                           Case { "next frame at 25 fps, one frame queued    ", 25.0, 1.0 / 25.0, true },
                           Case { "next frame at 29.97 drop-frame, queued    ", 29.97, 1.0 / 29.97, true },
                           Case { "two frames on at 30 fps, two queued       ", 30.0, 2.0 / 30.0, true },
                           Case { "jump of 10^6 frames, seven queued         ", 25.0, 1e6 / 25.0, true },
                           Case { "next frame, queue full (audio not taking) ", 25.0, 1.0 / 25.0, false } })
    {
        // A fresh rig per case, so no queued frames or engine state carry over from the previous
        // case.
        Rig rig;
        // Half a frame in, so whole-frame steps land mid-frame, away from boundaries. At 25 fps:
        // 0.02 s, 0.06 s, 0.10 s, which are frames 0, 1, 2.
        double position = 0.5 / c.fps;
        const double ns = nanosecondsPerCall ([&] (int) {
            position += c.secondsPerCall;
            sink = sink + (rig.engine.update (position, 0.0f, 0.0, c.fps) ? 1 : 0);
            // Without draining, the last case's queue fills after its first calls, and every later
            // update meets a full queue.
            if (c.drain)
                rig.drain();
        });
        std::printf ("  %s %8.1f\n", c.name, ns);
    }
    std::printf ("target: under 1000 ns per call\n");
    return 0;
}
