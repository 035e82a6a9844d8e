#include "messaging/ChatKey.h"

#include <cstring>

std::optional<ChatKey::Bytes> ChatKey::fromSecret (const juce::String& secret)
{
    if (secret.getNumBytesAsUTF8() != size)
        return std::nullopt;

    Bytes key;
    std::memcpy (key.data(), secret.toRawUTF8(), size);
    return key;
}
