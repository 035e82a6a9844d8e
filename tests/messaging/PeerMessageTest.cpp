/*
 * Pins the byte layout of chat and control datagrams and checks encryption against OpenSSL.
 * encryptMessage seals text into a bundle of a 12-byte nonce, the ciphertext and a 16-byte tag.
 * PeerMessage::chat wraps a bundle, and toDatagram lays it out as a MessagePack map of Data, Hash,
 * Order, Total and Type. ControlPayload serializes its own three-entry map and builds a midi
 * datagram the same way. The helpers slice, concat and fixStr build the expected bytes field by
 * field.
 */
#include "messaging/ChatEncryption.h"
#include "messaging/ControlPayload.h"
#include "messaging/PeerMessage.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes bytesOf (const std::string& text)
{
    return Bytes (text.begin(), text.end());
}

// Fails the test and returns empty when the range runs past the end, instead of reading out of
// bounds.
Bytes slice (const Bytes& b, size_t offset, size_t size)
{
    EXPECT_LE (offset + size, b.size());
    if (offset + size > b.size())
        return {};
    return Bytes (b.begin() + (long) offset, b.begin() + (long) (offset + size));
}

Bytes concat (std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert (out.end(), p.begin(), p.end());
    return out;
}

// Builds a MessagePack fixstr: one header byte of 0xa0 plus the length, then the bytes; only right
// for strings under 32 bytes.
Bytes fixStr (const std::string& s)
{
    return concat ({ { static_cast<uint8_t> (0xa0 + s.size()) }, bytesOf (s) });
}

ChatKey::Bytes testKey()
{
    ChatKey::Bytes key;
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t> ('A' + i % 26);
    return key;
}

// Opens a chat bundle with OpenSSL, checking the tag; nothing when it does not open.
std::optional<Bytes> openWithOpenSsl (const Bytes& bundle, const ChatKey::Bytes& key)
{
    // 28 is the 12-byte nonce before the ciphertext plus the 16-byte tag after it; passing
    // bundle.data() to the init call makes the nonce the IV.
    if (bundle.size() < 28)
        return std::nullopt;
    const size_t n = bundle.size() - 28;
    // The 16 spare bytes give DecryptFinal room at plain.data() + length; the vector is cut to the
    // real length afterwards.
    Bytes plain (n + 16);
    Bytes tag (bundle.end() - 16, bundle.end());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int length = 0, finalLength = 0;
    const bool ok = EVP_DecryptInit_ex (ctx, EVP_aes_256_gcm(), nullptr, key.data(), bundle.data()) == 1
                    && EVP_DecryptUpdate (ctx, plain.data(), &length, bundle.data() + 12, (int) n) == 1
                    && EVP_CIPHER_CTX_ctrl (ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1
                    && EVP_DecryptFinal_ex (ctx, plain.data() + length, &finalLength) == 1;
    EVP_CIPHER_CTX_free (ctx);
    if (! ok)
        return std::nullopt;
    plain.resize ((size_t) (length + finalLength));
    return plain;
}

Bytes chatDatagram (const std::string& text)
{
    const auto bundle = encryptMessage (bytesOf (text), testKey());
    return PeerMessage::chat (bundle).toDatagram();
}

TEST (PeerMessage, ChatDatagramForHiReadsFieldByFieldAndOpensWithOpenSsl)
{
    const auto d = chatDatagram ("hi");
    // The 95 bytes are: 2 header bytes, 5 for the Data key, 2 for the bin 8 header, a 30-byte
    // bundle (2 + 28), the Hash key and value (5 + 27), Order (6 + 1), Total (6 + 1), and Type
    // with chat (5 + 5).
    ASSERT_EQ (d.size(), 95u);
    EXPECT_EQ (d[0], 0x05);
    EXPECT_EQ (d[1], 0x85);
    EXPECT_EQ (slice (d, 2, 5), fixStr ("Data"));
    EXPECT_EQ (slice (d, 7, 2), (Bytes { 0xc4, 30 }));
    EXPECT_EQ (slice (d, 39, 5), fixStr ("Hash"));
    EXPECT_EQ (slice (d, 44, 27), fixStr (PeerMessage::hash));
    EXPECT_EQ (slice (d, 71, 6), fixStr ("Order"));
    EXPECT_EQ (d[77], 0x00);
    EXPECT_EQ (slice (d, 78, 6), fixStr ("Total"));
    EXPECT_EQ (d[84], 30);
    EXPECT_EQ (slice (d, 85, 5), fixStr ("Type"));
    EXPECT_EQ (slice (d, 90, 5), fixStr ("chat"));

    EXPECT_EQ (openWithOpenSsl (slice (d, 9, 30), testKey()), bytesOf ("hi"));
}

TEST (PeerMessage, LongerMessagesTakeTheLongerMessagePackForms)
{
    struct Case
    {
        size_t n;
        size_t datagramSize;
        Bytes dataHeader, total;
    };
    // Bundle sizes are n + 28. Up to 127, Total is a one-byte positive fixint; from 128 to 255 it
    // takes uint 8 (0xcc). From 256 (n = 228) both Data and Total take two-byte big-endian
    // lengths, e.g. 300 + 28 = 328 = 0x0148.
    const std::vector<Case> cases {
        { 1, 94, { 0xc4, 29 }, { 29 } },
        { 99, 192, { 0xc4, 127 }, { 127 } },
        { 100, 194, { 0xc4, 128 }, { 0xcc, 0x80 } },
        { 227, 321, { 0xc4, 255 }, { 0xcc, 0xff } },
        { 228, 324, { 0xc5, 0x01, 0x00 }, { 0xcd, 0x01, 0x00 } },
        { 300, 396, { 0xc5, 0x01, 0x48 }, { 0xcd, 0x01, 0x48 } },
    };
    for (const auto& c : cases)
    {
        const std::string text (c.n, 'x');
        const auto d = chatDatagram (text);
        ASSERT_EQ (d.size(), c.datagramSize) << c.n;
        EXPECT_EQ (slice (d, 7, c.dataHeader.size()), c.dataHeader) << c.n;
        const size_t bundleAt = 7 + c.dataHeader.size();
        EXPECT_EQ (openWithOpenSsl (slice (d, bundleAt, c.n + 28), testKey()), bytesOf (text)) << c.n;
        // Total's value sits after the bundle, the Hash key and value, the Order key and its
        // one-byte value, and the Total key.
        const size_t totalAt = bundleAt + c.n + 28 + 5 + 27 + 6 + 1 + 6;
        EXPECT_EQ (slice (d, totalAt - 6, 6), fixStr ("Total")) << c.n;
        EXPECT_EQ (slice (d, totalAt, c.total.size()), c.total) << c.n;
        EXPECT_EQ (slice (d, d.size() - 10, 10), concat ({ fixStr ("Type"), fixStr ("chat") })) << c.n;
    }
}

TEST (ChatEncryption, NonAsciiTextIsSealedAsItsUtf8Bytes)
{
    const std::string text = "caf\xc3\xa9 \xe2\x9c\x93"; // 6 characters, 9 bytes
    const auto bundle = encryptMessage (bytesOf (text), testKey());
    ASSERT_EQ (bundle.size(), 9u + 28u);
    EXPECT_EQ (openWithOpenSsl (bundle, testKey()), bytesOf (text));
    // Byte 8 is the one-byte length after the 0xc4 Data header: 9 UTF-8 bytes plus 28 gives 37,
    // not 6 characters plus 28.
    EXPECT_EQ (PeerMessage::chat (bundle).toDatagram()[8], 37); // "Total" counts bytes too
}

TEST (ChatEncryption, EveryMessageGetsAFreshNonce)
{
    const auto first = encryptMessage (bytesOf ("same"), testKey());
    const auto second = encryptMessage (bytesOf ("same"), testKey());
    ASSERT_EQ (first.size(), second.size());
    // The first 12 bytes are the nonce, so two seals of the same text under the same key must
    // differ there, and so differ overall.
    EXPECT_NE (slice (first, 0, 12), slice (second, 0, 12));
    EXPECT_NE (first, second);
}

TEST (ChatEncryption, NoNonceMeansNoBundle)
{
    int draws = 0;
    // A random source that fails makes encryptMessage stop after one draw with an empty bundle,
    // and a null source does the same.
    const auto bundle = encryptMessage (bytesOf ("hi"), testKey(), [&] (uint8_t* bytes, size_t count)
    {
        ++draws;
        std::memset (bytes, 0, count);
        return false;
    });
    EXPECT_EQ (draws, 1);
    EXPECT_TRUE (bundle.empty());
    EXPECT_TRUE (encryptMessage (bytesOf ("hi"), testKey(), nullptr).empty());
}

TEST (ControlPayload, EachCommandHasTheDeckSendersBytes)
{
    struct Case
    {
        ControlPayload command;
        size_t payloadSize;
    };
    // Payload size is 21 fixed bytes plus the event's length: 25 for play and stop, 24 for cue.
    // The deck and the value are each a single byte.
    const std::vector<Case> cases {
        { { 2, "play", 1 }, 25 },
        { { 1, "stop", 1 }, 25 },
        { { 4, "cue", 0 }, 24 },
        { { 0, "cue", 8 }, 24 },
    };
    for (const auto& c : cases)
    {
        const auto payload = c.command.serialize();
        const Bytes expectedPayload = concat ({ { 0x83 }, fixStr ("Deck"), { c.command.deck }, fixStr ("Event"),
                                                fixStr (c.command.event), fixStr ("Value"),
                                                { static_cast<uint8_t> (c.command.value) } });
        EXPECT_EQ (payload, expectedPayload) << c.command.event;
        ASSERT_EQ (payload.size(), c.payloadSize);

        const auto L = c.payloadSize;
        // Here Data carries the payload as a fixstr of L bytes rather than as bin, so the datagram
        // is 64 fixed bytes plus L.
        const Bytes expectedDatagram = concat ({ { 0x05, 0x85 }, fixStr ("Data"), { static_cast<uint8_t> (0xa0 + L) },
                                                 payload, fixStr ("Hash"), fixStr (PeerMessage::hash), fixStr ("Order"),
                                                 { 0x00 }, fixStr ("Total"), { static_cast<uint8_t> (L) },
                                                 fixStr ("Type"), fixStr ("midi") });
        const auto datagram = c.command.toDatagram();
        EXPECT_EQ (datagram, expectedDatagram) << c.command.event;
        EXPECT_EQ (datagram.size(), 64 + L);
    }
}
} // namespace
