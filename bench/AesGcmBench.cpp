// Throughput of our AES-GCM (encrypt + computeTag, as one chat send does) against OpenSSL's EVP in the
// same run. Ours is the plain bit-serial form, so the ratio is for information.
#include "messaging/AesGcm.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
// Each timed seal XORs a tag byte into this volatile, so the work has an observable result and
// cannot be optimised away.
volatile uint8_t sink = 0;

/** Best of five runs, in megabytes per second, for a workload of at least 200 ms per run. */
double megabytesPerSecond (size_t messageSize, const std::function<void()>& sealOne)
{
    // Doubles the count (1, 2, 4, …) until one batch takes at least 0.2 s. That count is then used
    // for every measured run.
    int count = 1;
    for (;;)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i)
            sealOne();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed.count() >= 0.2)
            break;
        count *= 2;
    }

    double best = 0.0;
    for (int run = 0; run < 5; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i)
            sealOne();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // This run's throughput in millions of bytes per second, e.g. 100 bytes × 4096 seals in
        // 0.25 s gives about 1.64 MB/s. Only the fastest run is kept.
        best = std::max (best, (double) messageSize * count / elapsed.count() / 1e6);
    }
    return best;
}
} // namespace

int main()
{
    std::vector<uint8_t> key (32), iv (12), tag (16);
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t> (i * 7 + 1);
    for (size_t i = 0; i < iv.size(); ++i)
        iv[i] = static_cast<uint8_t> (i * 13 + 5);

    // One OpenSSL context is reused for every seal, and each seal initialises it again with the
    // key and IV.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::printf ("AES-256-GCM, encrypt + 16-byte tag, 12-byte IV, best of 5 runs\n");
    std::printf ("%10s %14s %14s %10s %14s\n", "message", "ours MB/s", "OpenSSL MB/s", "ratio", "ours us/msg");

    for (size_t size : { size_t (100), size_t (65536) })
    {
        // out has 16 bytes of room past the message, but the tag itself is written into tag.
        std::vector<uint8_t> message (size, 0x5a), out (size + 16);

        const double ours = megabytesPerSecond (size, [&]
        {
            AesGcm::encrypt (message.data(), size, key.data(), 32, iv.data(), 12, out.data());
            AesGcm::computeTag (out.data(), size, key.data(), 32, iv.data(), 12, tag.data(), 16);
            sink = sink ^ tag[0];
        });

        const double openssl = megabytesPerSecond (size, [&]
        {
            int length = 0, finalLength = 0;
            EVP_EncryptInit_ex (ctx, EVP_aes_256_gcm(), nullptr, key.data(), iv.data());
            EVP_EncryptUpdate (ctx, out.data(), &length, message.data(), (int) size);
            EVP_EncryptFinal_ex (ctx, out.data() + length, &finalLength);
            EVP_CIPHER_CTX_ctrl (ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
            sink = sink ^ tag[0];
        });

        // The last column is microseconds per message, the size in bytes over MB/s, e.g. 65536 /
        // 500 MB/s ≈ 131 µs.
        std::printf ("%10zu %14.2f %14.2f %9.1fx %14.2f\n", size, ours, openssl, openssl / ours,
                     (double) size / ours);
    }
    EVP_CIPHER_CTX_free (ctx);
    return 0;
}
