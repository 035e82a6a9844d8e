#include "common/BackgroundWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace
{
// A write that waits until it is let go, as a write to a slow disk does.
struct Gate
{
    void wait()
    {
        std::unique_lock<std::mutex> guard (lock);
        entered = true;
        changed.notify_all();
        changed.wait (guard, [this] { return open; });
    }
    void waitUntilEntered()
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait (guard, [this] { return entered; });
    }
    void letGo()
    {
        const std::lock_guard<std::mutex> guard (lock);
        open = true;
        changed.notify_all();
    }

    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, open = false;
};
} // namespace

TEST (BackgroundWriter, PostingNeverWaitsForAWriteAndTheNewestCopyOfEachNameIsWritten)
{
    BackgroundWriter writer;
    Gate gate;
    std::mutex resultsLock;
    std::vector<std::string> written;
    const auto record = [&] (std::string what)
    {
        return [&, what] {
            const std::lock_guard<std::mutex> guard (resultsLock);
            written.push_back (what);
            return true;
        };
    };

    const auto caller = std::this_thread::get_id();
    std::thread::id writerThread;
    writer.post ("slow", [&] { writerThread = std::this_thread::get_id(); gate.wait(); return true; });
    gate.waitUntilEntered();

    // While the disk holds the writer up, posts return at once; a newer copy replaces a waiting one.
    const auto start = std::chrono::steady_clock::now();
    writer.post ("cues", record ("cues 1"));
    writer.post ("offsets", record ("offsets 1"));
    writer.post ("cues", record ("cues 2"));
    EXPECT_LT (std::chrono::steady_clock::now() - start, 5s); // not held up by the gate, which never opens by itself

    gate.letGo();
    writer.waitUntilDone();
    EXPECT_NE (writerThread, caller);
    EXPECT_EQ (written, (std::vector<std::string> { "cues 2", "offsets 1" }));
}

TEST (BackgroundWriter, WritesPostedBeforeItGoesAreFinished)
{
    std::atomic<int> done { 0 };
    {
        BackgroundWriter writer;
        for (int i = 0; i < 5; ++i)
            writer.post (juce::String (i), [&] { std::this_thread::sleep_for (1ms); ++done; return true; });
    }
    EXPECT_EQ (done.load(), 5);
}

TEST (BackgroundWriter, AtQuitAWriteHeldUpByTheDiskIsNotWaitedForPastTheLimit)
{
    // Shared with the writes: the thread left on its own may run them after this test has returned.
    auto gate = std::make_shared<Gate>();
    auto done = std::make_shared<std::atomic<int>> (0);
    bool stopped = true;
    {
        BackgroundWriter writer;
        writer.post ("quick", [done] { ++*done; return true; });
        writer.waitUntilDone();
        writer.post ("hung", [gate] { gate->wait(); return true; });
        gate->waitUntilEntered();
        writer.post ("after", [done] { ++*done; return true; });

        stopped = writer.stopWithin (100ms);
        writer.post ("refused", [done] { *done += 100; return true; });
    } // the destructor does not wait either
    EXPECT_FALSE (stopped);
    EXPECT_EQ (done->load(), 1);
    gate->letGo(); // the thread finishes what was posted before the stop, with the state it holds
}

TEST (BackgroundWriter, StopWithinRunsEveryWritePostedBeforeIt)
{
    std::atomic<int> done { 0 };
    BackgroundWriter writer;
    for (int i = 0; i < 3; ++i)
        writer.post ("file " + juce::String (i), [&done] { ++done; return true; });
    EXPECT_TRUE (writer.stopWithin (std::chrono::seconds (30)));
    EXPECT_EQ (done.load(), 3);
}
