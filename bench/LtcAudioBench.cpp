// The LTC and metronome audio callback: its cost per block, its allocations, and how closely LTC follows
// the published timecode for decks at and off normal speed.
#include "bench/BenchSupport.h"
#include "timecode/LtcAudioRenderer.h"

#include "tests/support/LtcScenarios.h"
#include "tests/support/LtcShow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

//==============================================================================
// Every allocation of the process goes through these while `counting` is set on the calling thread.
extern "C" void* __libc_malloc (size_t);
// These symbols give direct access to the C library's own allocator, so each replacement below can
// count a call and still hand the real work to the library, with no recursion back into itself.
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace
{
// Thread-local, so only allocations made by the thread that set the flag are counted, never those
// of other threads in the process.
thread_local bool counting = false;
// Atomic because the replacement functions can run on any thread; relaxed ordering is enough for a
// plain tally that is only read after the counting window closes.
std::atomic<long> allocationCount { 0 };

void noteAllocation()
{
    if (counting)
        allocationCount.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

// Defining malloc and its relatives at global scope replaces the library's versions for the whole
// process; hookCountsAllocations checks at start-up that these replacements are actually reached.
extern "C" void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

extern "C" void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" int posix_memalign (void** out, size_t alignment, size_t size)
{
    noteAllocation();
    *out = __libc_memalign (alignment, size);
    return *out != nullptr ? 0 : 12; // ENOMEM
}

// Frees are passed straight through and never counted: the figure is allocations only.
extern "C" void free (void* p)
{
    __libc_free (p);
}

//==============================================================================
namespace
{
using testsupport::LtcShow;
using testsupport::LtcShowConfig;

constexpr double sampleRate = 48000.0;
// One second before the show goes live, plus the minute that is measured.
constexpr double showSeconds = 61.0;
constexpr double settledAfter = 1.5; // live from 1 s

// Time percentiles in microseconds, over warm callbacks only, and the number of allocations summed
// over those same callbacks.
struct CallbackFigures
{
    double p50 = 0.0;
    double p99 = 0.0;
    long allocations = 0;
};

/** Times each callback of a minute's show at 100 messages a second, LTC and clicks on two channels, on a
    device that calls back once every period of blockLength samples. */
CallbackFigures measureCallback (bool rendering, int blockLength)
{
    LtcShowConfig config;
    config.messagesPerSecond = 100.0;
    config.outputChannels = 2;
    LtcShow show (config.onDevice (blockLength, sampleRate));
    show.routing = { { 0, 1 }, { 1, 2 } };

    if (! show.metronome.isReady())
        std::printf ("  (no click files beside the executable: the metronome stays silent)\n");

    std::vector<double> microseconds;
    long allocations = 0;
    int64_t block = 0;
    // The loop runs until the show's sample position reaches 61 × 48000 = 2,928,000 samples. Each
    // pass delivers messages, may queue a beat, times one callback, then decodes the block.
    while (show.getSample() < static_cast<int64_t> (showSeconds * sampleRate))
    {
        show.deliverMessages();
        // A beat about every half second, whatever the period.
        const int64_t beatEvery = std::max<int64_t> (1, 24000 / blockLength);
        // Beats count 1 to 4 in turn: block 0 gives 1, block beatEvery gives 2, and the fifth beat
        // wraps back to 1.
        if (block % beatEvery == 0)
            show.beatQueue.tryEnqueue (static_cast<uint8_t> (1 + block / beatEvery % 4));

        // Only callbacks made once the show is live and past 2 s are kept, so start-up costs stay
        // out of both the times and the allocation count.
        const bool warm = show.isLive() && show.getSample() > static_cast<int64_t> (2.0 * sampleRate);
        // The count is read before counting is switched on, so the difference afterwards covers
        // only this callback.
        const long before = allocationCount.load();
        counting = warm;
        const auto start = std::chrono::steady_clock::now();
        if (rendering)
            show.render (blockLength);
        else
            show.output.clear (0, blockLength); // what a silent callback costs
        const auto end = std::chrono::steady_clock::now();
        // Counting is switched off before decode and push_back, so the bench's own bookkeeping
        // never enters the figure.
        counting = false;

        if (warm)
        {
            microseconds.push_back (std::chrono::duration<double, std::micro> (end - start).count());
            allocations += allocationCount.load() - before;
        }
        // Decoding follows the timed region, so its cost is never part of the callback time.
        show.decode (blockLength);
        ++block;
    }
    // The percentiles are taken over warm callbacks only; the silent and rendered runs use the
    // same loop, so they can be compared.
    return { benchsupport::percentile (microseconds, 0.5), benchsupport::percentile (microseconds, 0.99), allocations };
}

/** One row of a device table: a show on a device calling back once a period, with two periods of latency. */
void printDeviceRow (const char* label, const LtcShowConfig& config, double seconds, double from)
{
    LtcShow show (config);
    show.run (seconds);
    // Label steps and lag are counted only from the time given by `from`, so the start-up period
    // is left out.
    const auto steps = show.steps (from);
    const auto lag = show.deckLag (from);
    // Shows the period and rate, the labels seen, repeats, skips and backward steps, and the worst
    // lag in frames.
    std::printf ("  %-34s %6d %6.0f %6d %7d %7d %5d %6lld", label, config.preparedBlockSize, config.sampleRate,
                 steps.frames, steps.repeats, steps.skipped, steps.backwards, static_cast<long long> (lag.worst));
    if (config.loopJumps > 0)
    {
        // The first two jumps teach the loop; from the third on LTC jumps with the deck.
        const auto first = show.loop (1), learnt = show.loop (DeckMotionTracker::loopPassesLearnt + 1);
        // slowestReturn is multiplied by 1000 to give the milliseconds named in the header.
        std::printf (" %6lld %8.0f %6lld %8.0f", static_cast<long long> (first.mostPastTheEnd), first.slowestReturn * 1000.0,
                     static_cast<long long> (learnt.mostPastTheEnd), learnt.slowestReturn * 1000.0);
    }
    std::printf ("\n");
    // Flushed after each row, so rows appear as each long simulated run finishes rather than all
    // at the end.
    std::fflush (stdout);
}

void printDeviceTables()
{
    const int periods[] = { 64, 256, 1024, 2048, 4096 };
    // Twelve columns; the first two tables fill the last four with empty strings, and only the
    // loop table uses them.
    const char* header = "  %-34s %6s %6s %6s %7s %7s %5s %6s %6s %8s %6s %8s\n";
    std::printf ("\nOn a device at each period (a callback every period, two periods of output latency), 25 fps,\n"
                 "4 ms message jitter, 12 s from the first 2 s on: labels, repeated, skipped, stepped back, and the\n"
                 "worst lag behind the deck in frames (either way)\n");
    std::printf (header, "deck", "period", "rate", "labels", "repeats", "skipped", "back", "worst", "", "", "", "");
    // 3 rates × 5 periods × 3 message rates = 45 rows.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int period : periods)
            for (const double messagesPerSecond : { 10.0, 30.0, 60.0 })
            {
                char label[64];
                std::snprintf (label, sizeof (label), "1.00, %.0f states/s", messagesPerSecond);
                auto config = LtcShowConfig::playing (1.0, messagesPerSecond, 0.004);
                // Each row runs 12 s and is measured from 2 s.
                printDeviceRow (label, config.onDevice (period, rate), 12.0, 2.0);
            }

    std::printf ("\nPitch bends of 8 %% either way at 48 kHz: figures from the end of the bend's first period\n");
    std::printf (header, "bend", "period", "rate", "labels", "repeats", "skipped", "back", "worst", "", "", "", "");
    for (const int period : periods)
        for (const double bendPeriod : { 1.0, 2.0, 4.0 })
            for (const double messagesPerSecond : { 10.0, 30.0, 100.0 })
            {
                char label[64];
                std::snprintf (label, sizeof (label), "+-8 %% over %.0f s, %.0f states/s", bendPeriod, messagesPerSecond);
                auto config = LtcShowConfig::playing (1.0, messagesPerSecond, 0.004);
                config.bendDepth = 0.08;
                config.bendPeriod = bendPeriod;
                // The run lasts one second, then one bend period, then 12 s, and figures start
                // after the first bend period: with a 2 s bend the run lasts 15 s and is measured
                // from 3 s.
                printDeviceRow (label, config.onDevice (period, 48000.0), 1.0 + bendPeriod + 12.0, 1.0 + bendPeriod);
            }

    std::printf ("\nDJ loops at 48 kHz, from 2 s, then playing on: the figures above, the most a label ran past the\n"
                 "loop's end (frames) and the longest from a jump back to a label within a frame of the deck (ms),\n"
                 "over every jump, and over the jumps after the two that teach the loop\n");
    std::printf (header, "loop", "period", "rate", "labels", "repeats", "skipped", "back", "worst", "past", "return",
                 "learnt", "return");
    for (const int period : periods)
        for (const double length : { 0.5, 1.0, 4.0 })
            for (const double messagesPerSecond : { 10.0, 30.0, 100.0 })
            {
                char label[64];
                std::snprintf (label, sizeof (label), "%.1f s loop, %.0f states/s", length, messagesPerSecond);
                auto config = LtcShowConfig::playing (1.0, messagesPerSecond, 0.004);
                config.loopAfter = 2.037; // between two messages of any sender here
                config.loopLength = length;
                // Loops shorter than 2 s jump 8 times; longer ones jump 3 times, which keeps their
                // runs short.
                config.loopJumps = length < 2.0 ? 8 : 3;
                // The run covers 2 s before the loop, one length per jump plus one more, and 1 s
                // of playing on: a 0.5 s loop runs 2 + 0.5 × 9 + 1 = 7.5 s, and a 4 s loop runs 2
                // + 4 × 4 + 1 = 19 s.
                printDeviceRow (label, config.onDevice (period, 48000.0), 2.0 + length * (config.loopJumps + 1) + 1.0, 1.0);
            }
}

/** The hook must see an allocation, or a count of 0 would mean nothing. */
bool hookCountsAllocations()
{
    // Calling through a volatile function pointer stops the compiler from removing or folding the
    // malloc call, so the hook really sees it.
    void* (*volatile allocate) (size_t) = std::malloc;
    const long before = allocationCount.load();
    counting = true;
    void* fromMalloc = allocate (16);
    // operator new must also reach one of the replaced functions, or allocations made with new in
    // the callback would go unseen.
    void* fromNew = ::operator new (16);
    // Counting stops before the frees, though frees are not counted in any case.
    counting = false;
    std::free (fromMalloc);
    ::operator delete (fromNew);
    // Exactly two counts are expected: one from malloc and one from operator new.
    return allocationCount.load() - before == 2;
}
} // namespace

int main()
{
    // Without a working hook, a count of zero in the tables below would prove nothing, so the
    // bench stops and returns 1.
    if (! hookCountsAllocations())
    {
        std::printf ("the allocation hook sees nothing: no figures\n");
        return 1;
    }

    for (const int blockLength : { 512, 4096 })
    {
        // The length of a block in microseconds: 512 / 48000 × 1e6 ≈ 10,667 µs, and 4096 gives ≈
        // 85,333 µs.
        const double blockMicroseconds = blockLength / sampleRate * 1e6;
        std::printf ("LTC audio callback, %d-sample blocks at 48 kHz (%.0f us a block), 25 fps, a minute's show\n",
                     blockLength, blockMicroseconds);
        // The silent run only clears the output, which gives the floor that the rendered run is
        // compared against.
        const auto silent = measureCallback (false, blockLength);
        const auto rendered = measureCallback (true, blockLength);
        std::printf ("  %-28s %9s %9s %12s %14s\n", "", "p50 us", "p99 us", "p99 % block", "allocations");
        // p99 as a share of the block's length; for example, 50 µs in a 10,667 µs block is 0.469%.
        std::printf ("  %-28s %9.2f %9.2f %11.3f%% %14s\n", "baseline (clear the block)", silent.p50, silent.p99,
                     100.0 * silent.p99 / blockMicroseconds, "-");
        std::printf ("  %-28s %9.2f %9.2f %11.3f%% %14ld\n", "LTC + clicks, 2 channels", rendered.p50, rendered.p99,
                     100.0 * rendered.p99 / blockMicroseconds, rendered.allocations);
    }

    printDeviceTables();

    std::printf ("\nA minute's show at 25 fps: labels repeated, skipped and stepped back after the first second and a half;\n"
                 "lag in frames at each LTC frame start, behind the deck (worst either way, mean) and behind the\n"
                 "published timecode (worst)\n");
    std::printf ("  %-6s %-10s %-9s %8s %8s %6s %10s %10s %10s\n", "pitch", "messages/s", "jitter ms", "repeats",
                 "skipped", "back", "deck worst", "deck mean", "pub worst");
    struct Row
    {
        double pitch, messagesPerSecond, jitter;
    };
    std::vector<Row> rows;
    // Each message rate gets 4 ms and 20 ms jitter, and rates of 25 or more also get 60 ms: 7 × 2
    // + 4 = 18 rows at pitch 1.0.
    for (const double messagesPerSecond : { 5.0, 10.0, 15.0, 25.0, 30.0, 60.0, 100.0 })
    {
        rows.push_back ({ 1.0, messagesPerSecond, 0.004 });
        rows.push_back ({ 1.0, messagesPerSecond, 0.020 });
        if (messagesPerSecond >= 25.0)
            rows.push_back ({ 1.0, messagesPerSecond, 0.060 });
    }
    // Six off-speed pitches × 7 message rates at 20 ms jitter add 42 rows, for 60 in all.
    for (const double pitch : { 0.5, 0.6, 0.92, 1.08, 1.5, 2.0 })
        for (const double messagesPerSecond : { 5.0, 10.0, 15.0, 25.0, 30.0, 60.0, 100.0 })
            rows.push_back ({ pitch, messagesPerSecond, 0.020 });
    for (const auto& row : rows)
    {
        // Each row builds a fresh show, so no state carries over from one row to the next.
        LtcShow show (LtcShowConfig::playing (row.pitch, row.messagesPerSecond, row.jitter));
        show.run (showSeconds);
        const auto steps = show.steps (settledAfter);
        const auto deck = show.deckLag (settledAfter);
        std::printf ("  %-6.2f %-10.0f %-9.0f %8d %8d %6d %10lld %10.2f %10lld\n", row.pitch, row.messagesPerSecond,
                     row.jitter * 1000.0, steps.repeats, steps.skipped, steps.backwards,
                     static_cast<long long> (deck.worst), deck.mean,
                     static_cast<long long> (show.lag (settledAfter).worst));
    }

    std::printf ("\nLabels repeated or skipped in a minute at pitch 1.0, 4 ms jitter\n");
    std::printf ("  %-8s %-12s %-26s %10s %10s %10s\n", "fps", "messages/s", "message phase", "repeats", "skipped",
                 "deck worst");
    // 4 frame rates × 3 message rates × 2 phases = 24 rows.
    for (const double fps : { 24.0, 25.0, 29.97, 30.0 })
        for (const double messagesPerSecond : { 10.0, 30.0, 100.0 })
            for (const bool aligned : { false, true })
            {
                LtcShowConfig config;
                config.fps = fps;
                config.messagesPerSecond = messagesPerSecond;
                // On frame edges every position sits on a rounding boundary: the worst case for a sender.
                config.startPosition = aligned ? 10.0 : 10.0123;
                LtcShow show (config);
                show.run (showSeconds);
                const auto steps = show.steps (settledAfter);
                std::printf ("  %-8.2f %-12.0f %-26s %10d %10d %10lld\n", fps, messagesPerSecond,
                             aligned ? "on frame edges" : "between frame edges", steps.repeats, steps.skipped,
                             static_cast<long long> (show.deckLag (settledAfter).worst));
            }

    std::printf ("\nShow situations at 25 fps: labels repeated, skipped and stepped back, the worst lag behind the deck in\n"
                 "frames (either way; settled: once the situation has passed, against the label held while a deck stands),\n"
                 "how far LTC ran past a stop, and the shortest LTC frame in samples (1920 at normal speed)\n");
    std::printf ("  %-38s %7s %7s %5s %6s %8s %8s %6s %9s\n", "situation", "frames", "repeats", "skip", "back",
                 "worst", "settled", "past", "shortest");
    for (const auto& scenario : testsupport::ltcScenarios())
    {
        const auto f = testsupport::measure (scenario);
        char past[16] = "-";
        // A negative maxPastTheStop marks a scenario with no stop to overrun, so its column shows
        // "-".
        if (scenario.maxPastTheStop >= 0)
            std::snprintf (past, sizeof (past), "%lld", static_cast<long long> (f.pastTheStop));
        char settled[16] = "-";
        // A settled lag exists only if the scenario settles before it ends; otherwise the column
        // shows "-".
        if (scenario.settledAfter < scenario.seconds)
            std::snprintf (settled, sizeof (settled), "%lld", static_cast<long long> (f.settledLag));
        std::printf ("  %-38s %7d %7d %5d %6d %8lld %8s %6s %9lld\n", scenario.name.c_str(), f.steps.frames,
                     f.steps.repeats, f.steps.skipped, f.steps.backwards, static_cast<long long> (f.worstLag), settled,
                     past, static_cast<long long> (f.steps.shortestFrame));
    }
    return 0;
}
