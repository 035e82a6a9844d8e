// The file primitives the program writes its data folder with: none of them writes through a link,
// changes the mode of what a link points to, or takes a link for the file it should be.
#include "platform/NoFollowFiles.h"
#include "platform/PrivateFiles.h"
#include "platform/SecretProtection.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

TEST (NoFollowFiles, NothingOpensThroughALinkOrChangesWhatItPointsTo)
{
    // These are the four things that can stand at the path before the primitives run. Each case
    // starts from a cleared home, with elsewhere.txt at mode 0644 as the file a link might reach.
    enum class Place
    {
        nothing,
        file,
        linkToFile,
        linkToNowhere
    };
    struct Case
    {
        const char* what;
        Place place;
    };
    const Case cases[] { { "nothing there", Place::nothing },
                         { "a file there", Place::file },
                         { "a link to a file", Place::linkToFile },
                         { "a link to nowhere", Place::linkToNowhere } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testsupport::clearTemporaryHome();
        const auto home = testsupport::getTemporaryHome();
        const auto path = home.getChildFile ("kept.txt");
        const auto pointedTo = home.getChildFile ("elsewhere.txt");
        ASSERT_TRUE (pointedTo.replaceWithText ("theirs", false, false, nullptr));
        ::chmod (pointedTo.getFullPathName().toRawUTF8(), 0644);
        if (c.place == Place::file)
        {
            ASSERT_TRUE (path.replaceWithText ("ours", false, false, nullptr));
        }
        // Both kinds count as a link, including a link to nowhere, which isLink must see without
        // following it.
        const bool link = c.place == Place::linkToFile || c.place == Place::linkToNowhere;
        if (link)
        {
            const auto target = c.place == Place::linkToFile ? pointedTo : home.getChildFile ("missing.txt");
            ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), path.getFullPathName().toRawUTF8()), 0);
        }
        EXPECT_EQ (platform::isLink (path), link);

        {
            // NewFile opens only when nothing is at the path. Any existing entry, even a dangling
            // link, makes it refuse, report alreadyExisted and fail to write.
            platform::NewFile created (path, true);
            EXPECT_EQ (created.isOpen(), c.place == Place::nothing);
            EXPECT_EQ (created.alreadyExisted(), c.place != Place::nothing);
            EXPECT_EQ (created.write ("new", 3), c.place == Place::nothing);
        }
        // Only a newly created file is checked for mode 0600 and then removed, so in that case
        // AppendOnlyFile below also meets an empty path.
        if (c.place == Place::nothing)
        {
            EXPECT_EQ (testsupport::permissionsOf (path), 0600u);
            path.deleteFile();
        }

        // AppendOnlyFile opens both a missing path and a plain file, but refuses a link and
        // reports it through isLink; restrictToOwner likewise fails on a link.
        platform::AppendOnlyFile log (path);
        EXPECT_EQ (log.isOpen(), ! link);
        EXPECT_EQ (log.isLink(), link);
        EXPECT_EQ (platform::SecretProtection::restrictToOwner (path), ! link);
        // Neither primitive created the dangling link's target by going through the link.
        EXPECT_FALSE (home.getChildFile ("missing.txt").exists());

        // A move over a link replaces the link itself.
        const auto replacement = home.getChildFile ("replacement.txt");
        ASSERT_TRUE (replacement.replaceWithText ("replacement", false, false, nullptr));
        EXPECT_TRUE (platform::moveFileOver (replacement, path));
        EXPECT_FALSE (platform::isLink (path));
        EXPECT_EQ (path.loadFileAsString(), "replacement");

        // In every case, the file a link pointed to keeps its text and its 0644 mode.
        EXPECT_EQ (pointedTo.loadFileAsString(), "theirs");
        EXPECT_EQ (testsupport::permissionsOf (pointedTo), 0644u);
    }
}

TEST (NoFollowFiles, TemporaryFilesAreNamedForTheirTargetAndNoOtherNameIsTakenForOne)
{
    testsupport::clearTemporaryHome();
    const auto target = testsupport::getTemporaryHome().getChildFile ("settings.json");
    // Two temporaries for one target must get different names, both in the target's folder; the
    // one asked for with true is mode 0600.
    const auto first = platform::NewFile::createTemporaryFor (target, false);
    const auto second = platform::NewFile::createTemporaryFor (target, true);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first->getFile(), second->getFile());
    EXPECT_EQ (first->getFile().getParentDirectory(), target.getParentDirectory());
    EXPECT_EQ (testsupport::permissionsOf (second->getFile()), 0600u);
    EXPECT_EQ (platform::temporaryTarget (first->getFile().getFileName()), "settings.json");

    // Each of these near misses yields no target: a plain name, uppercase hex digits, a missing
    // .tmp, an empty target, and numbers of 0 or eleven digits.
    for (const auto* name : { "settings.json", "settings_temp1a2b3c4d.json", ".settings.json", ".settings.json.tmp",
                              ".settings.json~halvane-.tmp", ".settings.json~halvane-12-0123456789abcdef",
                              ".settings.json~halvane-12-0123456789ABCDEF.tmp", ".~halvane-12-0123456789abcdef.tmp",
                              ".x~halvane-0-0123456789abcdef.tmp", ".x~halvane-99999999999-0123456789abcdef.tmp" })
        EXPECT_EQ (platform::temporaryTarget (name), "") << name;
    // A target that itself holds ~ still comes back whole.
    EXPECT_EQ (platform::temporaryTarget (".a~b~halvane-12-0123456789abcdef.tmp"), "a~b");
}
