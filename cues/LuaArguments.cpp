/*
 * Checks script function arguments on the Lua stack and turns a wrong one into a LuaArgumentError
 * naming the index, the expected and received types and the function. Both checks test the raw Lua
 * type first, so Lua's string-number coercion is never applied.
 */
#include "cues/LuaArguments.h"

#include "common/Utf8Text.h"

#include <cmath>
#include <limits>

namespace LuaArguments
{
namespace
{
// Throwing rather than raising a Lua error lets the function wrapper turn this text into one.
[[noreturn]] void fail (lua_State* L, int index, const char* expected, const char* reason, const char* functionName)
{
    juce::String text;
    text << "stack index " << index << ", expected " << expected << ", received "
         << lua_typename (L, lua_type (L, index));
    if (reason != nullptr)
        text << ": " << reason;
    text << " (bad argument into '" << functionName << "')";
    throw LuaArgumentError (text.toStdString());
}
} // namespace

int32_t checkInteger (lua_State* L, int index, const char* functionName)
{
    if (lua_type (L, index) != LUA_TNUMBER)
        fail (L, index, "number", "not a numeric type", functionName);

    const double value = lua_tonumber (L, index);
    // The comparisons are false for NaN, so it is refused with the fractions.
    const bool fits = value >= static_cast<double> (std::numeric_limits<int32_t>::min())
                      && value <= static_cast<double> (std::numeric_limits<int32_t>::max());
    if (! fits || std::floor (value) != value)
        fail (L, index, "number", "not a numeric type or numeric string", functionName);

    // The cast is exact: 3.0 gives 3, while 3.5 and 2^31 were refused above.
    return static_cast<int32_t> (value);
}

juce::String checkString (lua_State* L, int index, const char* functionName)
{
    if (lua_type (L, index) != LUA_TSTRING)
        fail (L, index, "string", nullptr, functionName);

    size_t length = 0;
    // Taking the length keeps any zero bytes inside the string instead of stopping at the first.
    const char* text = lua_tolstring (L, index, &length);
    return stringFromUtf8Bytes (text, length);
}
} // namespace LuaArguments
