/*
 * Seals and opens secrets with the Windows per-user data protection API, passing the caller's
 * header as extra entropy, so opening needs the same user and the same header bytes. The caller's
 * blocks are handed to the system by pointer. The system's output is copied into a MemoryBlock,
 * then wiped and freed.
 */
#include "platform/SecretProtection.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>
#include <dpapi.h>

namespace platform
{
// Version 2: the system's per-user data protection; the header is its extra entropy.
const juce::uint8 SecretProtection::formatVersion = 2;

namespace
{
DATA_BLOB toBlob (const juce::MemoryBlock& block)
{
    // The blob borrows the block's own bytes, so the block must outlive the call that uses it.
    return { (DWORD) block.getSize(), static_cast<BYTE*> (const_cast<void*> (block.getData())) };
}

std::optional<juce::MemoryBlock> takeBlob (DATA_BLOB& out)
{
    juce::MemoryBlock result (out.pbData, out.cbData);
    // Wiped before freeing so the opened clear text does not linger in the released system buffer.
    SecureZeroMemory (out.pbData, out.cbData);
    LocalFree (out.pbData);
    return result;
}
} // namespace

std::optional<juce::MemoryBlock> SecretProtection::seal (const juce::MemoryBlock& clear, const juce::MemoryBlock& header)
{
    auto in = toBlob (clear);
    auto entropy = toBlob (header);
    DATA_BLOB out {};

    // CRYPTPROTECT_UI_FORBIDDEN makes the call fail rather than prompt; any failure gives an empty
    // optional.
    if (! CryptProtectData (&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    return takeBlob (out);
}

std::optional<juce::MemoryBlock> SecretProtection::open (const juce::MemoryBlock& sealed, const juce::MemoryBlock& header)
{
    auto in = toBlob (sealed);
    auto entropy = toBlob (header);
    DATA_BLOB out {};

    // Fails, giving no value, when the header differs from the one used to seal.
    if (! CryptUnprotectData (&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    return takeBlob (out);
}

juce::File SecretProtection::getKeyFile()
{
    return {}; // the system keeps it
}

bool SecretProtection::restrictToOwner (const juce::File&)
{
    // The roaming profile folder already admits only its user.
    return true;
}
} // namespace platform
