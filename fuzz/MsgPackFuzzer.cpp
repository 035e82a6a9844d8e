// Any datagram body as MessagePack: the parser refuses what it cannot take before the library builds
// anything, agrees with the library on what it takes, and the four deck records decode from whatever
// value comes out.
#include "deckinput/DeckEvent.h"
#include "deckinput/DeckState.h"
#include "deckinput/MixerState.h"
#include "deckinput/MsgPackMap.h"
#include "deckinput/MsgPackParser.h"
#include "deckinput/TrackInfo.h"
#include "support/FuzzSupport.h"

#include <msgpack.hpp>

#include <cstring>

namespace
{
bool sameBytes (const char* a, const char* b, uint32_t size)
{
    return size == 0 || std::memcmp (a, b, size) == 0;
}

// The library's own operator== hands memcmp a null pointer for empty strings.
bool sameObject (const msgpack::object& a, const msgpack::object& b)
{
    if (a.type != b.type)
        return false;

    switch (a.type)
    {
        case msgpack::type::NIL: return true;
        case msgpack::type::BOOLEAN: return a.via.boolean == b.via.boolean;
        case msgpack::type::POSITIVE_INTEGER: return a.via.u64 == b.via.u64;
        case msgpack::type::NEGATIVE_INTEGER: return a.via.i64 == b.via.i64;
        case msgpack::type::FLOAT32:
        case msgpack::type::FLOAT64: return std::memcmp (&a.via.f64, &b.via.f64, sizeof (double)) == 0;
        case msgpack::type::STR:
            return a.via.str.size == b.via.str.size && sameBytes (a.via.str.ptr, b.via.str.ptr, a.via.str.size);
        case msgpack::type::BIN:
            return a.via.bin.size == b.via.bin.size && sameBytes (a.via.bin.ptr, b.via.bin.ptr, a.via.bin.size);
        case msgpack::type::EXT: // the type byte comes first
            return a.via.ext.size == b.via.ext.size && sameBytes (a.via.ext.ptr, b.via.ext.ptr, a.via.ext.size + 1);
        case msgpack::type::ARRAY:
            if (a.via.array.size != b.via.array.size)
                return false;
            for (uint32_t i = 0; i < a.via.array.size; ++i)
                if (! sameObject (a.via.array.ptr[i], b.via.array.ptr[i]))
                    return false;
            return true;
        case msgpack::type::MAP:
            if (a.via.map.size != b.via.map.size)
                return false;
            for (uint32_t i = 0; i < a.via.map.size; ++i)
                if (! sameObject (a.via.map.ptr[i].key, b.via.map.ptr[i].key)
                    || ! sameObject (a.via.map.ptr[i].val, b.via.map.ptr[i].val))
                    return false;
            return true;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::string error;
    const auto parsed = MsgPackParser::parse (data, size, error);

    std::string measureError;
    const auto length = MsgPackParser::measureFirstValue (data, size, measureError);
    FUZZ_EXPECT (error == measureError);

    if (! error.empty())
    {
        FUZZ_EXPECT (error == MsgPackParser::endOfBuffer || error == MsgPackParser::formatError);
        FUZZ_EXPECT (parsed.get().type == msgpack::type::NIL);
        return 0;
    }

    // What was measured is one whole value the library reads the same way, to its last byte.
    FUZZ_EXPECT (length > 0 && length <= size);
    std::size_t offset = 0;
    msgpack::object_handle referee;
    try
    {
        referee = msgpack::unpack (reinterpret_cast<const char*> (data), length, offset);
    }
    catch (const std::exception&)
    {
        fuzzsupport::fail ("the library refuses a value the parser took");
    }
    FUZZ_EXPECT (offset == length);
    FUZZ_EXPECT (sameObject (referee.get(), parsed.get()));

    const auto& value = parsed.get();
    DeckState::fromMsgPack (value);
    TrackInfo::fromMsgPack (value);
    MixerState::fromMsgPack (value);
    DeckEvent::fromMsgPack (value);

    const MsgPackMap map (value);
    map.getNumber<uint8_t> ("Deck");
    map.getNumber<int64_t> ("Position");
    map.getNumber<float> ("BPM");
    map.getText ("Title");
    return 0;
}
