// The secret layer's Windows implementation, run under Wine by scripts/windows-check: what the Linux
// tests ask of the Linux layer, asked of the system's per-user data protection. No test framework
// builds for Windows here, so each check prints its failure and the exit code counts them.

#include "app/Settings.h"
#include "platform/DataFolder.h"
#include "platform/SecretProtection.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>
#include <dpapi.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using platform::SecretProtection;

namespace
{
int failures = 0;

void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::printf ("FAILED: %s\n", what);
        ++failures;
    }
}

juce::MemoryBlock fromBase64 (const juce::String& text)
{
    juce::MemoryOutputStream out;
    juce::Base64::convertFromBase64 (out, text);
    return out.getMemoryBlock();
}

juce::String toBase64 (const juce::MemoryBlock& block) { return juce::Base64::toBase64 (block.getData(), block.getSize()); }

// A blob in our stored form whose body the system sealed with other entropy than the form's header:
// what a secret protected under another key looks like to this layer.
juce::String sealedUnderOtherEntropy (const juce::String& secret)
{
    const juce::MemoryBlock clear (secret.toRawUTF8(), secret.getNumBytesAsUTF8());
    const char otherEntropy[] = "another key";
    DATA_BLOB in { (DWORD) clear.getSize(), static_cast<BYTE*> (const_cast<void*> (clear.getData())) };
    DATA_BLOB entropy { (DWORD) sizeof (otherEntropy), reinterpret_cast<BYTE*> (const_cast<char*> (otherEntropy)) };
    DATA_BLOB out {};
    if (! CryptProtectData (&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return {};

    auto blob = fromBase64 (SecretProtection::protect (secret));
    blob.setSize (7); // marker and version
    blob.append (out.pbData, out.cbData);
    LocalFree (out.pbData);
    return toBase64 (blob);
}

void sealAndOpen()
{
    const juce::String secrets[] = {
        "0123456789abcdef0123456789ABCDEF", // 32 bytes, as the chat key is
        juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x8e\xa7"),
        "x",
    };
    for (const auto& secret : secrets)
    {
        const auto stored = SecretProtection::protect (secret);
        check (SecretProtection::isProtected (stored), "a sealed secret is in the protected form");
        const auto blob = fromBase64 (stored);
        const auto* blobBytes = static_cast<const char*> (blob.getData());
        const auto* clear = secret.toRawUTF8();
        const auto clearSize = secret.getNumBytesAsUTF8();
        check (clearSize < 8
                   || std::search (blobBytes, blobBytes + blob.getSize(), clear, clear + clearSize) == blobBytes + blob.getSize(),
               "the sealed blob holds no clear text");
        check (SecretProtection::unprotect (stored) == secret, "seal then open gives the secret back");
    }
    check (SecretProtection::protect ("same") != SecretProtection::protect ("same"),
           "the same secret never gives the same text twice");
    check (SecretProtection::protect ({}).isEmpty(), "an empty secret is stored empty");
    check (SecretProtection::unprotect ("typed in clear") == "typed in clear", "a clear value passes through");
}

void foreignAndDamagedBlobsOpenEmpty()
{
    const juce::String secret = "0123456789abcdef0123456789ABCDEF";
    const auto foreign = sealedUnderOtherEntropy (secret);
    check (SecretProtection::isProtected (foreign), "the foreign blob is in the protected form");
    check (SecretProtection::unprotect (foreign).isEmpty(), "a blob from another key opens to the empty secret");

    const auto good = fromBase64 (SecretProtection::protect (secret));
    // Our version byte (a damaged marker makes a clear value), then every byte of the sealed data and its signature, which end the system's
    // blob. (Wine, unlike Windows, ignores some fields of the blob's header, so those are not asked of it.)
    std::vector<size_t> positions { 6 };
    for (size_t at = good.getSize() - 64; at < good.getSize(); ++at)
        positions.push_back (at);
    for (const auto at : positions)
    {
        auto damaged = good;
        static_cast<char*> (damaged.getData())[at] ^= 0x01;
        if (! SecretProtection::unprotect (toBase64 (damaged)).isEmpty())
        {
            std::printf ("FAILED: a blob damaged at byte %d of %d opened\n", (int) at, (int) good.getSize());
            ++failures;
        }
    }

    auto cut = good;
    cut.setSize (good.getSize() - 8);
    check (SecretProtection::unprotect (toBase64 (cut)).isEmpty(), "a cut blob opens to the empty secret");
    check (SecretProtection::unprotect ("SFZTRUFM!!!").isEmpty(), "a blob that is not base64 opens to the empty secret");

    auto linuxForm = good;
    static_cast<char*> (linuxForm.getData())[6] = 1; // the key-file form's version
    check (SecretProtection::unprotect (toBase64 (linuxForm)).isEmpty(), "another version opens to the empty secret");
}

void theSettingsFileHoldsTheSecretOnlyProtected()
{
    const juce::String secret = "0123456789abcdef0123456789ABCDEF";
    const auto file = Settings::getDefaultFile();
    check (file.getParentDirectory().createDirectory().wasOk(), "the data folder can be made");

    Settings s;
    s.setDefaults();
    s.secret = secret;
    check (s.save (file, {}), "settings.json is written");

    const auto text = file.loadFileAsString();
    check (! text.contains (secret), "settings.json holds no clear secret");
    check (SecretProtection::isProtected (juce::JSON::parse (text)["secret"].toString()),
           "settings.json holds the secret in the protected form");

    Settings loaded;
    check (loaded.load (file), "settings.json reads back");
    check (loaded.secret == secret, "the secret reads back from settings.json");
    check (SecretProtection::restrictToOwner (file), "the file is private to its user");

    loaded.secret = {};
    check (loaded.save (file, {}) && juce::JSON::parse (file.loadFileAsString())["secret"].toString().isEmpty(),
           "an empty secret is stored as an empty string");
}
} // namespace

int main()
{
    std::printf ("Data folder: %s\n", platform::getDataFolder().getFullPathName().toRawUTF8());
    sealAndOpen();
    foreignAndDamagedBlobsOpenEmpty();
    theSettingsFileHoldsTheSecretOnlyProtected();
    std::printf ("%s: %d failed\n", failures == 0 ? "secret protection on Windows passed" : "secret protection on Windows FAILED",
                 failures);
    return failures == 0 ? 0 : 1;
}
