/*
 * Looks up fields of a parsed MessagePack map by a linear scan of its pairs, and supplies the type
 * tests and raw reads that the header's number conversion builds on.
 */
#include "deckinput/MsgPackMap.h"

#include "common/Utf8Text.h"

#include <msgpack.hpp>

#include <cstring>

MsgPackMap::MsgPackMap (const msgpack::object& v) : value (v)
{
}

const msgpack::object* MsgPackMap::find (const char* key) const
{
    if (value.type != msgpack::type::MAP)
        return nullptr;

    const auto keyLength = std::strlen (key);
    const auto& map = value.via.map;

    for (uint32_t i = 0; i < map.size; ++i)
    {
        const auto& k = map.ptr[i].key;

        // Comparing lengths first means memcmp reads exactly keyLength bytes of each side, and a
        // key that merely starts with the wanted text never matches.
        if (k.type == msgpack::type::STR && k.via.str.size == keyLength
            && std::memcmp (k.via.str.ptr, key, keyLength) == 0)
            return &map.ptr[i].val;
    }

    return nullptr;
}

std::string MsgPackMap::getText (const char* key) const
{
    const auto* v = find (key);

    if (v == nullptr || v->type != msgpack::type::STR)
        return {};

    return wellFormedUtf8 (v->via.str.ptr, v->via.str.size);
}

bool MsgPackMap::isPositiveInteger (const msgpack::object& v) { return v.type == msgpack::type::POSITIVE_INTEGER; }
bool MsgPackMap::isNegativeInteger (const msgpack::object& v) { return v.type == msgpack::type::NEGATIVE_INTEGER; }

bool MsgPackMap::isFloating (const msgpack::object& v)
{
    return v.type == msgpack::type::FLOAT32 || v.type == msgpack::type::FLOAT64;
}

uint64_t MsgPackMap::getIntegerBits (const msgpack::object& v)
{
    // A negative integer is stored signed; its two's-complement bits let toNumber cast back, so -1
    // becomes all ones, then 255 as uint8_t or -1 as int32_t.
    return v.type == msgpack::type::NEGATIVE_INTEGER ? static_cast<uint64_t> (v.via.i64) : v.via.u64;
}

double MsgPackMap::getFloating (const msgpack::object& v)
{
    // msgpack-c keeps FLOAT32 values in f64 as well, so this one read serves both floating types.
    return v.via.f64;
}
