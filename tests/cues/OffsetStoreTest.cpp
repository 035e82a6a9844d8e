#include "cues/OffsetStore.h"

#include "support/ReadOnlyFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
class OffsetStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::clearTemporaryHome();
        folder = testsupport::getTemporaryHome().getChildFile ("shows");
        folder.createDirectory();
    }

    juce::File writeFile (const juce::String& content)
    {
        auto file = folder.getChildFile ("setlist.csv");
        file.replaceWithText (content, false, false, nullptr);
        return file;
    }

    juce::File folder;
};
} // namespace

TEST_F (OffsetStoreTest, Edits)
{
    OffsetStore store;
    EXPECT_EQ (store.getOffset ("Unknown"), 0.0f);

    store.addOffset ("Song", 10.0f);
    store.addOffset ("Song", 20.0f);
    EXPECT_EQ (store.getOffset ("Song"), 10.0f);
    EXPECT_EQ (store.getOffset ("Song "), 0.0f);

    store.setOffset ("Song", 15.0f);
    store.setOffsetHms ("Hms", 0, 2, 3);
    EXPECT_EQ (store.getOffset ("Song"), 15.0f);
    EXPECT_EQ (store.getOffset ("Hms"), 123.0f);

    store.setOffset ("Song", std::numeric_limits<float>::quiet_NaN());
    store.addOffset ("Nan", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (store.getOffset ("Song"), 15.0f);
    EXPECT_EQ (store.getSortedEntries().size(), 2u);

    store.renameTrack ("Song", "Song");
    EXPECT_EQ (store.getOffset ("Song"), 15.0f);
    store.renameTrack ("Missing", "Hms");
    EXPECT_EQ (store.getOffset ("Hms"), 0.0f);
    store.renameTrack ("Song", "Renamed");
    EXPECT_EQ (store.getOffset ("Renamed"), 15.0f);
    EXPECT_EQ (store.removeTrack ("Song"), 0u);
    EXPECT_EQ (store.removeTrack ("Renamed"), 1u);
    EXPECT_EQ (store.getSortedEntries().size(), 1u);
}

TEST_F (OffsetStoreTest, SortedEntries)
{
    OffsetStore store;
    store.setOffset ("c", 30.0f);
    store.setOffset ("a", 0.0f);
    store.setOffset ("b", 12.5f);

    const auto entries = store.getSortedEntries();
    ASSERT_EQ (entries.size(), 3u);
    EXPECT_EQ (entries[0].track, "a");
    EXPECT_EQ (entries[1].offset, 12.5f);
    EXPECT_EQ (entries[2].track, "c");
}

TEST_F (OffsetStoreTest, LoadsValidLinesAndSkipsTheRest)
{
    OffsetStore store;
    store.setOffset ("Kept", 5.0f);
    store.loadFromFile (writeFile ("Timed,0:1:30:15\r\n"
                                   "Short,1:30\n"
                                   "\n"
                                   "Three,1,2\n"
                                   "Word,abc\n"
                                   " Padded ,12.5\r"
                                   "Timed,99\n"
                                   "Kept,77\n"
                                   "Infinite,1e39"));

    const auto entries = store.getSortedEntries();
    ASSERT_EQ (entries.size(), 4u);
    EXPECT_EQ (store.getOffset ("Timed"), 90.5f);
    EXPECT_EQ (store.getOffset ("Word"), 0.0f);
    EXPECT_EQ (store.getOffset (" Padded "), 12.5f);
    EXPECT_EQ (store.getOffset ("Kept"), 5.0f);
}

TEST_F (OffsetStoreTest, SavesOneLinePerTitle)
{
    OffsetStore store;
    store.setOffset ("Song", 90.5f);
    const auto file = folder.getChildFile ("export.csv");
    ASSERT_TRUE (store.saveToFile (file));
    EXPECT_EQ (file.loadFileAsString(), "Song,90.5\n");
}

TEST_F (OffsetStoreTest, AwkwardTitlesSurviveSaveAndLoad)
{
    // A title from the network must not be able to add a line of its own.
    const std::vector<juce::String> titles { "Artist, Title", "The \"Best\" Mix", "\"quoted\"", "evil\nInjected,99",
                                             "cr\rtitle", juce::String::fromUTF8 ("Caf\xc3\xa9") };
    OffsetStore store;
    for (size_t i = 0; i < titles.size(); ++i)
        store.setOffset (titles[i], (float) i + 0.5f);
    const auto file = folder.getChildFile ("awkward.csv");
    ASSERT_TRUE (store.saveToFile (file));

    OffsetStore reloaded;
    reloaded.loadFromFile (file);
    EXPECT_EQ (reloaded.getSortedEntries().size(), titles.size());
    for (size_t i = 0; i < titles.size(); ++i)
    {
        if (! titles[i].containsChar ('\r')) // a line break inside a field reads back as LF
        {
            EXPECT_EQ (reloaded.getOffset (titles[i]), (float) i + 0.5f) << titles[i];
        }
    }
    EXPECT_EQ (reloaded.getOffset ("cr\ntitle"), 4.5f);
    EXPECT_EQ (reloaded.getOffset ("Injected"), 0.0f);
}

TEST_F (OffsetStoreTest, LoadsAndSavesTheDefaultFile)
{
    const auto defaultFile = testsupport::getExpectedDataFolder().getChildFile ("last_offsets.csv");
    EXPECT_EQ (OffsetStore::getDefaultFile(), defaultFile);
    defaultFile.replaceWithText ("Song,30\n", false, false, nullptr);
    {
        OffsetStore store;
        EXPECT_EQ (store.getOffset ("Song"), 30.0f);
        store.setOffset ("Song", 45.0f);
    }
    EXPECT_EQ (defaultFile.loadFileAsString(), "Song,45\n");
}

TEST_F (OffsetStoreTest, FailedSaveLeavesTheOldFile)
{
    OffsetStore store;
    store.setOffset ("Song", 1.0f);

    const juce::String oldContent ("Old,3\n");
    testsupport::ReadOnlyFolder readOnly (folder.getChildFile ("locked"), "setlist.csv", oldContent);
    ASSERT_TRUE (readOnly.refusesWrites());

    EXPECT_FALSE (testsupport::runWithoutPermissionOverride ([&] { return store.saveToFile (readOnly.file); }));
    EXPECT_EQ (testsupport::readBytes (readOnly.file),
               juce::MemoryBlock (oldContent.toRawUTF8(), oldContent.getNumBytesAsUTF8()));
    EXPECT_EQ (readOnly.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}
