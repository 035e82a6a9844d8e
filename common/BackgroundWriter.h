#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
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

    /** Finishes every write posted before it, then stops the thread. */
    ~BackgroundWriter();

    /** Any thread. write runs on the writer's thread; its result is not used. */
    void post (const juce::String& name, std::function<bool()> write);

    /** Any thread but the writer's: returns once every write posted before the call has run. */
    void waitUntilDone();

private:
    void run(); // the writer's thread

    std::mutex lock; // guards the members below
    std::condition_variable changed;
    std::vector<std::pair<juce::String, std::function<bool()>>> waiting;
    bool writing = false;
    bool stopping = false;

    std::thread thread; // last: started once the members above exist

    JUCE_DECLARE_NON_COPYABLE (BackgroundWriter)
};
