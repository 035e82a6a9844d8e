/*
 * Checks SecretProtection, which seals secrets with AES-256-GCM under a 32-byte key kept as
 * secret.key in the data folder, and returns the sealed form as Base64 text. SetUp gives each test
 * a cleared home. A local OpenSSL decryptor opens stored forms from the layout alone, showing that
 * the format can be read without the class. The tests cover clear and empty values, a lost, short
 * or unreadable key, how a new key is created, and restrictToOwner.
 */
#include "platform/DataFolder.h"
#include "platform/SecretProtection.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <sys/stat.h>

using platform::SecretProtection;

namespace
{
class SecretProtectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::clearTemporaryHome();
        keyFile = platform::getDataFolder().getChildFile ("secret.key");
    }

    juce::File keyFile;
};

juce::MemoryBlock fromBase64 (const juce::String& text)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (juce::Base64::convertFromBase64 (out, text));
    return out.getMemoryBlock();
}

// Opens a stored form with OpenSSL directly, from the layout alone: marker and version (also the
// authenticated data), nonce, ciphertext, tag.
std::optional<std::string> openWithOpenSsl (const juce::String& stored, const juce::MemoryBlock& key)
{
    // The 7-byte header is compared whole against the marker and is also fed in as authenticated
    // data, so a changed header fails the tag check. Anything shorter than header, nonce and tag
    // together (35 bytes) is refused.
    const auto blob = fromBase64 (stored);
    const auto* bytes = static_cast<const unsigned char*> (blob.getData());
    const std::size_t headerSize = 7, ivSize = 12, tagSize = 16;
    if (blob.getSize() < headerSize + ivSize + tagSize || std::memcmp (bytes, "HVSEAL\x01", headerSize) != 0)
        return std::nullopt;

    const auto clearSize = blob.getSize() - headerSize - ivSize - tagSize;
    std::string clear (clearSize, '\0');
    std::vector<unsigned char> tag (bytes + blob.getSize() - tagSize, bytes + blob.getSize());

    auto* ctx = EVP_CIPHER_CTX_new();
    int length = 0;
    // The nonce follows the header, and the clear text is decrypted from everything between the
    // nonce and the final 16-byte tag.
    const bool ok = EVP_DecryptInit_ex (ctx, EVP_aes_256_gcm(), nullptr, static_cast<const unsigned char*> (key.getData()),
                                        bytes + headerSize) == 1
                    && EVP_DecryptUpdate (ctx, nullptr, &length, bytes, (int) headerSize) == 1
                    && EVP_DecryptUpdate (ctx, reinterpret_cast<unsigned char*> (clear.data()), &length,
                                          bytes + headerSize + ivSize, (int) clearSize) == 1
                    && EVP_CIPHER_CTX_ctrl (ctx, EVP_CTRL_GCM_SET_TAG, (int) tagSize, tag.data()) == 1
                    && EVP_DecryptFinal_ex (ctx, nullptr, &length) == 1;
    EVP_CIPHER_CTX_free (ctx);
    return ok ? std::optional<std::string> (clear) : std::nullopt;
}

} // namespace

TEST_F (SecretProtectionTest, SealsWithAesGcmUnderAPrivateKeyFile)
{
    // An ASCII secret, one with multi-byte UTF-8 characters, and a one-character one; each is
    // round-tripped and also opened directly.
    const juce::String secrets[] = {
        "0123456789abcdef0123456789ABCDEF",
        juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x8e\xa7"),
        "x",
    };

    for (const auto& secret : secrets)
    {
        const auto stored = SecretProtection::protect (secret);
        EXPECT_TRUE (SecretProtection::isProtected (stored)) << stored;
        EXPECT_EQ (SecretProtection::unprotect (stored), secret);

        const auto key = testsupport::readBytes (keyFile);
        ASSERT_EQ (key.getSize(), 32u);
        EXPECT_EQ (openWithOpenSsl (stored, key).value_or ("(did not open)"), secret.toStdString());
    }

    EXPECT_EQ (testsupport::permissionsOf (keyFile), 0600u);
    EXPECT_FALSE (SecretProtection::protect (secrets[0]).contains (secrets[0]));
    // A fresh nonce every time: the same secret never gives the same text twice.
    EXPECT_NE (SecretProtection::protect ("same"), SecretProtection::protect ("same"));
}

TEST_F (SecretProtectionTest, ClearAndEmptyValuesPassThrough)
{
    // Empty seals to empty, and unsealing text that is not a sealed form returns it unchanged;
    // neither touches the key file.
    EXPECT_EQ (SecretProtection::protect ({}), "");
    EXPECT_EQ (SecretProtection::unprotect ({}), "");
    EXPECT_EQ (SecretProtection::unprotect ("a secret typed in clear"), "a secret typed in clear");
    EXPECT_FALSE (keyFile.exists()); // nothing was sealed, so no key was needed
}

TEST_F (SecretProtectionTest, ALostOrBrokenKeyGivesAnEmptySecretAndIsReplacedOnTheNextSeal)
{
    const auto stored = SecretProtection::protect ("kept");
    ASSERT_EQ (SecretProtection::unprotect (stored), "kept");

    // With the key deleted, and then replaced by too few bytes, the old form opens to empty rather
    // than raising an error.
    ASSERT_TRUE (keyFile.deleteFile());
    EXPECT_EQ (SecretProtection::unprotect (stored), "");

    ASSERT_TRUE (keyFile.replaceWithText ("too short"));
    EXPECT_EQ (SecretProtection::unprotect (stored), "");

    // The next seal writes a fresh 32-byte key at 0600 in place of the broken one, which leaves
    // the first form unreadable for good.
    const auto resealed = SecretProtection::protect ("kept");
    EXPECT_EQ (keyFile.getSize(), 32);
    EXPECT_EQ (testsupport::permissionsOf (keyFile), 0600u);
    EXPECT_EQ (SecretProtection::unprotect (resealed), "kept");
    EXPECT_EQ (SecretProtection::unprotect (stored), ""); // sealed under the lost key
}

TEST_F (SecretProtectionTest, AKeyFileThatCannotBeReadIsNeverReplaced)
{
    const auto stored = SecretProtection::protect ("kept");
    const auto key = testsupport::readBytes (keyFile);
    // Mode 0 makes the key unreadable. protect must then return empty and tryUnprotect nothing,
    // rather than treating the key as lost and writing a new one.
    ASSERT_EQ (::chmod (keyFile.getFullPathName().toRawUTF8(), 0), 0);

    const auto sealedWithoutKey = testsupport::runWithoutPermissionOverride ([] { return SecretProtection::protect ("new"); });
    const auto opened = testsupport::runWithoutPermissionOverride ([&] { return SecretProtection::tryUnprotect (stored); });
    ::chmod (keyFile.getFullPathName().toRawUTF8(), 0600);

    EXPECT_EQ (sealedWithoutKey, "");
    EXPECT_FALSE (opened.has_value());
    // The key bytes are unchanged, and with the mode restored the old form opens again.
    EXPECT_EQ (testsupport::readBytes (keyFile), key);
    EXPECT_EQ (SecretProtection::unprotect (stored), "kept");
}

TEST_F (SecretProtectionTest, ANewKeyIsMadeInPlaceWithNothingLeftBeside)
{
    // Made by an exclusive create, which every file system has; no hard link, no temporary file.
    ASSERT_TRUE (SecretProtection::protect ("x").isNotEmpty());
    // One link and one matching name in the folder show that no second name or leftover temporary
    // was used to make the key.
    struct stat info {};
    ASSERT_EQ (stat (keyFile.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_nlink, 1u);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_EQ (keyFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, "secret.key*").size(), 1);
}

TEST_F (SecretProtectionTest, RestrictToOwnerLeavesOnlyTheOwnersReadAndWrite)
{
    const auto file = platform::getDataFolder().getChildFile ("private.txt");
    ASSERT_TRUE (file.replaceWithText ("x"));
    // Starts from read and write for everyone, so the check shows that the group and other bits
    // are removed.
    chmod (file.getFullPathName().toRawUTF8(), 0666);

    EXPECT_TRUE (SecretProtection::restrictToOwner (file));
    EXPECT_EQ (testsupport::permissionsOf (file), 0600u);
}
