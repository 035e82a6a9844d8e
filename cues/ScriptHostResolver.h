#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

/** Turns the host names the script functions send to into IPv4 addresses, without letting a script
    wait on the system's resolver for longer than a bound.

    A dotted IPv4 address is taken as it is. A name is looked up on a thread of its own; the caller
    waits for the answer until its deadline, and at most longestWait from the start of the lookup,
    and is told when it did not come in time. The lookup goes on and its answer is kept, so a later
    call gets it at once: an address for addressLifetime (after that it is looked up again in the
    background while the old one is still used), a name that has none for failureLifetime.

    Thread-safe. A lookup that never returns holds only its own thread and its name. */
class ScriptHostResolver
{
public:
    using Clock = std::chrono::steady_clock;

    /** A blocking lookup: the name's IPv4 address in dotted form, or empty when it has none. */
    using Lookup = std::function<std::string (const std::string& hostName)>;

    static constexpr std::chrono::milliseconds longestWait { 500 };
    static constexpr std::chrono::seconds addressLifetime { 60 };
    static constexpr std::chrono::seconds failureLifetime { 5 };
    /** Lookups that have not answered yet; a further name is refused until one does. */
    static constexpr size_t maxLookupsInFlight = 8;
    /** Names remembered; the oldest answered ones are forgotten beyond this. */
    static constexpr size_t maxNames = 256;

    explicit ScriptHostResolver (Lookup lookup);
    ~ScriptHostResolver();

    /** Either an address or, when there is none to send to, why not. */
    struct Result
    {
        std::string address;
        std::string problem;
    };

    /** Waits at most until deadline (and longestWait from the start of the name's lookup). */
    Result resolve (const std::string& host, Clock::time_point deadline);

    /** Starts the lookup of a name that will be needed soon (a configured destination); never waits. */
    void prefetch (const std::string& host);

    /** Any thread: every wait ends now, and every later one at once. */
    void stopWaiting();

    /** Four decimal numbers 0 to 255 joined by dots. */
    static bool isDottedIPv4 (const std::string& text);

private:
    struct Shared;
    std::shared_ptr<Shared> shared;

    ScriptHostResolver (const ScriptHostResolver&) = delete;
    ScriptHostResolver& operator= (const ScriptHostResolver&) = delete;
};
