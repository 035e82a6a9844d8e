// Frames per second of the NDI thread over 10 s, four decks, through the tests' fake runtime (it
// records each frame and checksums its 2 MB, as a real runtime would read it). Build the tests first;
// run: build/bin/bench_NdiFrameBench [path of the fake runtime] [seconds].
#include "timecode/NdiFrameLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

int main (int argc, char** argv)
{
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // By default the runtime is looked up beside the executable's directory, at
    // tests/fake-ndi/libndi.so.5.
    const juce::File runtime = argc > 1 ? juce::File (argv[1])
                                        : exe.getParentDirectory().getSiblingFile ("tests/fake-ndi/libndi.so.5");
    const double seconds = argc > 2 ? std::atof (argv[2]) : 10.0;

    NdiSender sender (runtime);
    // If the runtime cannot be loaded, there is nothing to measure, and the bench exits with 1.
    if (! sender.ensureSender())
    {
        std::printf ("no runtime at %s\n", runtime.getFullPathName().toRawUTF8());
        return 1;
    }

    // One band of bandBytes bytes, each 0x5a, copied out for every deck.
    std::vector<uint8_t> strip (NdiFrameLoop::bandBytes, 0x5a);
    std::mutex stripMutex;
    std::atomic<int> frames { 0 };
    std::vector<double> intervals;
    auto last = std::chrono::steady_clock::now();

    NdiFrameLoop::Sources sources;
    sources.fourDecks = [] { return true; };
    sources.isLive = [] { return true; };
    sources.timecode = [] { return TimecodeLabel { 1, 2, 3, 4 }; };
    sources.fps = [] { return 25.0; };
    sources.copyStrip = [&] (int deck, uint8_t* band)
    {
        // Intervals are timed on deck 1 only, so each one spans from one of that deck's copies to
        // the next.
        if (deck == 1)
        {
            const auto now = std::chrono::steady_clock::now();
            // The first call has no earlier time to measure from, so intervals start at the second
            // call.
            if (frames.fetch_add (1) > 0)
                intervals.push_back (std::chrono::duration<double, std::milli> (now - last).count());
            last = now;
        }
        const std::lock_guard<std::mutex> guard (stripMutex);
        std::copy (strip.begin(), strip.end(), band);
    };

    std::atomic<bool> running { true };
    const auto start = std::chrono::steady_clock::now();
    std::thread thread ([&] { NdiFrameLoop::run (sender, running, sources); });
    // The main thread sleeps for the run's length, then clears running and joins, so the loop ends
    // its current frame before the counts are read.
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    running = false;
    thread.join();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    std::sort (intervals.begin(), intervals.end());
    // Nearest rank on the sorted intervals; with 501 intervals, q = 0.99 picks index 495. An empty
    // list gives 0.
    const auto at = [&intervals] (double q) { return intervals.empty() ? 0.0 : intervals[(size_t) (q * (double) (intervals.size() - 1))]; };
    std::printf ("NDI frames: %d in %.2f s = %.2f frames/s (limit 62.5); interval ms p50 %.2f p99 %.2f max %.2f\n",
                 frames.load(), elapsed.count(), frames.load() / elapsed.count(), at (0.5), at (0.99), at (1.0));
    return 0;
}
