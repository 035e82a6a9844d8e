#include "platform/DataFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// It holds the chat log and the secret's key, so it is private from the moment it is made, also
// when its parents are missing too.
TEST (DataFolder, IsMadePrivateWithItsMissingParents)
{
    testsupport::clearTemporaryHome();
    const auto config = testsupport::getTemporaryHome().getChildFile (".config");
    config.deleteRecursively();

    const auto folder = platform::getDataFolder();
    EXPECT_EQ (folder, testsupport::getExpectedDataFolder());
    ASSERT_TRUE (folder.isDirectory());
    EXPECT_EQ (testsupport::permissionsOf (folder), 0700u);
    EXPECT_EQ (platform::getDataFolder(), folder); // an existing one is taken as it is
}
