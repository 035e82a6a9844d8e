#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

/** AES (forward cipher) in Galois/Counter Mode, encryption side only, with no additional data.
    Ciphertext and tag equal the two standards' for any key, IV and plaintext, so a deck sender can
    open a message with any conforming implementation. Every call expands the key, H and J0 afresh;
    nothing is kept between calls, so both functions may run on any thread. */
namespace AesGcm
{
using Block = std::array<uint8_t, 16>;

/** The round keys of AES-128, -192 or -256: 4 * (rounds + 1) words, as bytes. */
struct ExpandedKey
{
    std::array<uint8_t, 240> bytes {};
    int rounds = 0;
};

/** Writes plaintextLength bytes of ciphertext to output (nothing when output is null). output may be
    the plaintext itself. Throws std::invalid_argument ("Invalid key size") for a key that is not 16,
    24 or 32 bytes, before writing anything. */
void encrypt (const uint8_t* plaintext, uint64_t plaintextLength, const uint8_t* key, int32_t keyLength,
              const uint8_t* iv, uint64_t ivLength, uint8_t* output);

/** Writes the first min (tagLength, 16) bytes of the ciphertext's authentication tag. Throws like
    encrypt, before writing anything. */
void computeTag (const uint8_t* ciphertext, uint64_t ciphertextLength, const uint8_t* key, int32_t keyLength,
                 const uint8_t* iv, uint64_t ivLength, uint8_t* tag, uint64_t tagLength);

// The inner steps.
ExpandedKey expandKey (const uint8_t* key, int32_t keyLength);
Block encryptBlock (const Block& input, const ExpandedKey& key);
void subBytes (Block& state);
void shiftRows (Block& state);
void mixColumns (Block& state);

/** GHASH_H over the whole 16-byte blocks of data; bytes beyond the last whole block are ignored. */
Block ghash (const Block& h, const uint8_t* data, size_t length);

/** J0 from H and the IV. */
Block preCounterBlock (const Block& h, const uint8_t* iv, uint64_t ivLength);

/** GCTR from the initial counter block: data XOR the key stream, as many bytes as data. */
std::vector<uint8_t> gctr (const ExpandedKey& key, const Block& initialCounterBlock, const uint8_t* data, size_t length);
} // namespace AesGcm
