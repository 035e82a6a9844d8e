/*
 * Encrypts data with AES in GCM counter mode and computes a tag over the ciphertext alone, with no
 * additional data. Both public calls expand the key, derive the hash subkey H by encrypting the
 * zero block, and build the pre-counter block j0 from the IV. encrypt runs the counter stream from
 * inc32(j0). computeTag GHASHes the padded ciphertext and its lengths and masks the result with
 * the encryption of j0 itself. No state is kept between calls, so a caller must pass the same key
 * and IV to both.
 */
#include "messaging/AesGcm.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace AesGcm
{
namespace
{
constexpr uint8_t sBox[256] = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76,
    0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0,
    0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15,
    0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75,
    0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84,
    0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf,
    0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8,
    0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2,
    0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73,
    0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb,
    0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79,
    0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08,
    0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a,
    0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e,
    0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16
};

// Each constant is xtime of the one before it, so 0x80 becomes 0x1b and 0x1b becomes 0x36;
// expandKey picks one with i / nk - 1.
constexpr uint8_t roundConstants[10] = { 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36 };

// Multiplies by x in GF(2^8): a left shift, reduced by 0x1b when the top bit falls out, so 0x57
// gives 0xae and 0x80 gives 0x1b.
uint8_t xtime (uint8_t b)
{
    return static_cast<uint8_t> ((b << 1) ^ ((b & 0x80) != 0 ? 0x1b : 0x00));
}

// A block as a 128-bit number in two halves, first byte most significant.
struct Value128
{
    uint64_t high = 0, low = 0;
};

// Reads the bytes big-endian: bytes 0 to 7 fill high and bytes 8 to 15 fill low, each shifting in
// from the right.
Value128 fromBytes (const uint8_t* bytes)
{
    Value128 v;
    for (int i = 0; i < 8; ++i)
    {
        v.high = (v.high << 8) | bytes[i];
        v.low = (v.low << 8) | bytes[8 + i];
    }
    return v;
}

// Inverse of fromBytes: it fills each half from its last byte back, taking the low eight bits and
// then shifting them out.
Block toBytes (Value128 v)
{
    Block b;
    for (int i = 7; i >= 0; --i)
    {
        b[(size_t) i] = static_cast<uint8_t> (v.high);
        b[(size_t) (8 + i)] = static_cast<uint8_t> (v.low);
        v.high >>= 8;
        v.low >>= 8;
    }
    return b;
}

// The standard's bit-serial product in GF(2^128), R = 11100001 || 0^120.
Value128 multiply (Value128 x, Value128 y)
{
    Value128 z;
    Value128 v = y;
    // Bit i of x is counted from the most significant end. v holds y times x^i, and a right shift
    // is one multiplication by x in this bit order; when a bit drops off the low end, the
    // reduction XORs 0xe1 into the top byte.
    for (int i = 0; i < 128; ++i)
    {
        const uint64_t bit = i < 64 ? (x.high >> (63 - i)) & 1 : (x.low >> (127 - i)) & 1;
        if (bit != 0)
        {
            z.high ^= v.high;
            z.low ^= v.low;
        }
        const bool carry = (v.low & 1) != 0;
        v.low = (v.low >> 1) | (v.high << 63);
        v.high >>= 1;
        if (carry)
            v.high ^= 0xe1ull << 56;
    }
    return z;
}

// Rounds the size up to a multiple of 16, so 0 stays 0 and 17 becomes 32.
void appendZerosToBlockBoundary (std::vector<uint8_t>& bytes)
{
    bytes.resize ((bytes.size() + 15) / 16 * 16, 0);
}

// Appends eight bytes, most significant first.
void appendLength64 (std::vector<uint8_t>& bytes, uint64_t value)
{
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes.push_back (static_cast<uint8_t> (value >> shift));
}

// A counter block split into its first 96 bits and its 32-bit counter, and joined again.
struct CounterParts
{
    std::array<uint8_t, 12> prefix;
    uint32_t counter;
};

CounterParts splitCounterBlock (const Block& block)
{
    CounterParts parts;
    std::copy (block.begin(), block.begin() + 12, parts.prefix.begin());
    // The counter is big-endian in bytes 12 to 15.
    parts.counter = (uint32_t (block[12]) << 24) | (uint32_t (block[13]) << 16) | (uint32_t (block[14]) << 8) | block[15];
    return parts;
}

Block joinCounterBlock (const CounterParts& parts)
{
    Block block;
    std::copy (parts.prefix.begin(), parts.prefix.end(), block.begin());
    block[12] = static_cast<uint8_t> (parts.counter >> 24);
    block[13] = static_cast<uint8_t> (parts.counter >> 16);
    block[14] = static_cast<uint8_t> (parts.counter >> 8);
    block[15] = static_cast<uint8_t> (parts.counter);
    return block;
}

// Only the last four bytes change, and a counter of 0xffffffff wraps to 0 without carrying into
// the prefix.
Block inc32 (const Block& block)
{
    auto parts = splitCounterBlock (block);
    ++parts.counter; // unsigned: wraps modulo 2^32
    return joinCounterBlock (parts);
}

// H is the encryption of the all-zero block under the key.
Block hashSubkey (const ExpandedKey& key)
{
    return encryptBlock (Block {}, key);
}
} // namespace

ExpandedKey expandKey (const uint8_t* key, int32_t keyLength)
{
    // The check runs before the key bytes are read, so a bad length throws without touching them.
    if (keyLength != 16 && keyLength != 24 && keyLength != 32)
        throw std::invalid_argument ("Invalid key size");

    const int nk = keyLength / 4;
    ExpandedKey expanded;
    // 16-, 24- and 32-byte keys give 10, 12 and 14 rounds, and so 44, 52 and 60 words.
    expanded.rounds = nk + 6;
    const int words = 4 * (expanded.rounds + 1);
    auto& w = expanded.bytes;
    std::memcpy (w.data(), key, (size_t) keyLength);

    for (int i = nk; i < words; ++i)
    {
        uint8_t temp[4];
        std::memcpy (temp, &w[(size_t) (4 * (i - 1))], 4);
        // Each new word is the word nk back XOR temp. At each multiple of nk, temp is rotated left
        // one byte, substituted, and its first byte is XORed with a round constant.
        if (i % nk == 0)
        {
            const uint8_t first = temp[0];
            temp[0] = static_cast<uint8_t> (sBox[temp[1]] ^ roundConstants[i / nk - 1]);
            temp[1] = sBox[temp[2]];
            temp[2] = sBox[temp[3]];
            temp[3] = sBox[first];
        }
        else if (nk > 6 && i % nk == 4)
        {
            for (auto& b : temp)
                b = sBox[b];
        }
        for (int j = 0; j < 4; ++j)
            w[(size_t) (4 * i + j)] = static_cast<uint8_t> (w[(size_t) (4 * (i - nk) + j)] ^ temp[j]);
    }
    return expanded;
}

void subBytes (Block& state)
{
    for (auto& b : state)
        b = sBox[b];
}

void shiftRows (Block& state)
{
    // The state is column-major: byte r + 4c is row r, column c. Row r turns left by r.
    const Block in = state;
    // Row 0 stays as it is. For row 1, column 3 takes column 0.
    for (int r = 1; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            state[(size_t) (r + 4 * c)] = in[(size_t) (r + 4 * ((c + r) % 4))];
}

void mixColumns (Block& state)
{
    for (size_t c = 0; c < 4; ++c)
    {
        uint8_t* column = &state[4 * c];
        const uint8_t a0 = column[0], a1 = column[1], a2 = column[2], a3 = column[3];
        const uint8_t all = static_cast<uint8_t> (a0 ^ a1 ^ a2 ^ a3);
        // a0 ^ all equals a1 ^ a2 ^ a3, and xtime(a0 ^ a1) adds 2a0 ^ 2a1, giving 2a0 ^ 3a1 ^ a2 ^
        // a3 for the first byte; the other three rotate the same formula.
        column[0] = static_cast<uint8_t> (a0 ^ all ^ xtime (static_cast<uint8_t> (a0 ^ a1)));
        column[1] = static_cast<uint8_t> (a1 ^ all ^ xtime (static_cast<uint8_t> (a1 ^ a2)));
        column[2] = static_cast<uint8_t> (a2 ^ all ^ xtime (static_cast<uint8_t> (a2 ^ a3)));
        column[3] = static_cast<uint8_t> (a3 ^ all ^ xtime (static_cast<uint8_t> (a3 ^ a0)));
    }
}

Block encryptBlock (const Block& input, const ExpandedKey& key)
{
    Block state = input;
    // Round keys follow each other at 16-byte steps in key.bytes.
    auto addRoundKey = [&] (int round)
    {
        for (size_t i = 0; i < 16; ++i)
            state[i] ^= key.bytes[(size_t) (16 * round) + i];
    };

    addRoundKey (0);
    for (int round = 1; round < key.rounds; ++round)
    {
        subBytes (state);
        shiftRows (state);
        mixColumns (state);
        addRoundKey (round);
    }
    // The last round leaves out mixColumns.
    subBytes (state);
    shiftRows (state);
    addRoundKey (key.rounds);
    return state;
}

Block ghash (const Block& h, const uint8_t* data, size_t length)
{
    const auto hValue = fromBytes (h.data());
    Value128 y;
    // Only whole 16-byte blocks are read, so callers pad first. Each step sets y to (y XOR block)
    // times H, starting from zero.
    for (size_t offset = 0; offset + 16 <= length; offset += 16)
    {
        const auto x = fromBytes (data + offset);
        y.high ^= x.high;
        y.low ^= x.low;
        y = multiply (y, hValue);
    }
    return toBytes (y);
}

Block preCounterBlock (const Block& h, const uint8_t* iv, uint64_t ivLength)
{
    // A 12-byte IV becomes IV followed by a counter of 1. Any other length is GHASHed after zero
    // padding, eight zero bytes and its 64-bit bit length, so a 16-byte IV gives two blocks.
    if (ivLength == 12)
    {
        Block j0 {};
        std::copy (iv, iv + 12, j0.begin());
        j0[15] = 1;
        return j0;
    }

    std::vector<uint8_t> input (iv, iv + ivLength);
    appendZerosToBlockBoundary (input);
    appendLength64 (input, 0);
    appendLength64 (input, ivLength * 8);
    return ghash (h, input.data(), input.size());
}

std::vector<uint8_t> gctr (const ExpandedKey& key, const Block& initialCounterBlock, const uint8_t* data, size_t length)
{
    std::vector<uint8_t> out (data, data + length);
    Block counter = initialCounterBlock;
    // The last, shorter piece uses only the first bytes of its key stream block. Empty input
    // encrypts no block and returns empty.
    for (size_t offset = 0; offset < length; offset += 16)
    {
        const auto keyStream = encryptBlock (counter, key);
        const size_t piece = std::min<size_t> (16, length - offset);
        for (size_t i = 0; i < piece; ++i)
            out[offset + i] ^= keyStream[i];
        counter = inc32 (counter);
    }
    return out;
}

void encrypt (const uint8_t* plaintext, uint64_t plaintextLength, const uint8_t* key, int32_t keyLength,
              const uint8_t* iv, uint64_t ivLength, uint8_t* output)
{
    const auto expanded = expandKey (key, keyLength);
    const auto j0 = preCounterBlock (hashSubkey (expanded), iv, ivLength);
    // Finished in a buffer of its own, so output may be the plaintext.
    const auto ciphertext = gctr (expanded, inc32 (j0), plaintext, (size_t) plaintextLength);
    // A null output or empty plaintext writes nothing, while a bad key length has already thrown
    // in expandKey.
    if (output != nullptr && ! ciphertext.empty())
        std::memcpy (output, ciphertext.data(), ciphertext.size());
}

void computeTag (const uint8_t* ciphertext, uint64_t ciphertextLength, const uint8_t* key, int32_t keyLength,
                 const uint8_t* iv, uint64_t ivLength, uint8_t* tag, uint64_t tagLength)
{
    const auto expanded = expandKey (key, keyLength);
    const auto h = hashSubkey (expanded);
    const auto j0 = preCounterBlock (h, iv, ivLength);

    // For a 20-byte ciphertext, padding gives 32 bytes and the two lengths bring it to 48, which
    // is three GHASH blocks.
    std::vector<uint8_t> input (ciphertext, ciphertext + ciphertextLength);
    appendZerosToBlockBoundary (input);
    appendLength64 (input, 0); // no additional data
    appendLength64 (input, ciphertextLength * 8);
    const auto s = ghash (h, input.data(), input.size());

    const auto full = gctr (expanded, j0, s.data(), s.size());
    // A tagLength above 16 still copies only 16 bytes.
    std::memcpy (tag, full.data(), (size_t) std::min<uint64_t> (tagLength, 16));
}
} // namespace AesGcm
