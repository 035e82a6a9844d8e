// How late a cue's script starts after the position step that passes it, and how often the trigger
// thread wakes while nothing can fire. Linux: the wake-ups are the thread's voluntary context switches.
#include "bench/BenchSupport.h"
#include "common/MidiOutputSink.h"
#include "cues/ScriptEngine.h"
#include "tests/support/ThreadSleeps.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int cueCount = 300;

/** Keeps the time of the last message a script sent. */
class StampingSink : public MidiOutputSink
{
public:
    void sendMessageNow (const juce::MidiMessage&) override { stamp = Clock::now().time_since_epoch().count(); }
    std::atomic<Clock::rep> stamp { 0 };
};

double wakeUpsPerSecond (std::chrono::milliseconds span)
{
    const long before = testsupport::sleepsOfThread ("Cue triggers");
    std::this_thread::sleep_for (span);
    const long after = testsupport::sleepsOfThread ("Cue triggers");
    if (before < 0 || after < 0)
        return -1;
    return (double) (after - before) * 1000.0 / (double) span.count();
}
} // namespace

int main()
{
    benchsupport::ScopedTemporaryHome home ("cue-fire-bench");
    if (! home.isReady())
        return 1;

    StampingSink sink;
    ScriptEngine engine;
    engine.setMidiOutput (&sink);
    engine.beginCompilePass();
    for (int i = 0; i < cueCount; ++i)
        engine.compileCueScript ("sendMidiCC(1, 1, 1)", 1.0 + i, "Track");
    engine.compileCueScript ("sendMidiCC(1, 2, 2)", 5.0, "Other Track");
    engine.endCompilePass();

    std::this_thread::sleep_for (std::chrono::milliseconds (200)); // the thread has started and named itself
    std::printf ("Trigger thread wake-ups per second while nothing fires (2 s each)\n");
    engine.selectTrack ("Track");
    std::printf ("  %-44s %8.1f\n", "scripting off", wakeUpsPerSecond (std::chrono::seconds (2)));
    engine.setEnabled (true);
    engine.selectTrack ("No Such Track");
    std::printf ("  %-44s %8.1f\n", "scripting on, no cue armed", wakeUpsPerSecond (std::chrono::seconds (2)));
    engine.selectTrack ("Track");
    engine.updatePosition (cueCount + 10.0, 0);
    std::this_thread::sleep_for (std::chrono::milliseconds (50)); // the first step fires the first cue
    std::printf ("  %-44s %8.1f\n", "scripting on, cues armed, deck standing",
                 wakeUpsPerSecond (std::chrono::seconds (2)));

    // A fresh engine for the latency, so the first step above leaves no last-fired cue behind.
    StampingSink latencySink;
    ScriptEngine timed;
    timed.setMidiOutput (&latencySink);
    timed.beginCompilePass();
    for (int i = 0; i < cueCount; ++i)
        timed.compileCueScript ("sendMidiCC(1, 1, 1)", 1.0 + i, "Track");
    timed.endCompilePass();
    timed.selectTrack ("Track");
    timed.setEnabled (true);

    // Each cue is passed at a random moment, so a polling thread's phase shows as it would in a show.
    std::mt19937 random (1234);
    std::uniform_int_distribution<int> pauseMicroseconds (0, 10000);
    std::vector<double> latencies;
    for (int i = 0; i < cueCount; ++i)
    {
        const double time = 1.0 + i;
        timed.updatePosition (time - 0.02, 0);
        std::this_thread::sleep_for (std::chrono::microseconds (pauseMicroseconds (random)));

        latencySink.stamp = 0;
        const auto start = Clock::now();
        timed.updatePosition (time, 0);
        while (latencySink.stamp.load() == 0)
        {
            if (Clock::now() - start > std::chrono::seconds (5))
            {
                std::printf ("cue at %g s never fired\n", time);
                return 1;
            }
            std::this_thread::yield();
        }
        const auto fired = Clock::time_point (Clock::duration (latencySink.stamp.load()));
        latencies.push_back (std::chrono::duration<double, std::milli> (fired - start).count());
    }

    std::printf ("From the step that passes a cue to its script's first send, %d cues (ms)\n", cueCount);
    for (const double share : { 0.5, 0.9, 0.99, 1.0 })
        std::printf ("  %-44s %8.3f\n", share == 1.0 ? "max" : ("p" + std::to_string ((int) (share * 100))).c_str(),
                     benchsupport::percentile (latencies, share));
    return 0;
}
