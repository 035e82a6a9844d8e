/*
 * Feeds byte strings to stringFromUtf8Bytes and checks the result. Well-formed UTF-8 passes
 * unchanged. Each byte of an overlong, surrogate, out-of-range, stray or cut-short sequence
 * becomes one U+FFFD, and so does an embedded NUL.
 */
#include "app/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

TEST (Utf8Text, KeepsWellFormedTextAndReplacesEverythingElse)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* expected; // UTF-8
    };
    // A rejected sequence costs one replacement per byte: the three-byte overlong gives three, the
    // two leftover bytes at the end give two, and a lead byte followed by ASCII replaces only
    // itself.
    const Case cases[] {
        { "ASCII", "Song A", "Song A" },
        { "two, three and four bytes", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa7",
          "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa7" },
        { "largest code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf" },
        { "stray continuation byte", "a\xaf" "b", "a\xef\xbf\xbd" "b" },
        { "overlong slash", "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd" },
        { "overlong three bytes", "\xe0\x80\xaf", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "surrogate", "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "past U+10FFFF", "\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "cut short at the end", "ab\xe2\x82", "ab\xef\xbf\xbd\xef\xbf\xbd" },
        { "lead byte before ASCII", "\xc3x", "\xef\xbf\xbdx" },
        { "NUL inside", std::string ("a\0b", 3), "a\xef\xbf\xbd" "b" },
        { "empty", "", "" },
    };

    for (const auto& c : cases)
    {
        const auto text = stringFromUtf8Bytes (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (text, juce::String::fromUTF8 (c.expected)) << c.name;
        // The +1 takes in the terminating NUL, so the check covers the whole buffer.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1)) << c.name;
        // A copy walks the text again; with ill-formed bytes inside this is where JUCE overran its buffer.
        const juce::String copy (juce::StringRef (text.toRawUTF8()));
        EXPECT_EQ (copy, text) << c.name;
    }
}
