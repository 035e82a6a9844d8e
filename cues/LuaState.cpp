#include "cues/LuaState.h"

#include "cues/LuaArguments.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace
{
// The hook checks the clock only every this many virtual machine instructions.
constexpr int hookInstructionInterval = 1000;

// Past the cap a script may still take this share of it more, so that its error and traceback can be
// built before the hook ends it; beyond that an allocation fails at once.
constexpr size_t memoryHeadroomDivisor = 8;

// The state whose call runs on this thread, for the hook, and that call's end of budget.
thread_local LuaState* stateInCall = nullptr;
thread_local std::chrono::steady_clock::time_point callDeadlineHere = std::chrono::steady_clock::time_point::max();

std::string errorText (lua_State* L, int index)
{
    size_t length = 0;
    if (const char* text = lua_tolstring (L, index, &length))
        return std::string (text, length);
    return "Unknown exception";
}
} // namespace

LuaState::LuaState()
{
    // Our own allocator keeps the count the memory cap is checked against. A build of LuaJIT that
    // takes no allocator of ours gets its own, and the hook asks the collector for the count.
    state = lua_newstate (allocate, this);
    if (state == nullptr)
    {
        countedHere = false;
        state = luaL_newstate();
    }
    if (state == nullptr)
        throw std::runtime_error ("Lua state could not be created");

    lua_atpanic (state, panic);
    luaJIT_setmode (state, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    lua_sethook (state, countHook, LUA_MASKCOUNT, hookInstructionInterval);

    // The functions live in a table of their own that the globals fall back to; an assignment to
    // one of their names reaches the globals' __newindex, which refuses it. Scripts have no rawset,
    // setmetatable or debug library to get past this.
    lua_newtable (state);
    lua_pushvalue (state, -1);
    fixedFunctions = luaL_ref (state, LUA_REGISTRYINDEX);
    lua_newtable (state);
    lua_pushvalue (state, -2);
    lua_setfield (state, -2, "__index");
    lua_pushvalue (state, -2);
    lua_pushcclosure (state, refuseFunctionReplacement, 1);
    lua_setfield (state, -2, "__newindex");
    lua_pushboolean (state, 0);
    lua_setfield (state, -2, "__metatable");
    lua_setmetatable (state, LUA_GLOBALSINDEX);
    lua_pop (state, 1);
}

LuaState::~LuaState()
{
    lua_close (state);
}

void LuaState::setFunction (const char* globalName, Function function)
{
    functions.push_back (std::make_unique<Function> (std::move (function)));
    lua_rawgeti (state, LUA_REGISTRYINDEX, fixedFunctions);
    lua_pushlightuserdata (state, functions.back().get());
    lua_pushcclosure (state, callFunction, 1);
    lua_setfield (state, -2, globalName);
    lua_pop (state, 1);
}

int LuaState::compile (const std::string& text, const char* chunkName, const char* mode, std::string& error)
{
    if (luaL_loadbufferx (state, text.data(), text.size(), chunkName, mode) != 0)
    {
        error = errorText (state, -1);
        lua_pop (state, 1);
        return noChunk;
    }
    return luaL_ref (state, LUA_REGISTRYINDEX);
}

bool LuaState::call (int chunk, std::string& error)
{
    if (stopRequested)
    {
        error = "script not run: the script engine is shutting down";
        return false;
    }

    const int base = lua_gettop (state);
    lua_pushcfunction (state, addTraceback);
    lua_rawgeti (state, LUA_REGISTRYINDEX, chunk);
    if (! lua_isfunction (state, -1))
    {
        lua_settop (state, base);
        error = "no compiled script";
        return false;
    }

    deadline = std::chrono::steady_clock::now() + timeBudget;
    stateInCall = this;
    callDeadlineHere = deadline;
    const int status = lua_pcall (state, 0, 0, base + 1);
    stateInCall = nullptr;
    callDeadlineHere = std::chrono::steady_clock::time_point::max();

    if (status == LUA_ERRMEM)
        error = describeMemoryStop(); // refused in one step: no traceback could be built
    else if (status != 0)
        error = errorText (state, -1);
    lua_settop (state, base);

    // What a stopped script left behind goes now, so the next script starts under the cap. When its
    // globals still hold more, they go too: otherwise every later script would be stopped at once.
    if (getMemoryInUse() > memoryCap)
        lua_gc (state, LUA_GCCOLLECT, 0);
    if (getMemoryInUse() > memoryCap)
    {
        clearScriptGlobals();
        lua_gc (state, LUA_GCCOLLECT, 0);
        error += "\nThe scripts' global variables were cleared to free the memory.";
    }
    return status == 0;
}

void LuaState::release (int chunk)
{
    luaL_unref (state, LUA_REGISTRYINDEX, chunk);
}

int LuaState::panic (lua_State* L)
{
    // An error outside any protected call: only allocation failures can get here.
    const std::string message = errorText (L, -1);
    std::printf ("Lua panic: %s\n", message.c_str());
    std::fflush (stdout);
    throw std::runtime_error (message);
}

int LuaState::addTraceback (lua_State* L)
{
    const int type = lua_type (L, 1);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
    {
        lua_pushnil (L); // reported as "Unknown exception"
        return 1;
    }
    luaL_traceback (L, L, lua_tostring (L, 1), 1);
    return 1;
}

int LuaState::callFunction (lua_State* L)
{
    auto& function = *static_cast<Function*> (lua_touserdata (L, lua_upvalueindex (1)));
    {
        std::string message;
        try
        {
            function (L);
            return 0;
        }
        catch (const LuaArgumentError& e)
        {
            message = e.what();
        }
        catch (const std::exception& e)
        {
            message = e.what();
            std::fprintf (stderr, "[sol2] An exception occurred: %s\n", message.c_str());
            std::fflush (stderr);
        }
        // Anything else is a Lua error unwinding through us: it goes on untouched.
        lua_pushlstring (L, message.data(), message.size());
    }
    return lua_error (L);
}

int LuaState::refuseFunctionReplacement (lua_State* L)
{
    // Arguments: the globals table, the key, the value; upvalue: the table of functions.
    lua_pushvalue (L, 2);
    lua_rawget (L, lua_upvalueindex (1));
    if (! lua_isnil (L, -1))
        return luaL_error (L, "%s is a script function and cannot be replaced", lua_tostring (L, 2));
    lua_pop (L, 1);
    lua_rawset (L, 1);
    return 0;
}

std::chrono::steady_clock::time_point LuaState::currentCallDeadline() noexcept
{
    return callDeadlineHere;
}

void LuaState::countHook (lua_State* L, lua_Debug* where)
{
    LuaState* self = stateInCall;
    if (self == nullptr)
        return;

    const bool stopping = self->stopRequested;
    const bool overMemory = self->getMemoryInUse() > self->memoryCap;
    if (! stopping && ! overMemory && std::chrono::steady_clock::now() <= self->deadline)
        return;

    if (overMemory && ! stopping)
    {
        // Garbage counts too: only what is still reachable after a full collection stops the script.
        lua_gc (L, LUA_GCCOLLECT, 0);
        if (self->getMemoryInUse() <= self->memoryCap && std::chrono::steady_clock::now() <= self->deadline)
            return;
    }

    // Inside a hook luaL_where names no line, so the position comes from the hook's own record.
    lua_getinfo (L, "Sl", where);
    if (stopping)
        luaL_error (L, "%s:%d: script stopped: the script engine is shutting down", where->short_src, where->currentline);
    if (self->getMemoryInUse() > self->memoryCap)
        luaL_error (L, "%s:%d: script stopped: it used more than %d MiB of memory", where->short_src,
                    where->currentline, static_cast<int> (self->memoryCap >> 20));
    luaL_error (L, "%s:%d: script stopped: it ran longer than %d ms", where->short_src, where->currentline,
                static_cast<int> (self->timeBudget.count()));
}

void LuaState::clearScriptGlobals()
{
    lua_pushvalue (state, LUA_GLOBALSINDEX);
    std::vector<std::string> names;
    lua_pushnil (state);
    while (lua_next (state, -2) != 0)
    {
        // Only string keys can be named here; the functions live elsewhere and stay.
        if (lua_type (state, -2) == LUA_TSTRING)
            names.emplace_back (lua_tostring (state, -2));
        lua_pop (state, 1);
    }
    for (const auto& name : names)
    {
        lua_pushnil (state);
        lua_setfield (state, -2, name.c_str());
    }
    lua_pop (state, 1);
}

size_t LuaState::getMemoryInUse() const noexcept
{
    if (countedHere)
        return memoryInUse;
    return (size_t) lua_gc (state, LUA_GCCOUNT, 0) * 1024 + (size_t) lua_gc (state, LUA_GCCOUNTB, 0);
}

std::string LuaState::describeMemoryStop() const
{
    return "script stopped: it used more than " + std::to_string (memoryCap >> 20) + " MiB of memory";
}

void* LuaState::allocate (void* selfPointer, void* block, size_t oldSize, size_t newSize) noexcept
{
    auto& self = *static_cast<LuaState*> (selfPointer);
    if (block == nullptr)
        oldSize = 0;

    if (newSize == 0)
    {
        std::free (block);
        self.memoryInUse -= oldSize;
        return nullptr;
    }

    const size_t limit = self.memoryCap + self.memoryCap / memoryHeadroomDivisor;
    if (newSize > oldSize && self.memoryInUse - oldSize + newSize > limit)
        return nullptr; // Lua raises its memory error

    void* moved = std::realloc (block, newSize);
    if (moved != nullptr)
        self.memoryInUse = self.memoryInUse - oldSize + newSize;
    return moved;
}
