#pragma once

#include <msgpack/object_fwd_decl.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

/** Read-only access to the fields of a parsed MessagePack map, by string key.

    Keys are compared exactly and only string keys match; when the value is not a map every
    field is absent. Absent fields and values of the wrong type read as 0 or empty text. Any thread (the
    receiver's decodes deck datagrams with it): no lock; only getText allocates. */
class MsgPackMap
{
public:
    explicit MsgPackMap (const msgpack::object& value);

    /** The value stored under key, or nullptr when absent. The first of repeated keys wins. */
    const msgpack::object* find (const char* key) const;

    /** Any MessagePack number converted to T: integers keep their low bits, floating values are
        truncated toward zero and read as 0 when NaN, infinite or outside T's range; integers become
        the nearest floating value. Everything else gives 0. */
    template <typename T>
    T getNumber (const char* key) const
    {
        const auto* v = find (key);
        return v != nullptr ? toNumber<T> (*v) : T {};
    }

    /** A string's bytes, ill-formed UTF-8 replaced by U+FFFD (every text of a deck map ends up in a
        juce::String); anything else gives empty text. */
    std::string getText (const char* key) const;

    template <typename T>
    static T toNumber (const msgpack::object& v);

private:
    static bool isPositiveInteger (const msgpack::object& v);
    static bool isNegativeInteger (const msgpack::object& v);
    static bool isFloating (const msgpack::object& v);
    static uint64_t getIntegerBits (const msgpack::object& v);
    static double getFloating (const msgpack::object& v);

    template <typename T>
    static T floatingToInteger (double d)
    {
        if (! std::isfinite (d))
            return 0;

        const double truncated = std::trunc (d);
        // Both bounds are powers of two (or 0), so they are exact doubles.
        const double lowest = (double) std::numeric_limits<T>::min();
        const double beyondHighest = std::ldexp (1.0, std::numeric_limits<T>::digits);

        if (truncated < lowest || truncated >= beyondHighest)
            return 0;

        return static_cast<T> (truncated);
    }

    const msgpack::object& value;
};

template <typename T>
T MsgPackMap::toNumber (const msgpack::object& v)
{
    static_assert (std::is_arithmetic_v<T> && ! std::is_same_v<T, bool>);

    if (isPositiveInteger (v) || isNegativeInteger (v))
    {
        const auto bits = getIntegerBits (v);

        if constexpr (std::is_floating_point_v<T>)
            return isNegativeInteger (v) ? static_cast<T> (static_cast<int64_t> (bits)) : static_cast<T> (bits);
        else
            return static_cast<T> (static_cast<std::make_unsigned_t<T>> (bits));
    }

    if (isFloating (v))
    {
        if constexpr (std::is_floating_point_v<T>)
            return static_cast<T> (getFloating (v));
        else
            return floatingToInteger<T> (getFloating (v));
    }

    return T {};
}
