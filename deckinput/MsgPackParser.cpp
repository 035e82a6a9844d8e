#include "deckinput/MsgPackParser.h"

#include <cstdint>

namespace
{
uint64_t readBigEndian (const unsigned char* p, std::size_t numBytes)
{
    uint64_t value = 0;
    for (std::size_t i = 0; i < numBytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

// What one type byte announces: bytes that follow it before any payload, how the payload length
// or element count is read from those bytes, and what kind of value it is.
struct Header
{
    enum Kind
    {
        scalar,    // everything is in the header
        bytes,     // str, bin, ext: a payload of the given length follows
        array,     // count elements follow
        map,       // count key-value pairs follow
        invalid
    };

    Kind kind = scalar;
    std::size_t headerBytes = 0;  // after the type byte
    std::size_t lengthBytes = 0;  // leading part of the header holding a length or count
    uint64_t fixedLength = 0;     // payload length or count given by the type byte or the type itself
};

Header describe (unsigned char b)
{
    if (b <= 0x7f || b >= 0xe0)
        return { Header::scalar, 0, 0, 0 };
    if (b <= 0x8f)
        return { Header::map, 0, 0, uint64_t (b & 0x0f) };
    if (b <= 0x9f)
        return { Header::array, 0, 0, uint64_t (b & 0x0f) };
    if (b <= 0xbf)
        return { Header::bytes, 0, 0, uint64_t (b & 0x1f) };

    switch (b)
    {
        case 0xc0: case 0xc2: case 0xc3: return { Header::scalar, 0, 0, 0 };
        case 0xc4: return { Header::bytes, 1, 1, 0 };
        case 0xc5: return { Header::bytes, 2, 2, 0 };
        case 0xc6: return { Header::bytes, 4, 4, 0 };
        case 0xc7: return { Header::bytes, 2, 1, 0 }; // ext: length, then the type byte
        case 0xc8: return { Header::bytes, 3, 2, 0 };
        case 0xc9: return { Header::bytes, 5, 4, 0 };
        case 0xca: return { Header::scalar, 4, 0, 0 };
        case 0xcb: return { Header::scalar, 8, 0, 0 };
        case 0xcc: case 0xd0: return { Header::scalar, 1, 0, 0 };
        case 0xcd: case 0xd1: return { Header::scalar, 2, 0, 0 };
        case 0xce: case 0xd2: return { Header::scalar, 4, 0, 0 };
        case 0xcf: case 0xd3: return { Header::scalar, 8, 0, 0 };
        case 0xd4: return { Header::bytes, 1, 0, 1 };
        case 0xd5: return { Header::bytes, 1, 0, 2 };
        case 0xd6: return { Header::bytes, 1, 0, 4 };
        case 0xd7: return { Header::bytes, 1, 0, 8 };
        case 0xd8: return { Header::bytes, 1, 0, 16 };
        case 0xd9: return { Header::bytes, 1, 1, 0 };
        case 0xda: return { Header::bytes, 2, 2, 0 };
        case 0xdb: return { Header::bytes, 4, 4, 0 };
        case 0xdc: return { Header::array, 2, 2, 0 };
        case 0xdd: return { Header::array, 4, 4, 0 };
        case 0xde: return { Header::map, 2, 2, 0 };
        case 0xdf: return { Header::map, 4, 4, 0 };
        default: return { Header::invalid, 0, 0, 0 }; // 0xc1 is never used
    }
}
} // namespace

std::size_t MsgPackParser::measureFirstValue (const unsigned char* data, std::size_t size, std::string& error)
{
    // Elements still to read in each open container; the outermost level holds the one value.
    uint64_t remaining[maxDepth + 1];
    int depth = 0;
    remaining[0] = 1;
    std::size_t pos = 0;

    while (depth >= 0)
    {
        if (remaining[depth] == 0)
        {
            --depth;
            continue;
        }

        --remaining[depth];

        if (pos >= size)
        {
            error = endOfBuffer;
            return 0;
        }

        const auto header = describe (data[pos++]);

        if (header.kind == Header::invalid)
        {
            error = formatError;
            return 0;
        }

        if (size - pos < header.headerBytes)
        {
            error = endOfBuffer;
            return 0;
        }

        const uint64_t length = header.lengthBytes > 0 ? readBigEndian (data + pos, header.lengthBytes)
                                                       : header.fixedLength;
        pos += header.headerBytes;
        const uint64_t bytesLeft = size - pos;

        switch (header.kind)
        {
            case Header::bytes:
                if (length > bytesLeft)
                {
                    error = endOfBuffer;
                    return 0;
                }
                pos += (std::size_t) length;
                break;

            case Header::array:
            case Header::map:
            {
                // Every element takes at least one byte: a count beyond the bytes left cannot end in time.
                const uint64_t elements = header.kind == Header::map ? length * 2 : length;
                if (elements > bytesLeft)
                {
                    error = endOfBuffer;
                    return 0;
                }
                if (depth + 1 > maxDepth)
                {
                    error = formatError;
                    return 0;
                }
                remaining[++depth] = elements;
                break;
            }

            case Header::scalar:
            case Header::invalid:
                break;
        }
    }

    return pos;
}

msgpack::object_handle MsgPackParser::parse (const void* data, std::size_t size, std::string& error)
{
    std::string measureError;
    const auto length = measureFirstValue (static_cast<const unsigned char*> (data), size, measureError);

    if (length == 0)
    {
        error = measureError;
        return {};
    }

    try
    {
        // The walk above already bounds every count by the bytes present; the limits only back it up.
        const msgpack::unpack_limit limits (length, length, length, length, length, maxDepth + 1);
        std::size_t offset = 0;
        return msgpack::unpack (static_cast<const char*> (data), length, offset, nullptr, nullptr, limits);
    }
    catch (const msgpack::insufficient_bytes&)
    {
        error = endOfBuffer;
    }
    catch (...)
    {
        error = formatError;
    }

    return {};
}
