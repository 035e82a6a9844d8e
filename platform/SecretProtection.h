#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace platform
{
/** Keeps a per-user secret at rest so that only the same user account can recover it.

    The stored form is base64 of a blob that starts with a fixed marker and a version byte; how
    the rest is sealed depends on the platform (a key file of the user's and AES-256-GCM here,
    the system's per-user data protection on Windows). */
class SecretProtection
{
public:
    /** The stored form of a secret: empty for an empty secret, and empty too when sealing fails,
        since the secret is never stored in clear. */
    static juce::String protect (const juce::String& secret);

    /** The secret from its stored form. A text that is not in the protected form is the secret
        itself in clear; a protected form that does not open gives an empty secret. */
    static juce::String unprotect (const juce::String& stored);

    /** The same, but no value at all for a protected form that does not open (its key is missing,
        unreadable or another one, or the form is damaged). */
    static std::optional<juce::String> tryUnprotect (const juce::String& stored);

    /** Whether a stored text is in the protected form (it may still fail to open). */
    static bool isProtected (const juce::String& stored);

    /** Makes a file readable and writable by its owner only. A link in its place is refused (false),
        never followed. */
    static bool restrictToOwner (const juce::File& file);

    /** The file that holds the key secrets are sealed with; none where the system keeps it. */
    static juce::File getKeyFile();

private:
    // What each platform implements: the body of the blob after the marker and version byte.
    static std::optional<juce::MemoryBlock> seal (const juce::MemoryBlock& clear, const juce::MemoryBlock& header);
    static std::optional<juce::MemoryBlock> open (const juce::MemoryBlock& sealed, const juce::MemoryBlock& header);
    static const juce::uint8 formatVersion;
};
} // namespace platform
