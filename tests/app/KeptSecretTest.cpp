// A sealed secret the program cannot open (its key file missing, replaced by another key, or
// unreadable) stays stored across every save until a new secret is set, and is never printed.
#include "app/Settings.h"
#include "platform/SecretProtection.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

using platform::SecretProtection;

namespace
{
const juce::String secret = "0123456789abcdef0123456789ABCDEF";
const juce::String newSecret = "fedcba9876543210FEDCBA9876543210";

struct KeyMishap
{
    const char* name;
    std::function<void (const juce::File& key)> apply;
    bool keyIsReadable; // so a new secret can be sealed under it, or a new key made in its place
};

const KeyMishap keyMishaps[] = {
    { "missing", [] (const juce::File& key) { ASSERT_TRUE (key.deleteFile()); }, true },
    { "replaced", [] (const juce::File& key)
      {
          juce::MemoryBlock other (32);
          for (size_t i = 0; i < other.getSize(); ++i)
              other[i] = (char) (i * 7 + 1);
          ASSERT_TRUE (key.replaceWithData (other.getData(), other.getSize()));
      },
      true },
    { "unreadable", [] (const juce::File& key) { ASSERT_EQ (::chmod (key.getFullPathName().toRawUTF8(), 0), 0); }, false },
};

void PrintTo (const KeyMishap& mishap, std::ostream* out)
{
    *out << mishap.name;
}

class KeptSecretTest : public ::testing::TestWithParam<KeyMishap>
{
protected:
    void SetUp() override
    {
        testsupport::clearTemporaryHome();
        file = Settings::getDefaultFile();
        key = file.getSiblingFile ("secret.key");

        Settings first;
        first.setDefaults();
        first.secret = secret;
        ASSERT_TRUE (first.save (file, {}));
        sealed = storedSecret();
        ASSERT_TRUE (SecretProtection::isProtected (sealed));
        keyBytes = testsupport::readBytes (key);
        ASSERT_EQ (keyBytes.getSize(), 32u);
    }

    void TearDown() override { ::chmod (key.getFullPathName().toRawUTF8(), 0600); }

    juce::String storedSecret() const { return juce::JSON::parse (file.loadFileAsString())["secret"].toString(); }

    void restoreKey()
    {
        ASSERT_TRUE (key.replaceWithData (keyBytes.getData(), keyBytes.getSize()));
        ::chmod (key.getFullPathName().toRawUTF8(), 0600);
    }

    // Runs fn with file permissions holding for it (the tests run as root), its output captured.
    static juce::String run (const std::function<void()>& fn)
    {
        testing::internal::CaptureStdout();
        testsupport::runWithoutPermissionOverride ([&] { fn(); return true; });
        return testing::internal::GetCapturedStdout();
    }

    juce::File file, key;
    juce::String sealed;
    juce::MemoryBlock keyBytes;
};
} // namespace

TEST_P (KeptSecretTest, ASecretThatDoesNotOpenStaysStoredAcrossEverySaveAndOpensOnceTheKeyIsBack)
{
    GetParam().apply (key);

    Settings loaded;
    const auto output = run ([&] { ASSERT_TRUE (loaded.load (file)); });
    EXPECT_TRUE (loaded.secret.isEmpty());
    EXPECT_TRUE (output.contains ("Error: the chat secret stored in settings.json could not be opened")) << output;
    EXPECT_FALSE (output.contains (secret));

    // A save of other settings, and one from a record built afresh as the settings window does.
    loaded.mainOffset = 2.5;
    run ([&] { ASSERT_TRUE (loaded.save (file, {})); });
    EXPECT_EQ (storedSecret(), sealed);
    Settings fresh;
    fresh.setDefaults();
    fresh.takeStoredSecretFrom (loaded);
    run ([&] { ASSERT_TRUE (fresh.save (file, {})); });
    EXPECT_EQ (storedSecret(), sealed);
    run ([&] { ASSERT_TRUE (fresh.save (file, {})); });
    EXPECT_EQ (storedSecret(), sealed);

    restoreKey();
    Settings again;
    ASSERT_TRUE (again.load (file));
    EXPECT_EQ (again.secret, secret);
}

TEST_P (KeptSecretTest, ANewSecretReplacesItOnlyWhenItCanBeSealed)
{
    GetParam().apply (key);
    Settings loaded;
    run ([&] { loaded.load (file); });

    loaded.secret = newSecret;
    const auto output = run ([&] { ASSERT_TRUE (loaded.save (file, {})); });
    EXPECT_FALSE (output.contains (newSecret));

    if (GetParam().keyIsReadable)
    {
        // The operator set a new one: it is stored, sealed, and opens.
        EXPECT_NE (storedSecret(), sealed);
        EXPECT_EQ (SecretProtection::unprotect (storedSecret()), newSecret);
        return;
    }

    // A key that cannot be read is never replaced: a new one would lose every secret sealed under it.
    EXPECT_TRUE (output.contains ("Error: the chat secret could not be protected and is not saved")) << output;
    EXPECT_EQ (storedSecret(), sealed);
    ::chmod (key.getFullPathName().toRawUTF8(), 0600);
    EXPECT_EQ (testsupport::readBytes (key), keyBytes);
    Settings again;
    ASSERT_TRUE (again.load (file));
    EXPECT_EQ (again.secret, secret);
}

INSTANTIATE_TEST_SUITE_P (EveryKeyMishap, KeptSecretTest, ::testing::ValuesIn (keyMishaps),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (KeptSecret, AClearedSecretThatOpenedIsStoredEmpty)
{
    testsupport::clearTemporaryHome();
    const auto file = Settings::getDefaultFile();
    Settings s;
    s.setDefaults();
    s.secret = secret;
    ASSERT_TRUE (s.save (file, {}));

    Settings loaded;
    ASSERT_TRUE (loaded.load (file));
    loaded.secret = {};
    ASSERT_TRUE (loaded.save (file, {}));
    EXPECT_EQ (juce::JSON::parse (file.loadFileAsString())["secret"].toString(), "");
}
