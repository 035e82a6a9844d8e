#pragma once

#include "cues/ScriptHostResolver.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace testsupport
{
/** A host name lookup for tests: names answer from a table (an unknown name has no address), and
    the names that hang block until release, like a resolver that never answers. Counts the lookups. */
class ScriptedHostLookup
{
public:
    ScriptedHostLookup (std::map<std::string, std::string> answers, std::set<std::string> hanging)
    {
        state->answers = std::move (answers);
        state->hanging = std::move (hanging);
    }

    /** Lets every hanging lookup return, so no lookup thread outlives the test. */
    ~ScriptedHostLookup() { release(); }

    ScriptHostResolver::Lookup function() const
    {
        return [state = state] (const std::string& host) {
            std::unique_lock<std::mutex> guard (state->lock);
            ++state->calls[host];
            state->changed.notify_all();
            if (state->hanging.count (host) != 0)
                state->changed.wait (guard, [&] { return state->released; });
            const auto found = state->answers.find (host);
            return found != state->answers.end() ? found->second : std::string();
        };
    }

    int callsOf (const std::string& host) const
    {
        std::lock_guard<std::mutex> guard (state->lock);
        return state->calls[host];
    }

    bool waitForCall (const std::string& host) const
    {
        std::unique_lock<std::mutex> guard (state->lock);
        return state->changed.wait_for (guard, std::chrono::seconds (10), [&] { return state->calls[host] > 0; });
    }

    void release()
    {
        std::lock_guard<std::mutex> guard (state->lock);
        state->released = true;
        state->changed.notify_all();
    }

private:
    struct State
    {
        std::mutex lock;
        std::condition_variable changed;
        std::map<std::string, std::string> answers;
        std::set<std::string> hanging;
        std::map<std::string, int> calls;
        bool released = false;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};
} // namespace testsupport
