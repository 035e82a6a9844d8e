/*
 * Turns secrets into their stored text form and back, leaving the sealing itself to each
 * platform's seal and open. The stored form is base64 of a header (the marker bytes and a version
 * byte) followed by the sealed body; the same header is also handed to seal and open. A stored
 * text that does not start with the marker's base64 is taken as a secret in clear.
 */
#include "platform/SecretProtection.h"

namespace platform
{
namespace
{
constexpr char marker[] = { 'H', 'V', 'S', 'E', 'A', 'L' };

// Base64 of the marker: every protected form starts with it, whatever follows.
const char* const protectedPrefix = "SFZTRUFM";

juce::MemoryBlock makeHeader (juce::uint8 version)
{
    juce::MemoryBlock header (marker, sizeof (marker));
    header.append (&version, 1);
    return header;
}
} // namespace

// The six marker bytes encode to exactly eight base64 characters, so this prefix does not depend
// on the version byte that follows.
bool SecretProtection::isProtected (const juce::String& stored)
{
    return stored.startsWith (protectedPrefix);
}

juce::String SecretProtection::protect (const juce::String& secret)
{
    if (secret.isEmpty())
        return {};

    const auto header = makeHeader (formatVersion);
    const juce::MemoryBlock clear (secret.toRawUTF8(), secret.getNumBytesAsUTF8());
    const auto body = seal (clear, header);

    if (! body.has_value())
        return {};

    auto blob = header;
    blob.append (body->getData(), body->getSize());
    return juce::Base64::toBase64 (blob.getData(), blob.getSize());
}

juce::String SecretProtection::unprotect (const juce::String& stored)
{
    return tryUnprotect (stored).value_or (juce::String());
}

std::optional<juce::String> SecretProtection::tryUnprotect (const juce::String& stored)
{
    if (! isProtected (stored))
        return stored;

    juce::MemoryOutputStream decoded;
    if (! juce::Base64::convertFromBase64 (decoded, stored))
        return std::nullopt;

    const auto header = makeHeader (formatVersion);
    // A form of another version, or one whose header is damaged, fails here rather than being
    // handed to open.
    if (decoded.getDataSize() < header.getSize()
        || std::memcmp (decoded.getData(), header.getData(), header.getSize()) != 0)
        return std::nullopt;

    const juce::MemoryBlock body (static_cast<const char*> (decoded.getData()) + header.getSize(),
                                  decoded.getDataSize() - header.getSize());
    const auto clear = open (body, header);

    if (! clear.has_value())
        return std::nullopt;

    return juce::String::fromUTF8 (static_cast<const char*> (clear->getData()), (int) clear->getSize());
}
} // namespace platform
