/*
 * Checks ScriptHostResolver against a scripted lookup whose named hosts answer, hang until
 * released, or fail. Dotted IPv4 text is returned without a lookup. Other names are looked up
 * once, and the answer, the failure or the still-running lookup is kept for later calls. A wait
 * ends at the 500 ms bound, at the caller's budget or on stopWaiting, and further names are
 * refused while maxLookupsInFlight lookups are running.
 */
#include "cues/ScriptHostResolver.h"

#include "support/ScriptedHostLookup.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <future>

namespace
{
using Clock = ScriptHostResolver::Clock;

// The latest time point, so the caller's budget never ends a wait before the resolver's own bound.
Clock::time_point noBudget()
{
    return Clock::time_point::max();
}
} // namespace

TEST (ScriptHostResolver, DottedIPv4AddressesAreTakenAsTheyAre)
{
    // Only text with exactly four dot-separated decimal parts from 0 to 255, and no spaces, empty
    // parts or other characters, counts as dotted.
    const std::pair<const char*, bool> cases[] = {
        { "127.0.0.1", true },   { "255.255.255.255", true }, { "0.0.0.0", true },   { "256.0.0.1", false },
        { "1.2.3", false },      { "1.2.3.4.5", false },      { "1..2.3", false },   { "1.2.3.", false },
        { ".1.2.3", false },     { "1234.1.1.1", false },     { " 1.2.3.4", false }, { "1.2.3.4 ", false },
        { "desk.local", false }, { "", false },               { "::1", false },
    };
    for (const auto& [text, dotted] : cases)
        EXPECT_EQ (ScriptHostResolver::isDottedIPv4 (text), dotted) << text;

    testsupport::ScriptedHostLookup lookup ({}, {});
    ScriptHostResolver resolver (lookup.function());
    EXPECT_EQ (resolver.resolve ("192.168.1.255", noBudget()).address, "192.168.1.255");
    EXPECT_EQ (resolver.resolve ("", noBudget()).problem, "the host name is empty");
    // The address was returned as written, without reaching the lookup.
    EXPECT_EQ (lookup.callsOf ("192.168.1.255"), 0);
}

TEST (ScriptHostResolver, AnswersAreKeptAndAHangingLookupCostsOneWait)
{
    testsupport::ScriptedHostLookup lookup ({ { "desk", "10.0.0.7" } }, { "never" });
    ScriptHostResolver resolver (lookup.function());

    struct Case
    {
        const char* host;
        std::string address, problem;
    };
    const Case cases[] = {
        { "desk", "10.0.0.7", "" },
        { "desk", "10.0.0.7", "" },
        { "nowhere", "", "the host name \"nowhere\" does not resolve" },
        { "nowhere", "", "the host name \"nowhere\" does not resolve" },
        { "never", "", "the host name \"never\" did not resolve within 500 ms" },
        { "never", "", "the host name \"never\" did not resolve within 500 ms" },
    };
    for (const auto& c : cases)
    {
        const auto result = resolver.resolve (c.host, noBudget());
        EXPECT_EQ (result.address, c.address) << c.host;
        EXPECT_EQ (result.problem, c.problem) << c.host;
    }
    // Each name was looked up once: the second call took the kept answer, or the lookup still running.
    for (const char* host : { "desk", "nowhere", "never" })
        EXPECT_EQ (lookup.callsOf (host), 1) << host;

    // A lookup that answers late is kept for the next call.
    lookup.release();
    EXPECT_TRUE (testsupport::waitUntil ([&] {
        // Once released, the hanging lookup fails like any unknown name and the resolver keeps
        // that failure; polling retries until it has landed.
        return resolver.resolve ("never", noBudget()).problem == "the host name \"never\" does not resolve";
    }));
}

TEST (ScriptHostResolver, TheWaitEndsWithTheBudgetTheCapOrTheEngine)
{
    testsupport::ScriptedHostLookup lookup ({}, { "h0", "h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8" });
    ScriptHostResolver resolver (lookup.function());

    // A budget that ends before the bound ends the wait with it.
    EXPECT_EQ (resolver.resolve ("h0", Clock::now()).problem,
               "the host name \"h0\" did not resolve before the script's time budget ran out");

    // While the most lookups run, a further name is refused at once.
    for (int i = 1; i < (int) ScriptHostResolver::maxLookupsInFlight; ++i)
        resolver.resolve ("h" + std::to_string (i), Clock::now());
    // With Clock::now() as the budget, each earlier call returned at once and left h0 to h7
    // running. That puts maxLookupsInFlight lookups in flight, so h8 never reaches the lookup.
    EXPECT_EQ (resolver.resolve ("h8", noBudget()).problem,
               "the host name \"h8\" was not looked up: 8 other host names are still being looked up");
    EXPECT_EQ (lookup.callsOf ("h8"), 0);

    lookup.release();
    ASSERT_TRUE (testsupport::waitUntil ([&] {
        // A budget of now keeps each poll from blocking while the eight lookups finish after
        // release.
        return resolver.resolve ("h8", Clock::now()).problem.find ("still being") == std::string::npos;
    }));

    // stopWaiting ends a wait at once, and every later one.
    testsupport::ScriptedHostLookup hanging ({}, { "late" });
    ScriptHostResolver stopping (hanging.function());
    auto waiting = std::async (std::launch::async, [&] { return stopping.resolve ("late", noBudget()).problem; });
    // Waiting for the lookup call makes sure stopWaiting meets a wait already under way, not one
    // yet to start.
    ASSERT_TRUE (hanging.waitForCall ("late"));
    stopping.stopWaiting();
    EXPECT_EQ (waiting.get(), "the host name \"late\" was not looked up: the script engine is shutting down");
    EXPECT_EQ (stopping.resolve ("other", noBudget()).problem,
               "the host name \"other\" was not looked up: the script engine is shutting down");
}
