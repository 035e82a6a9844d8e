/*
 * Reads an OSC datagram by hand into JUCE's OSC types. read checks the size and hands the whole
 * datagram to readElement, which picks readMessage or readBundle by the first byte; readBundle in
 * turn calls readElement for each sized element, one level deeper. Each element gets its own
 * Cursor bounded to exactly its bytes, so a nested element can never read past its declared size.
 * Any failure returns an empty optional all the way up, so one bad element discards the whole
 * datagram.
 */
#include "deckinput/OscDatagramReader.h"

#include "common/Utf8Text.h"

#include <cstdint>
#include <cstring>

namespace OscDatagramReader
{
namespace
{
// A cursor over one element's bytes; every read checks the bytes left first.
class Cursor
{
public:
    // The caller guarantees that size bytes exist from start on; every read below is limited by
    // end.
    Cursor (const uint8_t* start, size_t size) : p (start), end (start + size) {}

    size_t remaining() const { return (size_t) (end - p); }
    bool atEnd() const { return p == end; }
    const uint8_t* position() const { return p; }

    bool readInt32 (int32_t& value)
    {
        uint32_t bits = 0;
        if (! readUint32 (bits))
            return false;
        value = (int32_t) bits;
        return true;
    }

    bool readUint32 (uint32_t& value)
    {
        if (remaining() < 4)
            return false;
        // OSC integers are big-endian: bytes 00 00 01 02 give 258.
        value = ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3];
        p += 4;
        return true;
    }

    bool readUint64 (uint64_t& value)
    {
        uint32_t high = 0, low = 0;
        // Checking for 8 bytes first means neither half is read unless both are there; the high
        // word comes first.
        if (remaining() < 8 || ! readUint32 (high) || ! readUint32 (low))
            return false;
        value = ((uint64_t) high << 32) | low;
        return true;
    }

    /** The bytes of a NUL-terminated string (without the NUL), after which the padding to a multiple
        of 4 bytes must be zeros. */
    bool readStringBytes (const uint8_t*& start, size_t& length)
    {
        // The search is bounded by the bytes left, so a string with no NUL before the element ends
        // fails instead of running past it.
        const auto* nul = static_cast<const uint8_t*> (std::memchr (p, 0, remaining()));
        if (nul == nullptr)
            return false;
        start = p;
        length = (size_t) (nul - p);
        // The NUL counts towards the padding: "/a" is 2 bytes plus NUL, padded to 4, so one zero
        // byte is checked.
        return skipPadded (length + 1);
    }

    /** Skips count bytes and the zeros that pad them to a multiple of 4. */
    bool skipPadded (size_t count)
    {
        // Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8. The padded < count test catches
        // the wrap when count is near the size_t maximum.
        const size_t padded = (count + 3) & ~(size_t) 3;
        if (padded < count || padded > remaining())
            return false;
        // Padding bytes that are not zero refuse the element.
        for (size_t i = count; i < padded; ++i)
            if (p[i] != 0)
                return false;
        p += padded;
        return true;
    }

private:
    const uint8_t* p;
    const uint8_t* end;
};

bool isAddressByte (uint8_t c)
{
    // Printable ASCII without space or DEL, so no byte of 0x80 or above ever reaches JUCE's
    // pattern parser.
    return c > 0x20 && c < 0x7f;
}

std::optional<juce::OSCMessage> readMessage (Cursor& in)
{
    const uint8_t* address = nullptr;
    size_t addressLength = 0;
    // The address must be non-empty, start with '/' and fit within maxAddressLength.
    if (! in.readStringBytes (address, addressLength) || addressLength == 0 || addressLength > maxAddressLength
        || address[0] != '/')
        return std::nullopt;

    int branching = 0, alternatives = 0;
    for (size_t i = 0; i < addressLength; ++i)
    {
        if (! isAddressByte (address[i]))
            return std::nullopt;
        // Each '*' or '{' adds 1, since a bool converts to 0 or 1.
        branching += address[i] == '*' || address[i] == '{';
        alternatives += address[i] == ',';
    }
    if (branching > maxBranchingWildcards || alternatives > maxAlternatives)
        return std::nullopt;

    std::optional<juce::OSCMessage> message;
    try
    {
        // Plain ASCII only from here on, which JUCE's pattern parser handles; it throws on what it refuses.
        const juce::String text (reinterpret_cast<const char*> (address), addressLength);
        message.emplace (juce::OSCAddressPattern (text));
    }
    catch (const juce::OSCFormatError&)
    {
        return std::nullopt;
    }

    const uint8_t* tags = nullptr;
    size_t tagCount = 0;
    // The type tag string must be present and start with ','; an empty one has tagCount 0.
    if (! in.readStringBytes (tags, tagCount) || tagCount == 0 || tags[0] != ',')
        return std::nullopt;

    // Starts at 1 to skip the ','; each tag takes the next argument, in order.
    for (size_t i = 1; i < tagCount; ++i)
    {
        switch (tags[i])
        {
            case 'i':
            {
                int32_t value = 0;
                if (! in.readInt32 (value))
                    return std::nullopt;
                message->addInt32 (value);
                break;
            }
            case 'f':
            {
                uint32_t bits = 0;
                if (! in.readUint32 (bits))
                    return std::nullopt;
                float value = 0;
                // Copies the bits rather than casting the pointer, so the big-endian word becomes
                // an IEEE float without breaking aliasing rules.
                std::memcpy (&value, &bits, sizeof (value));
                message->addFloat32 (value);
                break;
            }
            case 's':
            {
                const uint8_t* text = nullptr;
                size_t length = 0;
                if (! in.readStringBytes (text, length))
                    return std::nullopt;
                message->addString (stringFromUtf8Bytes (text, length));
                break;
            }
            case 'b':
            {
                int32_t length = 0;
                // The declared length is refused if negative or longer than the bytes left, before
                // any copy is made.
                if (! in.readInt32 (length) || length < 0 || (size_t) length > in.remaining())
                    return std::nullopt;
                juce::MemoryBlock blob (in.position(), (size_t) length);
                // The blob is copied before the cursor moves; skipPadded then checks its zero
                // padding.
                if (! in.skipPadded ((size_t) length))
                    return std::nullopt;
                message->addBlob (std::move (blob));
                break;
            }
            case 'r':
            {
                uint32_t rgba = 0;
                if (! in.readUint32 (rgba))
                    return std::nullopt;
                message->addColour (juce::OSCColour::fromInt32 (rgba));
                break;
            }
            default:
                // Any other tag refuses the whole message.
                return std::nullopt;
        }
    }

    return message;
}

std::optional<juce::OSCBundle::Element> readElement (const uint8_t* data, size_t size, int depth);

std::optional<juce::OSCBundle> readBundle (Cursor& in, int depth)
{
    // "#bundle" with its NUL fills exactly 8 bytes, so no padding follows it.
    static const uint8_t bundleTag[8] = { '#', 'b', 'u', 'n', 'd', 'l', 'e', 0 };
    uint64_t timeTag = 0;
    // 16 is the smallest bundle: 8 tag bytes and an 8-byte time tag. The depth check bounds the
    // recursion through readElement.
    if (depth > maxBundleDepth || in.remaining() < 16 || std::memcmp (in.position(), bundleTag, 8) != 0)
        return std::nullopt;
    // Cannot fail here: at least 16 bytes are known to remain.
    in.skipPadded (8);
    if (! in.readUint64 (timeTag))
        return std::nullopt;

    juce::OSCBundle bundle { juce::OSCTimeTag (timeTag) };
    while (! in.atEnd())
    {
        int32_t elementSize = 0;
        // Sizes must be positive multiples of 4 that fit in the bytes left.
        if (! in.readInt32 (elementSize) || elementSize <= 0 || elementSize % 4 != 0
            || (size_t) elementSize > in.remaining())
            return std::nullopt;

        // The element is read through its own cursor over exactly elementSize bytes; the outer
        // cursor then steps over them, with no padding to check, since the size is a multiple of
        // 4.
        auto element = readElement (in.position(), (size_t) elementSize, depth + 1);
        if (! element || ! in.skipPadded ((size_t) elementSize))
            return std::nullopt;
        bundle.addElement (*element);
    }
    return bundle;
}

std::optional<juce::OSCBundle::Element> readElement (const uint8_t* data, size_t size, int depth)
{
    Cursor in (data, size);
    // An empty element is refused before data[0] is read.
    if (size == 0)
        return std::nullopt;

    if (data[0] == '/')
    {
        auto message = readMessage (in);
        // A message must use every byte of its element; any trailing bytes refuse it.
        if (! message || ! in.atEnd())
            return std::nullopt;
        return juce::OSCBundle::Element (*message);
    }

    if (data[0] == '#')
    {
        auto bundle = readBundle (in, depth);
        if (! bundle)
            return std::nullopt;
        return juce::OSCBundle::Element (*bundle);
    }

    return std::nullopt;
}
} // namespace

std::optional<juce::OSCBundle::Element> read (const void* data, size_t size)
{
    // The datagram itself is read at depth 0, so bundles may nest maxBundleDepth levels below it.
    if (data == nullptr || size > maxDatagramSize)
        return std::nullopt;
    return readElement (static_cast<const uint8_t*> (data), size, 0);
}
} // namespace OscDatagramReader
