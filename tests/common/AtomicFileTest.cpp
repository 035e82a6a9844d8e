/*
 * Checks writeFileAtomically: a failed write leaves the existing file unchanged with no temporary
 * beside it, a directory at the target is refused, and a later write succeeds.
 */
#include "common/AtomicFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
bool writeText (const juce::File& target, const juce::String& text)
{
    // Writes UTF-8 with no byte order mark and no line-ending conversion, so the file reads back
    // equal to the string.
    return writeFileAtomically (target, [&text] (juce::OutputStream& out) { return out.writeText (text, false, false, nullptr); });
}
} // namespace

TEST (AtomicFile, AFailedWriteLeavesTheOldFileByteForByte)
{
    testsupport::clearTemporaryHome();
    const auto folder = testsupport::getTemporaryHome().getChildFile ("files");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("data.json");
    const juce::String old = "{\n  \"old\": true\n}";
    ASSERT_TRUE (writeText (target, old));

    {
        testsupport::ScopedFileSizeLimit limit (8);
        // The 400 characters of "new " repeated 100 times exceed the limit of 8, so this write
        // must fail.
        EXPECT_FALSE (writeText (target, juce::String::repeatedString ("new ", 100)));
    }

    EXPECT_EQ (target.loadFileAsString(), old);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1); // no temporary left behind

    // A directory in the file's place is not replaced.
    const auto directory = folder.getChildFile ("dir.json");
    ASSERT_TRUE (directory.createDirectory());
    EXPECT_FALSE (writeText (directory, "x"));
    EXPECT_TRUE (directory.isDirectory());

    // Once the limit's scope has ended, the same target takes a new write.
    EXPECT_TRUE (writeText (target, "new"));
    EXPECT_EQ (target.loadFileAsString(), "new");
}
