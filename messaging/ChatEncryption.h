#pragma once

#include "messaging/ChatKey.h"

#include <cstdint>
#include <functional>
#include <vector>

/** A chat bundle is the text's length plus these: the nonce in front, the tag behind. */
constexpr size_t chatNonceBytes = 12;
constexpr size_t chatTagBytes = 16;
constexpr size_t chatBundleOverhead = chatNonceBytes + chatTagBytes;

/** Where a chat nonce comes from: fills the bytes, or returns false when it cannot. */
using NonceSource = std::function<bool (uint8_t* bytes, size_t count)>;

/** The operating system's random source. */
NonceSource systemNonceSource();

/** The chat bundle for a UTF-8 text under the chat key: a fresh 12-byte nonce (the GCM IV), the
    ciphertext and the 16-byte tag, n + 28 bytes. Empty when no nonce could be drawn: a message is
    never sealed under a fixed or repeated nonce. */
std::vector<uint8_t> encryptMessage (const std::vector<uint8_t>& text, const ChatKey::Bytes& key,
                                     const NonceSource& drawNonce = systemNonceSource());
