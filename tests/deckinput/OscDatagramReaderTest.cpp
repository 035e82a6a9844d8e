/*
 * Tests OscDatagramReader::read on OSC datagrams built byte by byte in the test, so ill-formed
 * ones are as easy to make as well-formed ones. The helpers make NUL-padded strings, big-endian
 * 32-bit integers, messages (address, type tags, then raw argument bytes) and bundles (a "#bundle"
 * header, an eight-byte time tag and size-prefixed elements). Each test reads one datagram and
 * checks either the decoded element tree or that nothing came back.
 */
#include "deckinput/OscDatagramReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{
// Datagrams written byte by byte, so that ill-formed ones can be made too.
std::string padded (std::string text)
{
    // A NUL is always added before padding, so a text already a multiple of four grows by four:
    // "abcd" becomes eight bytes.
    text.push_back ('\0');
    while (text.size() % 4 != 0)
        text.push_back ('\0');
    return text;
}

std::string int32 (uint32_t value)
{
    // Most significant byte first: 259 gives the bytes 00 00 01 03.
    return { (char) (value >> 24), (char) (value >> 16), (char) (value >> 8), (char) value };
}

std::string message (const std::string& address, const std::string& tags, const std::string& arguments = {})
{
    // Arguments are appended as given, with no padding, so callers pad strings and blobs
    // themselves.
    return padded (address) + padded (tags) + arguments;
}

std::string bundle (std::initializer_list<std::string> elements)
{
    // The two integers together form the eight-byte time tag, which none of these tests checks.
    std::string b = padded ("#bundle") + int32 (0) + int32 (1);
    for (const auto& e : elements)
        b += int32 ((uint32_t) e.size()) + e;
    return b;
}

std::optional<juce::OSCBundle::Element> read (const std::string& bytes)
{
    return OscDatagramReader::read (bytes.data(), bytes.size());
}
} // namespace

TEST (OscDatagramReader, ReadsEveryArgumentType)
{
    const std::string blob = "\x01\x02\x03";
    // The blob is its size 3, its three bytes and one NUL of padding; 0x40400000 is the IEEE 754
    // bit pattern of 3.0f, and the final integer is read back through the colour tag r.
    const auto element = read (message ("/deck/select", ",ifsbr",
                                        int32 (259) + int32 (0x40400000) + padded ("three") + int32 (3) + blob + '\0'
                                            + int32 (0x11223344)));
    ASSERT_TRUE (element && element->isMessage());
    const auto& m = element->getMessage();
    EXPECT_EQ (m.getAddressPattern().toString(), "/deck/select");
    ASSERT_EQ (m.size(), 5);
    EXPECT_EQ (m[0].getInt32(), 259);
    EXPECT_EQ (m[1].getFloat32(), 3.0f);
    EXPECT_EQ (m[2].getString(), "three");
    EXPECT_EQ (m[3].getBlob(), juce::MemoryBlock (blob.data(), blob.size()));
    EXPECT_EQ (m[4].getColour().toInt32(), 0x11223344u);
}

TEST (OscDatagramReader, ReadsNestedBundlesInOrder)
{
    const auto element = read (bundle ({ message ("/a", ",i", int32 (1)), bundle ({ message ("/b", ",") }) }));
    ASSERT_TRUE (element && element->isBundle());
    const auto& outer = element->getBundle();
    ASSERT_EQ (outer.size(), 2);
    EXPECT_EQ (outer[0].getMessage().getAddressPattern().toString(), "/a");
    ASSERT_TRUE (outer[1].isBundle());
    EXPECT_EQ (outer[1].getBundle()[0].getMessage().getAddressPattern().toString(), "/b");
}

TEST (OscDatagramReader, KeepsWildcardPatternsWithinTheLimits)
{
    const auto element = read (message ("/deck/{sel,x}*c*t*", ",i", int32 (3)));
    ASSERT_TRUE (element && element->isMessage());
    EXPECT_TRUE (element->getMessage().getAddressPattern().matches (juce::OSCAddress ("/deck/select")));
    // A slash and 255 letters make 256 characters and are accepted; one letter more is dropped
    // under "address too long" below.
    EXPECT_TRUE (read (message ("/" + std::string (255, 'a'), ",")).has_value());
}

TEST (OscDatagramReader, StringsWithIllFormedUtf8ReadAsReplacementCharacters)
{
    const auto element = read (message ("/x", ",s", padded ("a\xaf")));
    ASSERT_TRUE (element && element->isMessage());
    // 0xaf is a lone UTF-8 continuation byte, which becomes U+FFFD, encoded as EF BF BD.
    EXPECT_EQ (element->getMessage()[0].getString(), juce::String::fromUTF8 ("a\xef\xbf\xbd"));
}

TEST (OscDatagramReader, BundlesNestDeepAsTheLimitAndNoDeeper)
{
    auto nested = [] (int depth)
    {
        std::string d = message ("/deck/select", ",i", int32 (1));
        // The loop runs depth + 1 times, so nested (n) wraps the message in n + 1 bundles; the two
        // expectations pin which count the limit allows.
        for (int i = 0; i <= depth; ++i)
            d = bundle ({ d });
        return d;
    };
    EXPECT_TRUE (read (nested (OscDatagramReader::maxBundleDepth)).has_value());
    EXPECT_FALSE (read (nested (OscDatagramReader::maxBundleDepth + 1)).has_value());
}

TEST (OscDatagramReader, DropsIllFormedDatagrams)
{
    const std::string good = message ("/deck/select", ",i", int32 (3));
    // The unaltered message must read, so each failure below comes from its one alteration.
    ASSERT_TRUE (read (good).has_value());

    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // The good message is 24 bytes: "/deck/select" padded to 16, ",i" to 4, and one integer. So a
    // declared element size of 64 runs past the end, 16 stops inside the message, and 21 is not a
    // multiple of four.
    const Case cases[] {
        { "empty", "" },
        { "neither message nor bundle", "deck" + good },
        // JUCE's own reader crashed on this one: the byte 0xaf inside the address pattern.
        { "address not ASCII", message ("/dec/ksKl/c\xafksel/s\x01", ",s", padded ("33")) },
        { "address with a space", message ("/deck select", ",i", int32 (3)) },
        { "address JUCE refuses", message ("/deck/#select", ",i", int32 (3)) },
        // Found by fuzzing: JUCE's matcher took minutes over this one against "/deck/select".
        { "too many stars",
          message ("/deck/" + std::string (125, '*') + "sel{ct" + std::string (30, '3') + std::string (13, '*'), ",i",
                   int32 (3)) },
        { "five branching wildcards", message ("/deck/*s{e}l*e*c*t", ",i", int32 (3)) },
        { "too many alternatives", message ("/deck/{" + std::string (17, ',') + "select}", ",i", int32 (3)) },
        { "address too long", message ("/" + std::string (256, 'a'), ",i", int32 (3)) },
        { "address without its NUL", "/deck/select" },
        { "padding not zero", std::string ("/abcd\0x\0", 8) + padded (",") },
        { "no type tags", padded ("/deck/select") },
        { "type tags without comma", message ("/deck/select", "i", int32 (3)) },
        { "unknown type tag", message ("/deck/select", ",T") },
        { "int32 cut short", message ("/deck/select", ",i", "\0\0") },
        { "string without NUL", message ("/x", ",s", "abcd") },
        { "negative blob size", message ("/x", ",b", int32 (0xffffffff)) },
        { "blob longer than the datagram", message ("/x", ",b", int32 (8) + "abcd") },
        { "bytes after the message", good + int32 (0) },
        { "bundle tag wrong", "#bundlx" + good.substr (0, 1) + int32 (0) + int32 (0) },
        { "bundle cut short", padded ("#bundle") + int32 (0) },
        { "element size larger than the rest", padded ("#bundle") + int32 (0) + int32 (1) + int32 (64) + good },
        { "element size not a multiple of 4", padded ("#bundle") + int32 (0) + int32 (1) + int32 (21) + good + "x" },
        { "element size zero", padded ("#bundle") + int32 (0) + int32 (1) + int32 (0) },
        { "element size negative", padded ("#bundle") + int32 (0) + int32 (1) + int32 (0xfffffffc) + good },
        { "element shorter than its message", padded ("#bundle") + int32 (0) + int32 (1) + int32 (16) + good },
        { "ill-formed element in a bundle", bundle ({ good, message ("/x", ",i") }) },
    };

    // A datagram that breaks any rule yields no element at all, not a partly read one.
    for (const auto& c : cases)
        EXPECT_FALSE (read (c.bytes).has_value()) << c.name;
}
