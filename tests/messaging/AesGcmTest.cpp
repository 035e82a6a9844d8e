/*
 * Tests AesGcm, which exposes AES-GCM encryption and tag computation as separate calls, plus the
 * building blocks key expansion, single-block encryption and the pre-counter block. Results are
 * compared with OpenSSL's EVP AES-GCM over random keys, IVs and lengths, and with fixed hex
 * vectors. Edge cases cover in-place output, tag lengths, empty input, bad key sizes and null
 * output. sealWithOurs runs encrypt and then computeTag over the ciphertext, which matches GCM
 * with no additional data, so its result pairs directly with sealWithOpenSsl's.
 */
#include "messaging/AesGcm.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes fromHex (const std::string& hex)
{
    Bytes out;
    // Reads two hex digits at a time. A trailing odd digit is ignored, and an empty string gives
    // no bytes. std::stoi throws on a pair that is not hex.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back (static_cast<uint8_t> (std::stoi (hex.substr (i, 2), nullptr, 16)));
    return out;
}

struct Sealed
{
    Bytes ciphertext, tag;
};

// The referee: OpenSSL's EVP AES-GCM with no additional data.
Sealed sealWithOpenSsl (const Bytes& key, const Bytes& iv, const Bytes& plaintext)
{
    // Any key length other than 16 or 24 selects AES-256; the tests pass only 16, 24 or 32.
    const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_gcm() : key.size() == 24 ? EVP_aes_192_gcm() : EVP_aes_256_gcm();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The ciphertext buffer gets 16 spare bytes for EncryptFinal_ex, then is trimmed to the
    // lengths OpenSSL reports.
    Sealed sealed { Bytes (plaintext.size() + 16), Bytes (16) };
    int length = 0, finalLength = 0;
    // The IV length is set before the key and IV are given, which OpenSSL needs for IVs other than
    // 12 bytes. The && chain stops at the first failure.
    const bool ok = EVP_EncryptInit_ex (ctx, cipher, nullptr, nullptr, nullptr) == 1
                    && EVP_CIPHER_CTX_ctrl (ctx, EVP_CTRL_GCM_SET_IVLEN, (int) iv.size(), nullptr) == 1
                    && EVP_EncryptInit_ex (ctx, nullptr, nullptr, key.data(), iv.data()) == 1
                    && EVP_EncryptUpdate (ctx, sealed.ciphertext.data(), &length, plaintext.data(), (int) plaintext.size()) == 1
                    && EVP_EncryptFinal_ex (ctx, sealed.ciphertext.data() + length, &finalLength) == 1
                    && EVP_CIPHER_CTX_ctrl (ctx, EVP_CTRL_GCM_GET_TAG, 16, sealed.tag.data()) == 1;
    EVP_CIPHER_CTX_free (ctx);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions that
    // return void.
    EXPECT_TRUE (ok);
    sealed.ciphertext.resize ((size_t) (length + finalLength));
    return sealed;
}

Sealed sealWithOurs (const Bytes& key, const Bytes& iv, const Bytes& plaintext)
{
    // GCM ciphertext is as long as the plaintext. The tag length is fixed at 16 bytes.
    Sealed sealed { Bytes (plaintext.size()), Bytes (16) };
    AesGcm::encrypt (plaintext.data(), plaintext.size(), key.data(), (int32_t) key.size(), iv.data(), iv.size(),
                     sealed.ciphertext.data());
    AesGcm::computeTag (sealed.ciphertext.data(), sealed.ciphertext.size(), key.data(), (int32_t) key.size(),
                        iv.data(), iv.size(), sealed.tag.data(), 16);
    return sealed;
}

Bytes randomBytes (std::mt19937& random, size_t n)
{
    Bytes out (n);
    for (auto& b : out)
        b = static_cast<uint8_t> (random());
    return out;
}

TEST (AesGcm, MatchesOpenSslForEveryKeySizeIvLengthAndPlaintextLength)
{
    std::mt19937 random (20261216); // fixed, so a failure repeats
    // The lengths sit on and beside multiples of the 16-byte block, so full and partial final
    // blocks are both covered.
    std::vector<size_t> lengths { 0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 255, 256, 257, 511, 512, 1000 };
    // Adds 2, 39, 76 and so on below 1000, lengths at varied offsets within a block.
    for (size_t n = 2; n < 1000; n += 37)
        lengths.push_back (n);

    // With a 12-byte IV, GCM builds the counter block directly. The lengths 1, 13 and 64 go
    // through the hashed IV path instead.
    for (size_t keySize : { 16u, 24u, 32u })
        for (size_t ivSize : { 1u, 12u, 13u, 64u })
            for (size_t n : lengths)
            {
                const auto key = randomBytes (random, keySize);
                const auto iv = randomBytes (random, ivSize);
                const auto plaintext = randomBytes (random, n);
                const auto expected = sealWithOpenSsl (key, iv, plaintext);
                const auto ours = sealWithOurs (key, iv, plaintext);
                // ASSERT stops at the first mismatch. The seeded stream makes every key, IV and
                // plaintext repeat in the same order.
                ASSERT_EQ (ours.ciphertext, expected.ciphertext) << "key " << keySize << " iv " << ivSize << " n " << n;
                ASSERT_EQ (ours.tag, expected.tag) << "key " << keySize << " iv " << ivSize << " n " << n;
            }
}

TEST (AesGcm, PublishedAes256VectorsWithoutAdditionalData)
{
    struct Case
    {
        const char* name;
        std::string key, iv, plaintext, ciphertext, tag;
    };
    const std::string zeroKey (64, '0');
    // All three cases use 32-byte keys, so only AES-256 is checked against fixed vectors here.
    const std::vector<Case> cases {
        { "test case 13", zeroKey, "000000000000000000000000", "", "", "530f8afbc74536b9a963b4f1c4cb738b" },
        { "test case 14", zeroKey, "000000000000000000000000", "00000000000000000000000000000000",
          "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919" },
        { "test case 15", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
          "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
          "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
          "b094dac5d93471bdec1a502270e3cc6c" },
    };
    for (const auto& c : cases)
    {
        const auto sealed = sealWithOurs (fromHex (c.key), fromHex (c.iv), fromHex (c.plaintext));
        EXPECT_EQ (sealed.ciphertext, fromHex (c.ciphertext)) << c.name;
        EXPECT_EQ (sealed.tag, fromHex (c.tag)) << c.name;
    }
}

TEST (AesGcm, BlockCipherMatchesTheFips197Examples)
{
    struct Case
    {
        std::string key, ciphertext;
    };
    const std::vector<Case> cases {
        { "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a" },
        { "000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191" },
        { "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089" },
    };
    // One 16-byte block, encrypted under 128-, 192- and 256-bit keys.
    const auto plaintext = fromHex ("00112233445566778899aabbccddeeff");
    for (const auto& c : cases)
    {
        const auto key = fromHex (c.key);
        AesGcm::Block in;
        std::copy (plaintext.begin(), plaintext.end(), in.begin());
        // Checks the block cipher alone: expandKey chooses the round count from the key length,
        // and encryptBlock applies it.
        const auto out = AesGcm::encryptBlock (in, AesGcm::expandKey (key.data(), (int32_t) key.size()));
        EXPECT_EQ (Bytes (out.begin(), out.end()), fromHex (c.ciphertext)) << c.key;
    }
}

TEST (AesGcm, InPlaceEncryptionGivesTheSameBytesAsASeparateBuffer)
{
    std::mt19937 random (7);
    const auto key = randomBytes (random, 32);
    const auto iv = randomBytes (random, 12);
    const auto plaintext = randomBytes (random, 100);

    Bytes buffer = plaintext;
    // Input and output are the same buffer, so encrypt must read each byte before overwriting it.
    AesGcm::encrypt (buffer.data(), buffer.size(), key.data(), 32, iv.data(), iv.size(), buffer.data());
    EXPECT_EQ (buffer, sealWithOpenSsl (key, iv, plaintext).ciphertext);
}

TEST (AesGcm, TagLengthTakesLeadingBytesAndNeverMoreThanSixteen)
{
    std::mt19937 random (8);
    const auto key = randomBytes (random, 32);
    const auto iv = randomBytes (random, 12);
    const auto ciphertext = randomBytes (random, 40);

    // Prefilling with 0xee shows which bytes each call writes.
    Bytes tag16 (16), tag12 (16, 0xee), tag20 (20, 0xee);
    AesGcm::computeTag (ciphertext.data(), ciphertext.size(), key.data(), 32, iv.data(), 12, tag16.data(), 16);
    AesGcm::computeTag (ciphertext.data(), ciphertext.size(), key.data(), 32, iv.data(), 12, tag12.data(), 12);
    AesGcm::computeTag (ciphertext.data(), ciphertext.size(), key.data(), 32, iv.data(), 12, tag20.data(), 20);

    EXPECT_EQ (Bytes (tag12.begin(), tag12.begin() + 12), Bytes (tag16.begin(), tag16.begin() + 12));
    // A 12-byte tag writes the first 12 bytes and leaves the rest untouched.
    EXPECT_EQ (Bytes (tag12.begin() + 12, tag12.end()), Bytes (4, 0xee));
    EXPECT_EQ (Bytes (tag20.begin(), tag20.begin() + 16), tag16);
    // A request for 20 bytes still writes only 16.
    EXPECT_EQ (Bytes (tag20.begin() + 16, tag20.end()), Bytes (4, 0xee));
}

TEST (AesGcm, EmptyPlaintextTagIsTheEncryptedPreCounterBlock)
{
    std::mt19937 random (9);
    const auto key = randomBytes (random, 32);
    const auto iv = randomBytes (random, 12);
    const auto expanded = AesGcm::expandKey (key.data(), 32);
    // The hash subkey is the encrypted zero block. preCounterBlock takes it because IVs other than
    // 12 bytes are hashed to form J0.
    const auto j0 = AesGcm::preCounterBlock (AesGcm::encryptBlock ({}, expanded), iv.data(), iv.size());
    // With no ciphertext and no additional data, GHASH over the zero length block is zero, so the
    // tag is just E(K, J0).
    const auto expected = AesGcm::encryptBlock (j0, expanded);

    Bytes out (4, 0xee), tag (16);
    AesGcm::encrypt (nullptr, 0, key.data(), 32, iv.data(), 12, out.data());
    AesGcm::computeTag (nullptr, 0, key.data(), 32, iv.data(), 12, tag.data(), 16);
    // A null input of length 0 writes nothing to the output.
    EXPECT_EQ (out, Bytes (4, 0xee));
    EXPECT_EQ (tag, Bytes (expected.begin(), expected.end()));
}

TEST (AesGcm, WrongKeySizeThrowsAndWritesNothing)
{
    const Bytes key (20, 1), iv (12, 2), plaintext (10, 3);
    Bytes out (10, 0xee), tag (16, 0xee);
    // Covers zero, short, in-between, off-by-one and negative lengths.
    for (int32_t keyLength : { 0, 8, 20, 31, 33, -16 })
    {
        try
        {
            AesGcm::encrypt (plaintext.data(), plaintext.size(), key.data(), keyLength, iv.data(), 12, out.data());
            ADD_FAILURE() << "encrypt took a key of " << keyLength;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ (e.what(), "Invalid key size");
        }
        try
        {
            AesGcm::computeTag (plaintext.data(), plaintext.size(), key.data(), keyLength, iv.data(), 12, tag.data(), 16);
            ADD_FAILURE() << "computeTag took a key of " << keyLength;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ (e.what(), "Invalid key size");
        }
    }
    // Checked after the loop, so no call, including a throwing one, may have touched out or tag.
    EXPECT_EQ (out, Bytes (10, 0xee));
    EXPECT_EQ (tag, Bytes (16, 0xee));
}

TEST (AesGcm, NullOutputWritesNothing)
{
    const Bytes key (32, 1), iv (12, 2), plaintext (33, 3);
    // Only checks that no exception escapes when the output is null.
    EXPECT_NO_THROW (AesGcm::encrypt (plaintext.data(), plaintext.size(), key.data(), 32, iv.data(), 12, nullptr));
}
} // namespace
