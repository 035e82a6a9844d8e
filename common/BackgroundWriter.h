#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

/** Runs file writes on a thread of its own, so that the threads that keep the show going never wait
    on the disk. Each write is posted under a name; one posted while an earlier write of that name
    still waits takes its place, since it carries a newer copy of the same data. Writes run one at a
    time, in the order their names were first posted. */
class BackgroundWriter
{
public:
    BackgroundWriter();

    /** Finishes every write posted before it, then stops the thread (unless stopWithin did). */
    ~BackgroundWriter();

    /** Any thread. write runs on the writer's thread; its result is not used. Nothing runs once
        stopWithin has been called. */
    void post (const juce::String& name, std::function<bool()> write);

    /** Any thread but the writer's: returns once every write posted before the call has run. */
    void waitUntilDone();

    /** For quitting: lets the writes posted so far run and waits for them at most the given time.
        True when they all ran; otherwise the thread is left to finish them on its own (a write that
        hangs on the disk then ends with the process, the target file keeping its old content) and
        the writer takes no more. Once only; not on the writer's thread. */
    bool stopWithin (std::chrono::milliseconds limit);

private:
    struct State
    {
        std::mutex lock; // guards the members below
        std::condition_variable changed;
        std::vector<std::pair<juce::String, std::function<bool()>>> waiting;
        bool writing = false;
        bool stopping = false;
        bool finished = false; // the thread has left its loop
    };

    static void run (std::shared_ptr<State> state); // the writer's thread

    // Shared with the thread, which may outlive this object after stopWithin gave up on it.
    std::shared_ptr<State> state;
    std::thread thread; // last: started once the state exists

    JUCE_DECLARE_NON_COPYABLE (BackgroundWriter)
};
