/*
 * Answers host names from a per-name cache and waits a bounded time for the rest. resolve and
 * prefetch find or create a Name through entry under the Shared lock and start lookups through
 * start. Each lookup runs on a detached thread that writes its answer into the same map under that
 * lock and wakes every waiter. The threads keep the Shared alive by shared_ptr, so the resolver
 * may be destroyed while one of them runs.
 */
#include "cues/ScriptHostResolver.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace
{
using Clock = ScriptHostResolver::Clock;

// One cached host name; a failed refresh sets failed but keeps the earlier address.
struct Name
{
    std::string address;   // the last answer with an address
    bool inFlight = false; // a lookup has not answered yet
    bool failed = false;   // the last answer had no address
    Clock::time_point startedAt, answeredAt;
};

std::string quoted (const std::string& host)
{
    return "the host name \"" + host + "\"";
}
} // namespace

// What the lookup threads share with the resolver: it outlives the resolver while a lookup runs.
struct ScriptHostResolver::Shared
{
    explicit Shared (Lookup l) : lookup (std::move (l)) {}

    /** With lock held: starts a lookup of the name; false when none could be started. */
    bool start (const std::string& host, Name& name, const std::shared_ptr<Shared>& self)
    {
        if (lookupsInFlight >= maxLookupsInFlight)
            return false;
        try
        {
            std::thread ([self, host] {
                // Lookup thread: the system's resolver may take any time; nobody joins it.
                auto address = self->lookup (host);
                std::lock_guard<std::mutex> guard (self->lock);
                --self->lookupsInFlight;
                auto& answered = self->names[host];
                answered.inFlight = false;
                answered.answeredAt = Clock::now();
                answered.failed = address.empty();
                if (! address.empty())
                    answered.address = std::move (address);
                self->answers.notify_all();
            }).detach();
        }
        catch (const std::system_error&)
        {
            return false;
        }
        // Counted only once the thread exists. The thread needs the lock the caller holds before
        // it can write its answer, so these three updates always come first.
        ++lookupsInFlight;
        name.inFlight = true;
        name.startedAt = Clock::now();
        return true;
    }

    /** With lock held: the entry of the name, forgetting answered names beyond the cap first. */
    Name& entry (const std::string& host)
    {
        // Runs only when a new name would pass the cap. The answered entry with the earliest
        // answeredAt is forgotten, and in-flight entries are skipped, so a running lookup keeps
        // its entry.
        if (names.size() >= maxNames && names.find (host) == names.end())
        {
            auto oldest = names.end();
            for (auto it = names.begin(); it != names.end(); ++it)
            {
                const bool older = oldest == names.end() || it->second.answeredAt < oldest->second.answeredAt;
                if (! it->second.inFlight && older)
                    oldest = it;
            }
            if (oldest != names.end())
                names.erase (oldest);
        }
        return names[host];
    }

    const Lookup lookup;
    std::mutex lock;
    std::condition_variable answers;
    std::unordered_map<std::string, Name> names;
    size_t lookupsInFlight = 0;
    bool stopping = false;
};

ScriptHostResolver::ScriptHostResolver (Lookup lookup) : shared (std::make_shared<Shared> (std::move (lookup))) {}

ScriptHostResolver::~ScriptHostResolver()
{
    stopWaiting();
}

ScriptHostResolver::Result ScriptHostResolver::resolve (const std::string& host, Clock::time_point deadline)
{
    if (host.empty())
        return { {}, "the host name is empty" };
    if (isDottedIPv4 (host))
        return { host, {} };

    std::unique_lock<std::mutex> guard (shared->lock);
    if (shared->stopping)
        return { {}, quoted (host) + " was not looked up: the script engine is shutting down" };

    const auto now = Clock::now();
    auto& name = shared->entry (host);
    // A cached address is returned at once even when stale; a stale one with no lookup running
    // also starts a background refresh.
    if (! name.address.empty())
    {
        if (now - name.answeredAt > addressLifetime && ! name.inFlight)
            shared->start (host, name, shared); // the old address serves meanwhile
        return { name.address, {} };
    }
    // A failure is answered from the cache for failureLifetime after it came; after that the name
    // is looked up again.
    if (name.failed && ! name.inFlight && now - name.answeredAt < failureLifetime)
        return { {}, quoted (host) + " does not resolve" };
    if (! name.inFlight && ! shared->start (host, name, shared))
        return { {}, quoted (host) + " was not looked up: " + std::to_string (maxLookupsInFlight)
                         + " other host names are still being looked up" };

    // Measured from the lookup's start, not from this call. With a lookup begun 400 ms ago and the
    // deadline 300 ms away, waitEnd is 100 ms from now and budgetFirst is false. With a lookup
    // just started and the same deadline, the deadline comes first.
    const bool budgetFirst = deadline < name.startedAt + longestWait;
    const auto waitEnd = budgetFirst ? deadline : name.startedAt + longestWait;
    // The lock is released while waiting, so another call's entry may forget the answered entry
    // before this wakes. The predicate ends the wait in that case too, and the entry is found
    // again below instead of using name.
    shared->answers.wait_until (guard, waitEnd, [&] {
        const auto found = shared->names.find (host);
        return shared->stopping || found == shared->names.end() || ! found->second.inFlight;
    });

    const auto found = shared->names.find (host);
    if (found != shared->names.end() && ! found->second.address.empty())
        return { found->second.address, {} };
    if (found != shared->names.end() && ! found->second.inFlight && found->second.failed)
        return { {}, quoted (host) + " does not resolve" };
    if (shared->stopping)
        return { {}, quoted (host) + " was not looked up: the script engine is shutting down" };
    if (budgetFirst)
        return { {}, quoted (host) + " did not resolve before the script's time budget ran out" };
    return { {}, quoted (host) + " did not resolve within " + std::to_string (longestWait.count()) + " ms" };
}

void ScriptHostResolver::prefetch (const std::string& host)
{
    if (host.empty() || isDottedIPv4 (host))
        return;

    std::lock_guard<std::mutex> guard (shared->lock);
    auto& name = shared->entry (host);
    const bool fresh = ! name.address.empty() && Clock::now() - name.answeredAt <= addressLifetime;
    if (! shared->stopping && ! name.inFlight && ! fresh)
        shared->start (host, name, shared);
}

void ScriptHostResolver::stopWaiting()
{
    std::lock_guard<std::mutex> guard (shared->lock);
    // Never reset: every later resolve of a name answers that the engine is shutting down at once,
    // and prefetch starts nothing.
    shared->stopping = true;
    shared->answers.notify_all();
}

bool ScriptHostResolver::isDottedIPv4 (const std::string& text)
{
    int parts = 0, digits = 0, value = 0;
    for (const char c : text)
    {
        if (c == '.')
        {
            if (digits == 0 || ++parts > 3)
                return false;
            digits = value = 0;
        }
        else if (c >= '0' && c <= '9' && digits < 3)
        {
            value = value * 10 + (c - '0');
            ++digits;
            if (value > 255)
                return false;
        }
        else
        {
            return false;
        }
    }
    return parts == 3 && digits > 0;
}
