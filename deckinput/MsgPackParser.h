#pragma once

#include <msgpack.hpp>

#include <cstddef>
#include <string>

/** Parses one MessagePack value from the body of a deck datagram.

    The bytes are first walked without allocating anything, so a declared length or count larger
    than the bytes present, or nesting deeper than maxDepth, is refused before the library builds
    a single object. Bytes after the first complete value are ignored. */
class MsgPackParser
{
public:
    /** Deeper nesting is refused as a format error; deck maps are flat. */
    static constexpr int maxDepth = 32;

    static constexpr const char* endOfBuffer = "end of buffer.";
    static constexpr const char* formatError = "format error.";

    /** Returns the parsed value. On failure the value is nil and error is set to "end of buffer."
        (the bytes end inside a value) or "format error." (a byte that is not MessagePack, or
        nesting that is too deep); error is left untouched on success. Never throws. Any thread (the
        receiver's); no lock; allocates the parsed value. */
    static msgpack::object_handle parse (const void* data, std::size_t size, std::string& error);

    /** The length of the first complete value, or 0 with error set. Any thread; no lock, no allocation. */
    static std::size_t measureFirstValue (const unsigned char* data, std::size_t size, std::string& error);
};
