/*
 * Exercises LuaState, which compiles text or precompiled chunks into numbered handles, calls and
 * releases them, and reports each failure as message text followed by a Lua stack traceback. The
 * run helper drives the compile, call and release cycle that every test uses, and folds both
 * compile and runtime failures into one returned string that is empty on success. The tests cover
 * runtime errors, load modes, C++ exceptions and argument checks inside registered functions, and
 * the time budget, cross-thread stop and memory cap that end a script. Each test then checks that
 * the same state still runs a later chunk, except after stopAll, which refuses it.
 */
#include "cues/LuaArguments.h"
#include "cues/LuaState.h"

#include "support/LuaBytecode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace
{
// Compiles in text-only mode ("t") and releases the handle even when the call fails, so repeated
// runs on one state leave no chunks behind. Returns an empty string on success, the call's error
// text on a runtime failure, or the compiler's text prefixed with "compile: " when compile gives
// noChunk.
std::string run (LuaState& lua, const std::string& script)
{
    std::string error;
    const int chunk = lua.compile (script, "chunk", "t", error);
    if (chunk == LuaState::noChunk)
        return "compile: " + error;
    const bool ok = lua.call (chunk, error);
    lua.release (chunk);
    return ok ? std::string() : error;
}

// Keeps everything before the first newline, or the whole text when there is none, so tests can
// compare the message line apart from any traceback after it.
std::string firstLine (const std::string& text)
{
    return text.substr (0, text.find ('\n'));
}

// Matches the header on a line of its own, which tells an error raised with a stack apart from a
// bare message.
bool hasTraceback (const std::string& error)
{
    return error.find ("\nstack traceback:\n") != std::string::npos;
}
} // namespace

TEST (LuaState, RuntimeErrorsCarryTheMessageAndATraceback)
{
    LuaState lua;
    const auto error = run (lua, "local x = nil\nlocal y = x + 1");
    EXPECT_EQ (firstLine (error), "[string \"chunk\"]:2: attempt to perform arithmetic on local 'x' (a nil value)");
    EXPECT_TRUE (hasTraceback (error)) << error;
    // A clean chunk on the same state right after the failure returns empty, so the failed call
    // left the state usable.
    EXPECT_EQ (run (lua, "local x = 1 + 1"), "");
}

TEST (LuaState, TextModeRefusesPrecompiledChunksThatBinaryModeTakes)
{
    LuaState lua;
    const auto bytecode = testsupport::compileToBytecode ("local a = 1");
    // Precompiled Lua chunks begin with byte 27; checking it makes sure the helper produced a
    // binary chunk and not source text.
    ASSERT_EQ (bytecode[0], 27);

    std::string error;
    // Mode "t" admits text only, so the loader rejects the chunk by its first byte before parsing,
    // and compile returns noChunk with the loader's message.
    EXPECT_EQ (lua.compile (bytecode, "chunk", "t", error), LuaState::noChunk);
    EXPECT_EQ (error, "attempt to load chunk with wrong mode");

    // Mode "bt" admits both kinds, so the same bytes load and run.
    const int binary = lua.compile (bytecode, "chunk", "bt", error);
    EXPECT_NE (binary, LuaState::noChunk) << error;
    EXPECT_TRUE (lua.call (binary, error)) << error;
    lua.release (binary);
}

// A C++ exception inside a function becomes a Lua error with its text, reported on standard error;
// an argument error is a Lua error only.
TEST (LuaState, ExceptionsInFunctionsBecomeLuaErrors)
{
    LuaState lua;
    lua.setFunction ("explode", [] (lua_State*) { throw std::runtime_error ("out of range: 7"); });
    lua.setFunction ("needsNumber", [] (lua_State* L) { LuaArguments::checkInteger (L, 1, "needsNumber"); });

    // Capture starts before the call and is read right after it, so only this run's standard-error
    // output is compared.
    testing::internal::CaptureStderr();
    const auto error = run (lua, "explode()");
    const auto standardError = testing::internal::GetCapturedStderr();
    // The exception text becomes the first line of the Lua error, and the traceback after it shows
    // it was raised as an ordinary Lua error.
    EXPECT_EQ (firstLine (error), "out of range: 7");
    EXPECT_TRUE (hasTraceback (error)) << error;
    EXPECT_EQ (standardError, "[sol2] An exception occurred: out of range: 7\n");

    testing::internal::CaptureStderr();
    const auto argumentError = run (lua, "needsNumber('x')");
    // An argument check that fails writes nothing to standard error, unlike the thrown exception
    // above.
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ (firstLine (argumentError),
               "stack index 1, expected number, received string: not a numeric type (bad argument into 'needsNumber')");

    // The state goes on working after both.
    EXPECT_EQ (run (lua, "local a = 1"), "");
}

TEST (LuaState, ArgumentChecks)
{
    struct Case
    {
        const char* call;
        const char* error; // empty: accepted
    };
    // Each call passes n or s one argument. The expected text leaves out the suffix the loop
    // appends. The integer bounds are the 32-bit signed limits: -2147483648 and 2147483647 pass
    // and one step past either fails. 1e3 passes because it is whole, while 0.5, the infinities,
    // NaN and 2^53 fail as numbers that are not integers in range.
    const Case cases[] = {
        { "n(5)", "" },
        { "n(-2147483648)", "" },
        { "n(2147483647)", "" },
        { "n(1e3)", "" },
        { "n('5')", "stack index 1, expected number, received string: not a numeric type" },
        { "n(true)", "stack index 1, expected number, received boolean: not a numeric type" },
        { "n({})", "stack index 1, expected number, received table: not a numeric type" },
        { "n()", "stack index 1, expected number, received no value: not a numeric type" },
        { "n(nil)", "stack index 1, expected number, received nil: not a numeric type" },
        { "n(0.5)", "stack index 1, expected number, received number: not a numeric type or numeric string" },
        { "n(1/0)", "stack index 1, expected number, received number: not a numeric type or numeric string" },
        { "n(-1/0)", "stack index 1, expected number, received number: not a numeric type or numeric string" },
        { "n(0/0)", "stack index 1, expected number, received number: not a numeric type or numeric string" },
        { "n(2147483648)", "stack index 1, expected number, received number: not a numeric type or numeric string" },
        { "n(-2147483649)", "stack index 1, expected number, received number: not a numeric type or numeric string" },
        { "n(2^53)", "stack index 1, expected number, received number: not a numeric type or numeric string" },
        { "s('x')", "" },
        { "s(5)", "stack index 1, expected string, received number" },
        { "s(nil)", "stack index 1, expected string, received nil" },
    };

    LuaState lua;
    // Both functions report the name "f", so every failure ends in the same suffix whether n or s
    // was called.
    lua.setFunction ("n", [] (lua_State* L) { LuaArguments::checkInteger (L, 1, "f"); });
    lua.setFunction ("s", [] (lua_State* L) { LuaArguments::checkString (L, 1, "f"); });
    for (const auto& c : cases)
    {
        const auto error = firstLine (run (lua, c.call));
        // An empty expected string means the call must succeed; otherwise the suffix naming 'f' is
        // added before comparing.
        EXPECT_EQ (error, *c.error == 0 ? std::string() : std::string (c.error) + " (bad argument into 'f')") << c.call;
    }
}

// Tight loops of the kinds a runaway cue has; compiled code would call no hooks, so the JIT stays off.
TEST (LuaState, ScriptsPastTheTimeBudgetAreEnded)
{
    LuaState lua;
    // Each script below loops forever, so only this 50 ms budget can end it.
    lua.setTimeBudget (std::chrono::milliseconds (50));
    // The three loops are empty, do arithmetic, and call a Lua function; each must be interrupted.
    for (const char* script : { "while true do end", "local i = 0\nwhile true do i = i + 1 end",
                                "local function f(n) return n + 1 end\nlocal i = 0\nwhile true do i = f(i) end" })
    {
        const auto error = run (lua, script);
        // Searched for rather than compared, since the first line also carries the chunk's
        // location prefix.
        EXPECT_NE (firstLine (error).find ("script stopped: it ran longer than 50 ms"), std::string::npos) << error;
        EXPECT_TRUE (hasTraceback (error)) << error;
    }
    EXPECT_EQ (run (lua, "local a = 1"), "");
}

TEST (LuaState, StopAllEndsARunningScriptFromAnotherThread)
{
    LuaState lua;
    // An hour's budget leaves stopAll as the only thing that can end the loop while the test runs.
    lua.setTimeBudget (std::chrono::hours (1));
    std::atomic<bool> started { false };
    // started is set from inside the script, so stopAll below hits a script that is already
    // running, not one still starting.
    lua.setFunction ("started", [&] (lua_State*) { started = true; });

    std::string error;
    std::thread runner ([&] { error = run (lua, "started()\nwhile true do end"); });
    while (! started)
        std::this_thread::yield();
    // Called on the main thread while the runner thread is inside the endless loop.
    lua.stopAll();
    runner.join();

    EXPECT_NE (error.find ("script stopped: the script engine is shutting down"), std::string::npos) << error;
    // After stopAll the state refuses new calls, so run returns a non-empty error.
    EXPECT_NE (run (lua, "local a = 1"), ""); // later calls are refused
}

TEST (LuaState, ScriptsPastTheMemoryCapAreEndedAndTheStateRecovers)
{
    LuaState lua;
    // 8 << 20 bytes is 8 MiB, the figure the error message names.
    lua.setMemoryCap (size_t { 8 } << 20);
    // Baseline taken before any script, compared against after the final collection.
    const size_t atStart = lua.getMemoryInUse();

    const struct
    {
        const char* script;
        bool traceback; // a step that leaps far past the cap is refused at once, with no room for one
    } cases[] = {
        { "local t = {}\nwhile true do t[#t + 1] = #t end", true },
        { "grown = {}\nfor i = 1, 1e9 do grown[i] = { i } end", true }, // kept in a global
        { "local s = 'x'\nfor i = 1, 40 do s = s .. s end", false },
    };
    // The first two scripts grow one allocation at a time and end with a traceback. The third
    // doubles a string 40 times, reaching 2^40 bytes, so one step overshoots the cap and is
    // refused with no traceback.
    for (const auto& c : cases)
    {
        const auto error = run (lua, c.script);
        EXPECT_NE (firstLine (error).find ("script stopped: it used more than 8 MiB of memory"), std::string::npos)
            << error;
        EXPECT_EQ (hasTraceback (error), c.traceback) << error;
        // Only the script that keeps its memory in the global "grown" gets the note that globals
        // were cleared; the check ties the note to that word in the script text.
        EXPECT_EQ (error.find ("global variables were cleared") != std::string::npos,
                   std::string (c.script).find ("grown") != std::string::npos) << error;
        // After each stop, usage must sit within the cap plus an eighth: 8 MiB + 1 MiB = 9 MiB.
        EXPECT_LE (lua.getMemoryInUse(), lua.getMemoryCap() + lua.getMemoryCap() / 8);
    }

    // The global that held the memory is gone, the memory with it, and the next script runs.
    lua_gc (lua.get(), LUA_GCCOLLECT, 0);
    // After a full collection usage must be within half the cap, 4 MiB, of the baseline.
    EXPECT_LT (lua.getMemoryInUse(), atStart + lua.getMemoryCap() / 2); // some buffers stay grown
    EXPECT_EQ (run (lua, "local a = {}\nfor i = 1, 10000 do a[i] = i end"), "");
}
