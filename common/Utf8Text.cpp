/*
 * Turns outside bytes into well-formed UTF-8. wellFormedLength measures one sequence at a time,
 * and both wellFormedUtf8 and isWellFormedUtf8 walk the bytes with it. The first replaces each
 * byte that starts no valid sequence with U+FFFD and moves on by one byte; the second stops at the
 * first such byte.
 */
#include "common/Utf8Text.h"

#include <string>

namespace
{
// The length of the well-formed sequence at p (RFC 3629), 0 when there is none.
size_t wellFormedLength (const unsigned char* p, size_t available)
{
    const unsigned char lead = p[0];
    if (lead <= 0x7f)
        return 1;

    size_t length = 0;
    // Only the second byte's range is narrowed, for the E0, ED, F0 and F4 leads; any later bytes
    // need only be continuation bytes.
    unsigned char low = 0x80, high = 0xbf; // bounds of the second byte
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0; // no overlong forms
        else if (lead == 0xed)
            high = 0x9f; // no surrogates
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f; // nothing past U+10FFFF
    }
    else
        return 0;

    // Testing available first keeps reads inside the buffer: a lead E2 with one byte left gives 0
    // without reading p[1].
    if (available < length || p[1] < low || p[1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if ((p[i] & 0xc0) != 0x80)
            return 0;
    return length;
}
} // namespace

std::string wellFormedUtf8 (const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    std::string text;
    text.reserve (size);

    for (size_t i = 0; i < size;)
    {
        if (const size_t length = wellFormedLength (bytes + i, size - i))
        {
            text.append (reinterpret_cast<const char*> (bytes + i), length);
            i += length;
        }
        else
        {
            text.append ("\xef\xbf\xbd");
            // Only the lead byte is replaced, so the bytes after it are tried again: E2 41 becomes
            // U+FFFD followed by "A".
            ++i;
        }
    }

    return text;
}

juce::String stringFromUtf8Bytes (const void* data, size_t size)
{
    const auto text = wellFormedUtf8 (data, size);
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

bool isWellFormedUtf8 (const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    for (size_t i = 0; i < size;)
    {
        const size_t length = wellFormedLength (bytes + i, size - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}
