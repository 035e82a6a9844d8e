/*
 * A single worker thread drains a queue of named writes, shared through one mutex and one
 * condition variable. post replaces or appends a write and wakes the thread. run takes the front,
 * releases the lock while the write runs, then wakes every waiter. waitUntilDone waits until the
 * queue is empty and no write runs; stopWithin waits until the thread sets finished.
 */
#include "common/BackgroundWriter.h"

#include <algorithm>

// The thread's lambda holds its own copy of the shared pointer, so the state outlives this object
// when the thread is detached.
BackgroundWriter::BackgroundWriter() : state (std::make_shared<State>()), thread ([s = state] { run (s); })
{
}

BackgroundWriter::~BackgroundWriter()
{
    if (thread.joinable())
        stopWithin (std::chrono::milliseconds::max());
}

void BackgroundWriter::post (const juce::String& name, std::function<bool()> write)
{
    {
        const std::lock_guard<std::mutex> guard (state->lock);
        if (state->stopping)
            return;
        auto& waiting = state->waiting;
        // A name still waiting keeps its place in the queue; only its write is swapped for the
        // newer one.
        const auto same = std::find_if (waiting.begin(), waiting.end(), [&] (const auto& w) { return w.first == name; });
        if (same != waiting.end())
            same->second = std::move (write);
        else
            waiting.emplace_back (name, std::move (write));
    }
    state->changed.notify_all();
}

void BackgroundWriter::waitUntilDone()
{
    std::unique_lock<std::mutex> guard (state->lock);
    state->changed.wait (guard, [this] { return state->waiting.empty() && ! state->writing; });
}

bool BackgroundWriter::stopWithin (std::chrono::milliseconds limit)
{
    if (! thread.joinable())
        return true;

    bool finished = false;
    {
        std::unique_lock<std::mutex> guard (state->lock);
        state->stopping = true;
        state->changed.notify_all();
        const auto done = [this] { return state->finished; };
        if (limit == std::chrono::milliseconds::max())
            state->changed.wait (guard, done);
        else
            state->changed.wait_for (guard, limit, done);
        finished = state->finished;
    }

    if (finished)
        thread.join();
    else
        thread.detach(); // it holds the state it works on
    return finished;
}

void BackgroundWriter::run (std::shared_ptr<State> s)
{
    std::unique_lock<std::mutex> guard (s->lock);
    for (;;)
    {
        s->changed.wait (guard, [&s] { return s->stopping || ! s->waiting.empty(); });
        // An empty queue here means stopping is set, and post adds nothing after that, so no
        // posted write is left behind.
        if (s->waiting.empty())
            break; // stopping, and every write posted is done

        auto write = std::move (s->waiting.front().second);
        s->waiting.erase (s->waiting.begin());
        s->writing = true;
        guard.unlock();

        if (write)
            write();

        guard.lock();
        s->writing = false;
        s->changed.notify_all();
    }

    s->finished = true;
    s->changed.notify_all();
}
