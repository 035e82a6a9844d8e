#pragma once

#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/** Our thin binding over the Lua C API: one sandboxed LuaJIT state.

    No standard library is opened, so a script sees only the functions set with setFunction. Those
    are fixed: a script that assigns to one of their names gets a Lua error, while every other global
    it sets stays for the scripts after it. The JIT
    is off, because LuaJIT calls no hooks in compiled code and the instruction-count hook is what ends
    a script that runs past its time budget or is still running when stopAll is called.

    Not thread-safe: the owner serialises every call except stopAll (its own lock). */
class LuaState
{
public:
    /** A function a script can call. It reads its arguments from the Lua stack (see LuaArguments);
        whatever it throws becomes a Lua error with the exception's text. It returns nothing. */
    using Function = std::function<void (lua_State*)>;

    /** Registry reference of a compiled chunk; noChunk when there is none. */
    static constexpr int noChunk = LUA_NOREF;

    LuaState();
    ~LuaState();

    /** A global the scripts can call and cannot replace or remove. */
    void setFunction (const char* globalName, Function function);

    /** Compiles without running. mode is "t" (text only) or "bt" (also precompiled chunks).
        Returns noChunk, with Lua's message in error, when the text does not compile. */
    int compile (const std::string& text, const char* chunkName, const char* mode, std::string& error);

    /** Calls a chunk with no arguments in protected mode and drops its results. False when it fails,
        with the message followed by a stack traceback in error ("Unknown exception" without text). */
    bool call (int chunk, std::string& error);

    void release (int chunk);

    /** How long one call may run before the hook ends it with a Lua error. */
    void setTimeBudget (std::chrono::milliseconds budget) noexcept { timeBudget = budget; }
    std::chrono::milliseconds getTimeBudget() const noexcept { return timeBudget; }

    /** How much memory the state may hold. A script that takes it past the cap is ended with a Lua
        error at the next hook; a single step that would take it well past is refused there and then.
        When the scripts' globals still hold more than the cap after that, they are cleared. */
    void setMemoryCap (size_t bytes) noexcept { memoryCap = bytes; }
    size_t getMemoryCap() const noexcept { return memoryCap; }

    /** On the thread running a call of any state: when the time budget of that call ends, so that a
        function that waits can stop in time. Far in the future outside a call. */
    static std::chrono::steady_clock::time_point currentCallDeadline() noexcept;

    /** The bytes the state holds now. */
    size_t getMemoryInUse() const noexcept;

    /** Any thread: ends the script running now and refuses every later call. */
    void stopAll() noexcept { stopRequested = true; }

    lua_State* get() const noexcept { return state; }

private:
    static int panic (lua_State*);
    static int addTraceback (lua_State*);
    static int callFunction (lua_State*);
    static int refuseFunctionReplacement (lua_State*);
    static void countHook (lua_State*, lua_Debug*);
    static void* allocate (void* self, void* block, size_t oldSize, size_t newSize) noexcept;
    std::string describeMemoryStop() const;
    void clearScriptGlobals();

    lua_State* state = nullptr;
    int fixedFunctions = LUA_NOREF; // registry reference of the table holding the functions
    std::vector<std::unique_ptr<Function>> functions;
    std::chrono::milliseconds timeBudget { 3000 };
    std::chrono::steady_clock::time_point deadline;
    std::atomic<bool> stopRequested { false };
    // Only touched by the thread that runs the state, under its owner's serialisation.
    size_t memoryCap = size_t { 64 } << 20;
    size_t memoryInUse = 0;
    bool countedHere = true; // by allocate; else the collector's own count

    LuaState (const LuaState&) = delete;
    LuaState& operator= (const LuaState&) = delete;
};
