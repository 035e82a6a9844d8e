/*
 * Turns the chat secret into the cipher key by taking its UTF-8 bytes as they are, and explains in
 * words why a secret gives no key.
 */
#include "messaging/ChatKey.h"

#include <cstring>

std::optional<ChatKey::Bytes> ChatKey::fromSecret (const juce::String& secret)
{
    // Length is counted in UTF-8 bytes, not characters: 16 two-byte characters also pass.
    if (secret.getNumBytesAsUTF8() != size)
        return std::nullopt;

    Bytes key;
    std::memcpy (key.data(), secret.toRawUTF8(), size);
    return key;
}

juce::String ChatKey::whyUnusable (const juce::String& secret)
{
    if (fromSecret (secret).has_value())
        return {};
    if (secret.isEmpty())
        return "The chat needs a secret of 32 bytes: none is set (Settings, Encryption Secret)";
    return "The chat needs a secret of exactly 32 bytes: the one set has " + juce::String ((int) secret.getNumBytesAsUTF8())
           + " (Settings, Encryption Secret)";
}
