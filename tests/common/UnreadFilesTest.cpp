#include "common/AtomicFile.h"
#include "common/UnreadFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
class UnreadFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::clearTemporaryHome();
        folder = testsupport::getTemporaryHome().getChildFile ("data");
        ASSERT_TRUE (folder.createDirectory());
        file = folder.getChildFile ("show.json");
        ASSERT_TRUE (file.replaceWithText (original));
    }

    bool writeNew() { return writeFileAtomically (file, "new", 3); }

    juce::Array<juce::File> copies() const
    {
        auto found = folder.findChildFiles (juce::File::findFiles, false, "show.json.unreadable-*");
        found.sort();
        return found;
    }

    const juce::String original = "{ \"cut short";
    juce::File folder, file;
};
} // namespace

TEST_F (UnreadFilesTest, AFileThatReadWholeIsWrittenOverWithoutACopy)
{
    EXPECT_TRUE (writeNew()); // never noted
    UnreadFiles::noteRead (file, 3);
    UnreadFiles::noteRead (file, 0); // a later whole read forgets the earlier one
    EXPECT_TRUE (writeNew());
    EXPECT_TRUE (copies().isEmpty());
    EXPECT_EQ (file.loadFileAsString(), "new");
}

TEST_F (UnreadFilesTest, TheFirstWriteAfterAnIncompleteReadKeepsTheOriginalBytesOnce)
{
    UnreadFiles::noteRead (file, 2);
    testing::internal::CaptureStdout();
    EXPECT_TRUE (writeNew());
    const auto output = juce::String (testing::internal::GetCapturedStdout());

    ASSERT_EQ (copies().size(), 1);
    const auto copy = copies()[0];
    EXPECT_EQ (copy.loadFileAsString(), original);
    EXPECT_EQ (file.loadFileAsString(), "new");
    const auto stamp = copy.getFileName().fromFirstOccurrenceOf ("show.json.unreadable-", false, false);
    EXPECT_TRUE (stamp.length() == 19 && stamp[10] == 'T' && stamp.containsOnly ("0123456789-T")) << stamp;

    // One line naming both files and the count.
    EXPECT_EQ (output, "Kept " + file.getFullPathName() + " as " + copy.getFullPathName()
                           + " before writing over it (2 records dropped)\n");

    // The note is used up: later writes of the same run copy nothing.
    EXPECT_TRUE (writeNew());
    EXPECT_EQ (copies().size(), 1);
}

TEST_F (UnreadFilesTest, TwoOccasionsGiveTwoCopiesAndNeitherIsOverwritten)
{
    UnreadFiles::noteRead (file, UnreadFiles::allRecords);
    ASSERT_TRUE (writeNew());

    ASSERT_TRUE (file.replaceWithText ("second bad"));
    UnreadFiles::noteRead (file, UnreadFiles::allRecords);
    ASSERT_TRUE (writeNew()); // most likely within the same second: the name gets "-2"

    const auto kept = copies();
    ASSERT_EQ (kept.size(), 2);
    juce::StringArray contents;
    for (const auto& copy : kept)
        contents.add (copy.loadFileAsString());
    contents.sort (false);
    EXPECT_EQ (contents, juce::StringArray ("second bad", original));
}

TEST_F (UnreadFilesTest, WhenNoCopyCanBeMadeTheFileIsNotWrittenOver)
{
    // The copy of the original does not fit under the limit; the new, shorter content would.
    const juce::String longOriginal = juce::String::repeatedString ("x", 200);
    ASSERT_TRUE (file.replaceWithText (longOriginal));
    UnreadFiles::noteRead (file, 1);

    {
        testsupport::ScopedFileSizeLimit limit (100);
        testing::internal::CaptureStdout();
        EXPECT_FALSE (writeNew());
        const auto first = juce::String (testing::internal::GetCapturedStdout());
        EXPECT_TRUE (first.startsWith ("Error: ")) << first; // cut short itself: the capture is a file too

        // Every later write tries again (an autosave every 10 s while the disk stays full), in silence.
        testing::internal::CaptureStdout();
        EXPECT_FALSE (writeNew());
        EXPECT_FALSE (writeNew());
        EXPECT_EQ (juce::String (testing::internal::GetCapturedStdout()), "");
    }
    EXPECT_EQ (file.loadFileAsString(), longOriginal);
    EXPECT_TRUE (copies().isEmpty());

    // The note stays, so the next write keeps the file first.
    EXPECT_TRUE (writeNew());
    ASSERT_EQ (copies().size(), 1);
    EXPECT_EQ (copies()[0].loadFileAsString(), longOriginal);
}

TEST_F (UnreadFilesTest, AMissingOrEmptyFileHasNothingToKeep)
{
    const auto missing = folder.getChildFile ("missing.json");
    UnreadFiles::noteRead (missing, UnreadFiles::allRecords);
    EXPECT_TRUE (writeFileAtomically (missing, "new", 3));

    ASSERT_TRUE (file.replaceWithText (""));
    UnreadFiles::noteRead (file, UnreadFiles::allRecords);
    EXPECT_TRUE (writeNew());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2);
}
