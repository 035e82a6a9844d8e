/*
 * Checks that ChatKey::fromSecret gives a key only for a secret whose UTF-8 form is exactly 32
 * bytes, whatever its character count, and that the key's bytes are the secret's own UTF-8 bytes.
 */
#include "messaging/ChatKey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
TEST (ChatKey, OnlyASecretOfExactly32Utf8BytesGivesAKey)
{
    juce::String twoByteCharacters;
    for (int i = 0; i < 16; ++i)
        twoByteCharacters += juce::String::fromUTF8 ("\xc3\xa9"); // é: 16 characters, 32 bytes

    struct Case
    {
        juce::String secret;
        bool opens;
    };
    // Each case pairs a secret with whether it should open. The two-byte cases show that bytes are
    // counted, not characters: 17 characters can open, while 16 one-byte characters cannot.
    const std::vector<Case> cases {
        { juce::String::repeatedString ("k", 32), true },
        { twoByteCharacters, true },
        { juce::String::repeatedString ("k", 31), false },
        { juce::String::repeatedString ("k", 33), false },
        { twoByteCharacters.dropLastCharacters (1) + "ab", true }, // 17 characters, 32 bytes
        { twoByteCharacters.dropLastCharacters (1) + "a", false }, // 31 bytes
        { twoByteCharacters + "a", false },                        // 33 bytes
        { juce::String::repeatedString ("k", 16), false },         // 16 characters of one byte
        { {}, false },
    };

    for (const auto& c : cases)
    {
        const auto key = ChatKey::fromSecret (c.secret);
        ASSERT_EQ (key.has_value(), c.opens) << c.secret;
        if (key.has_value())
        {
            EXPECT_EQ (std::memcmp (key->data(), c.secret.toRawUTF8(), ChatKey::size), 0) << c.secret;
        }
    }
}
} // namespace
