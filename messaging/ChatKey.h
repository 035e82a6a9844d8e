#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>

/** The chat cipher's key, taken from the chat secret. */
struct ChatKey
{
    static constexpr size_t size = 32;
    using Bytes = std::array<uint8_t, size>;

    /** The secret's UTF-8 bytes unchanged when there are exactly 32 of them; nothing for any other
        length (the chat then does not open). */
    static std::optional<Bytes> fromSecret (const juce::String& secret);

    /** Why the secret gives no key, in the operator's words; empty when it gives one. */
    static juce::String whyUnusable (const juce::String& secret);
};
