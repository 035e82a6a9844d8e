#include "common/BackgroundWriter.h"

#include <algorithm>

BackgroundWriter::BackgroundWriter() : thread ([this] { run(); })
{
}

BackgroundWriter::~BackgroundWriter()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

void BackgroundWriter::post (const juce::String& name, std::function<bool()> write)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto same = std::find_if (waiting.begin(), waiting.end(), [&] (const auto& w) { return w.first == name; });
        if (same != waiting.end())
            same->second = std::move (write);
        else
            waiting.emplace_back (name, std::move (write));
    }
    changed.notify_all();
}

void BackgroundWriter::waitUntilDone()
{
    std::unique_lock<std::mutex> guard (lock);
    changed.wait (guard, [this] { return waiting.empty() && ! writing; });
}

void BackgroundWriter::run()
{
    std::unique_lock<std::mutex> guard (lock);
    for (;;)
    {
        changed.wait (guard, [this] { return stopping || ! waiting.empty(); });
        if (waiting.empty())
            return; // stopping, and every write posted is done

        auto write = std::move (waiting.front().second);
        waiting.erase (waiting.begin());
        writing = true;
        guard.unlock();

        if (write)
            write();

        guard.lock();
        writing = false;
        changed.notify_all();
    }
}
