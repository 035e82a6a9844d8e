#include "cues/LuaState.h"

#include "cues/LuaArguments.h"

#include <cstdio>
#include <stdexcept>

namespace
{
// The hook checks the clock only every this many virtual machine instructions.
constexpr int hookInstructionInterval = 1000;

// The state whose call runs on this thread, for the hook.
thread_local LuaState* stateInCall = nullptr;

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
    state = luaL_newstate();
    if (state == nullptr)
        throw std::runtime_error ("Lua state could not be created");

    lua_atpanic (state, panic);
    luaJIT_setmode (state, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    lua_sethook (state, countHook, LUA_MASKCOUNT, hookInstructionInterval);
}

LuaState::~LuaState()
{
    lua_close (state);
}

void LuaState::setFunction (const char* globalName, Function function)
{
    functions.push_back (std::make_unique<Function> (std::move (function)));
    lua_pushlightuserdata (state, functions.back().get());
    lua_pushcclosure (state, callFunction, 1);
    lua_setglobal (state, globalName);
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
    const int status = lua_pcall (state, 0, 0, base + 1);
    stateInCall = nullptr;

    if (status != 0)
        error = errorText (state, -1);
    lua_settop (state, base);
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

void LuaState::countHook (lua_State* L, lua_Debug* where)
{
    LuaState* self = stateInCall;
    if (self == nullptr)
        return;

    const bool stopping = self->stopRequested;
    if (! stopping && std::chrono::steady_clock::now() <= self->deadline)
        return;

    // Inside a hook luaL_where names no line, so the position comes from the hook's own record.
    lua_getinfo (L, "Sl", where);
    if (stopping)
        luaL_error (L, "%s:%d: script stopped: the script engine is shutting down", where->short_src, where->currentline);
    luaL_error (L, "%s:%d: script stopped: it ran longer than %d ms", where->short_src, where->currentline,
                static_cast<int> (self->timeBudget.count()));
}
