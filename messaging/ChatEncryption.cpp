/*
 * Builds a chat bundle in a single buffer: the nonce is drawn into its front, the text is copied
 * behind it and encrypted in place, and the tag over that ciphertext fills the last 16 bytes.
 */
#include "messaging/ChatEncryption.h"

#include "messaging/AesGcm.h"
#include "platform/SystemRandom.h"

namespace
{
constexpr size_t nonceSize = chatNonceBytes;
constexpr size_t tagSize = chatTagBytes;
} // namespace

NonceSource systemNonceSource()
{
    return platform::fillWithSystemRandom;
}

std::vector<uint8_t> encryptMessage (const std::vector<uint8_t>& text, const ChatKey::Bytes& key,
                                     const NonceSource& drawNonce)
{
    std::vector<uint8_t> bundle (nonceSize + text.size() + tagSize);
    uint8_t* nonce = bundle.data();
    uint8_t* ciphertext = nonce + nonceSize;
    // A missing or failing source returns empty before any encryption, so no bundle leaves with
    // unfilled nonce bytes.
    if (drawNonce == nullptr || ! drawNonce (nonce, nonceSize))
        return {};

    std::copy (text.begin(), text.end(), ciphertext);
    AesGcm::encrypt (ciphertext, text.size(), key.data(), (int32_t) key.size(), nonce, nonceSize, ciphertext);
    AesGcm::computeTag (ciphertext, text.size(), key.data(), (int32_t) key.size(), nonce, nonceSize,
                        ciphertext + text.size(), tagSize);
    return bundle;
}
