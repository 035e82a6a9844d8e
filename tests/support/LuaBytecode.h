#pragma once

#include <lua.hpp>

#include <string>

namespace testsupport
{
/** The precompiled LuaJIT chunk of a Lua text (its first byte is 27); empty when it does not compile. */
inline std::string compileToBytecode (const std::string& source)
{
    std::string bytecode;
    lua_State* L = luaL_newstate();
    if (luaL_loadbuffer (L, source.data(), source.size(), "chunk") == 0)
        lua_dump (
            L,
            [] (lua_State*, const void* p, size_t size, void* out) {
                static_cast<std::string*> (out)->append (static_cast<const char*> (p), size);
                return 0;
            },
            &bytecode);
    lua_close (L);
    return bytecode;
}
} // namespace testsupport
