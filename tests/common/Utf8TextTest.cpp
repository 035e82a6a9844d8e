/*
 * Checks three UTF-8 helpers against one table of byte strings: wellFormedUtf8 returns repaired
 * bytes, isWellFormedUtf8 reports whether repair would change anything, and stringFromUtf8Bytes
 * builds a juce::String from the repaired bytes.
 */
#include "common/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

TEST (Utf8Text, KeepsWellFormedTextAndReplacesEverythingElse)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::string expected; // UTF-8
    };
    // Going by the cases below, each byte of an ill-formed sequence becomes one fffd: the two-byte
    // overlong gives two, the four bytes past the top give four, and the lead byte before "x"
    // gives one while "x" itself is kept.
    const std::string fffd = "\xef\xbf\xbd";
    const Case cases[] {
        { "ASCII", "Song A", "Song A" },
        { "two, three and four bytes", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa7", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa7" },
        { "largest code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf" },
        { "NUL", std::string ("a\0b", 3), std::string ("a\0b", 3) },
        { "stray continuation byte", "a\xaf" "b", "a" + fffd + "b" },
        { "overlong slash", "\xc0\xaf", fffd + fffd },
        { "overlong three bytes", "\xe0\x80\xaf", fffd + fffd + fffd },
        { "surrogate", "\xed\xa0\x80", fffd + fffd + fffd },
        { "past U+10FFFF", "\xf4\x90\x80\x80", fffd + fffd + fffd + fffd },
        { "cut short at the end", "ab\xe2\x82", "ab" + fffd + fffd },
        { "lead byte before ASCII", "\xc3x", fffd + "x" },
        { "empty", "", "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (wellFormedUtf8 (c.bytes.data(), c.bytes.size()), c.expected) << c.name;
        // Input counts as well formed exactly when repair leaves it unchanged, so the expected
        // flag comes from comparing the two columns.
        EXPECT_EQ (isWellFormedUtf8 (c.bytes.data(), c.bytes.size()), c.bytes == c.expected) << c.name;

        const auto text = stringFromUtf8Bytes (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (text, juce::String::fromUTF8 (c.expected.c_str())) << c.name; // a juce::String ends at a NUL
        // A copy walks the text again; with ill-formed bytes inside this is where JUCE overran its buffer.
        const juce::String copy (juce::StringRef (text.toRawUTF8()));
        EXPECT_EQ (copy, text) << c.name;
    }
}
