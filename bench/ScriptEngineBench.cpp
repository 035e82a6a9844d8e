// The trigger check's cost per call with 1,000 active triggers, and what it allocates.
#include "bench/BenchSupport.h"
#include "cues/ScriptEngine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "tests/support/AllocationCounter.h"

using testsupport::allocationCount;

namespace
{
constexpr int triggerCount = 1000;
constexpr int rounds = 7;

struct Figure
{
    double nanosecondsPerCall;
    long allocations;
};

/** Median of several rounds of calls over the positions. */
template <typename Call>
Figure measure (const std::vector<double>& positions, Call&& call)
{
    std::vector<double> perCall;
    long allocated = 0;
    for (int round = 0; round < rounds; ++round)
    {
        const long before = allocationCount.load();
        const auto start = std::chrono::steady_clock::now();
        for (double position : positions)
            call (position);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        allocated += allocationCount.load() - before;
        perCall.push_back (std::chrono::duration<double, std::nano> (elapsed).count() / (double) positions.size());
    }
    return { benchsupport::percentile (std::move (perCall), 0.5), allocated };
}

void print (const char* name, const Figure& figure)
{
    std::printf ("%-52s %9.1f ns/call  %ld allocations\n", name, figure.nanosecondsPerCall, figure.allocations);
}
} // namespace

int main()
{
    ScriptEngine engine;
    engine.beginCompilePass();
    for (int i = 0; i < triggerCount; ++i)
        engine.compileCueScript ("local a = 1", 1.0 + i, "Track");
    engine.endCompilePass();
    engine.selectTrack ("Track");
    engine.setEnabled (true);

    // Playing the whole track at 30 frames a second: every cue fires once on the way.
    std::vector<double> playing;
    for (double position = 0; position < triggerCount + 2; position += 1.0 / 30.0)
        playing.push_back (position);

    // Standing after the last cue: every trigger lies behind the deck and nothing fires.
    const std::vector<double> pastEveryCue (playing.size(), triggerCount + 10.0);

    std::mutex baselineLock;
    volatile double sink = 0;
    const auto baseline = measure (playing, [&] (double position) {
        std::lock_guard<std::mutex> guard (baselineLock);
        sink = position;
    });

    std::printf ("updatePosition with %d active triggers, %zu calls per round, median of %d rounds\n", triggerCount,
                 playing.size(), rounds);
    print ("baseline: lock, store, unlock", baseline);
    print ("playing through the cues (each fires once)", measure (playing, [&] (double p) { engine.updatePosition (p, 0); }));
    print ("standing after the last cue (nothing fires)", measure (pastEveryCue, [&] (double p) { engine.updatePosition (p, 0); }));
    // Every call a first step (previous position exactly 0): the walk starts at the first trigger.
    std::vector<double> firstSteps;
    for (size_t i = 0; i < playing.size(); ++i)
        firstSteps.push_back (i % 2 == 0 ? 0.0 : triggerCount + 10.0);
    print ("alternating 0 and after the last cue", measure (firstSteps, [&] (double p) { engine.updatePosition (p, 0); }));
    engine.setEnabled (false);
    print ("disabled", measure (playing, [&] (double p) { engine.updatePosition (p, 0); }));
    return 0;
}
