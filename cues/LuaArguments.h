#pragma once

#include <juce_core/juce_core.h>

#include <lua.hpp>

#include <cstdint>
#include <stdexcept>

/** A wrong argument to a script function: a Lua error with this text, and nothing on standard error. */
class LuaArgumentError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/** Argument checks of the script functions, made before a function does anything. Each names the
    argument's stack index and the expected and received types, and throws LuaArgumentError. */
namespace LuaArguments
{
/** A Lua number with an integral value that fits an int32. A value of another type, a numeric string
    included, is "not a numeric type"; a fraction, NaN, an infinity or a value beyond int32 is
    "not a numeric type or numeric string". */
int32_t checkInteger (lua_State* L, int index, const char* functionName);

/** A Lua string (a number is not one), as UTF-8; ill-formed bytes become U+FFFD. */
juce::String checkString (lua_State* L, int index, const char* functionName);
} // namespace LuaArguments
