/*
 * Tests OffsetStore, which maps exact track titles to float offsets, loads and saves them as CSV,
 * and reads its default file on construction and writes it on destruction. The OffsetsCsv reader
 * and writer underneath it are tested as well: which lines are taken or dropped, how titles with
 * commas, quotes and line breaks are quoted, and what the read report counts. Import is stricter
 * than load: it takes a whole file or nothing, and titles the store already has keep their
 * offsets. Other tests cover a failed save, a size cap on reads, keeping a copy of an ambiguous
 * file, and reads racing edits on another thread. The fixture clears a temporary home first, so
 * each test starts with no default file.
 */
#include "cues/OffsetStore.h"

#include "support/ReadOnlyFolder.h"
#include "support/StdoutCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
class OffsetStoreTest : public ::testing::Test
{
protected:
    // Clearing the temporary home removes any last_offsets.csv a previous test saved, which every
    // store constructed here would otherwise load.
    void SetUp() override
    {
        testsupport::clearTemporaryHome();
        folder = testsupport::getTemporaryHome().getChildFile ("shows");
        folder.createDirectory();
    }

    // Every call writes the same setlist.csv in the fixture folder, so each write replaces the
    // file the last one made.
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
    // A title with no entry reads as 0 rather than failing.
    EXPECT_EQ (store.getOffset ("Unknown"), 0.0f);

    store.addOffset ("Song", 10.0f);
    // addOffset leaves an existing entry alone, so the second call keeps 10.
    store.addOffset ("Song", 20.0f);
    EXPECT_EQ (store.getOffset ("Song"), 10.0f);
    // Titles are matched exactly; a trailing space makes a different, absent title.
    EXPECT_EQ (store.getOffset ("Song "), 0.0f);

    store.setOffset ("Song", 15.0f);
    // 0 hours, 2 minutes, 3 seconds gives 2 × 60 + 3 = 123.
    store.setOffsetHms ("Hms", 0, 2, 3);
    EXPECT_EQ (store.getOffset ("Song"), 15.0f);
    EXPECT_EQ (store.getOffset ("Hms"), 123.0f);

    // NaN is ignored by both setOffset and addOffset: Song keeps 15 and no "Nan" entry appears,
    // leaving Song and Hms.
    store.setOffset ("Song", std::numeric_limits<float>::quiet_NaN());
    store.addOffset ("Nan", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (store.getOffset ("Song"), 15.0f);
    EXPECT_EQ (store.getSortedEntries().size(), 2u);

    // Renaming a title onto itself succeeds and changes nothing.
    EXPECT_TRUE (store.renameTrack ("Song", "Song"));
    EXPECT_EQ (store.getOffset ("Song"), 15.0f);
    // Onto a title with an entry of its own: refused, both keep their offsets.
    EXPECT_FALSE (store.renameTrack ("Missing", "Hms"));
    EXPECT_FALSE (store.renameTrack ("Song", "Hms"));
    EXPECT_EQ (store.getOffset ("Hms"), 123.0f);
    EXPECT_EQ (store.getOffset ("Song"), 15.0f);
    // A title with no entry can be renamed onto a free title, and the new title then has an entry.
    EXPECT_TRUE (store.renameTrack ("Missing", "Fresh"));
    EXPECT_TRUE (store.hasOffset ("Fresh"));
    // removeTrack returns how many entries it removed, 1 here and 0 for a title that is absent.
    EXPECT_EQ (store.removeTrack ("Fresh"), 1u);
    EXPECT_TRUE (store.renameTrack ("Song", "Renamed"));
    EXPECT_EQ (store.getOffset ("Renamed"), 15.0f);
    EXPECT_EQ (store.removeTrack ("Song"), 0u);
    EXPECT_EQ (store.removeTrack ("Renamed"), 1u);
    // Only Hms is left after Renamed is removed.
    EXPECT_EQ (store.getSortedEntries().size(), 1u);
}

TEST_F (OffsetStoreTest, SortedEntries)
{
    OffsetStore store;
    store.setOffset ("c", 30.0f);
    store.setOffset ("a", 0.0f);
    store.setOffset ("b", 12.5f);

    // Entries come back ordered by title whatever order they were set in.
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
    // Entries already in the store keep their values (Kept stays 5), and a repeated title keeps
    // its first line (Timed stays 90.5, not 99). "0:1:30:15" gives 90.5: the first three fields
    // make 90 seconds and the trailing 15 adds 0.5. A lone CR ends the Padded line, and its spaces
    // stay part of the title.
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
    // The count of four is pinned here along with the values checked below.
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
    // 90.5 is written as-is, followed by a single LF.
    EXPECT_EQ (file.loadFileAsString(), "Song,90.5\n");
}

TEST_F (OffsetStoreTest, AwkwardTitlesSurviveSaveAndLoad)
{
    // A title from the network must not be able to add a line of its own.
    const std::vector<juce::String> titles { "Artist, Title", "The \"Best\" Mix", "\"quoted\"", "evil\nInjected,99",
                                             "cr\rtitle", juce::String::fromUTF8 ("Caf\xc3\xa9") };
    OffsetStore store;
    // Offsets 0.5, 1.5 … 5.5, so each title's index can be read back from its value.
    for (size_t i = 0; i < titles.size(); ++i)
        store.setOffset (titles[i], (float) i + 0.5f);
    const auto file = folder.getChildFile ("awkward.csv");
    ASSERT_TRUE (store.saveToFile (file));

    OffsetStore reloaded;
    reloaded.loadFromFile (file);
    // Titles with a comma, a quote or a line break all come back as single entries, none split
    // into extra lines.
    EXPECT_EQ (reloaded.getSortedEntries().size(), titles.size());
    for (size_t i = 0; i < titles.size(); ++i)
    {
        if (! titles[i].containsChar ('\r')) // a line break inside a field reads back as LF
        {
            EXPECT_EQ (reloaded.getOffset (titles[i]), (float) i + 0.5f) << titles[i];
        }
    }
    // The CR title, at index 4, comes back with an LF in its place, so it is found as "cr\ntitle"
    // with offset 4.5.
    EXPECT_EQ (reloaded.getOffset ("cr\ntitle"), 4.5f);
    // The "Injected,99" part stays inside the quoted title and never becomes a record of its own.
    EXPECT_EQ (reloaded.getOffset ("Injected"), 0.0f);
}

TEST_F (OffsetStoreTest, IllFormedTitleBytesLoadSaveAndReloadSafely)
{
    // Found by fuzzing: the save at shut-down wrote past a buffer when a title held these bytes.
    const char bytes[] = "\"Qwoted,i tt\xaf\x80\x90\x8b\x9a\x9b\xd3\xe7" "d-tildte\",\xcf\xcd\xf2\xf7";
    auto file = folder.getChildFile ("bytes.csv");
    // sizeof counts the terminating NUL, so one is subtracted to write only the listed bytes.
    ASSERT_TRUE (file.replaceWithData (bytes, sizeof (bytes) - 1));

    // The title the store is expected to hold after reading these bytes; the reload below must
    // give the same title back.
    const auto title = juce::String::fromUTF8 ("Qwoted,i tt\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
                                               "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" "d-tildte");
    {
        // This store writes last_offsets.csv when it is destroyed at the end of the block, and the
        // default-constructed store below reads that file.
        OffsetStore store;
        store.loadFromFile (file);
        ASSERT_EQ (store.getSortedEntries().size(), 1u);
        EXPECT_EQ (store.getSortedEntries()[0].track, title);
    } // saves last_offsets.csv

    OffsetStore reloaded;
    ASSERT_EQ (reloaded.getSortedEntries().size(), 1u);
    EXPECT_EQ (reloaded.getSortedEntries()[0].track, title);
}

TEST_F (OffsetStoreTest, LoadsAndSavesTheDefaultFile)
{
    const auto defaultFile = testsupport::getExpectedDataFolder().getChildFile ("last_offsets.csv");
    // The default file is last_offsets.csv in the expected data folder.
    EXPECT_EQ (OffsetStore::getDefaultFile(), defaultFile);
    defaultFile.replaceWithText ("Song,30\n", false, false, nullptr);
    {
        OffsetStore store;
        EXPECT_EQ (store.getOffset ("Song"), 30.0f);
        store.setOffset ("Song", 45.0f);
    }
    // The destructor saved the new value, and 45 is written without a decimal part.
    EXPECT_EQ (defaultFile.loadFileAsString(), "Song,45\n");
}

TEST_F (OffsetStoreTest, FailedSaveLeavesTheOldFile)
{
    OffsetStore store;
    store.setOffset ("Song", 1.0f);

    const juce::String oldContent ("Old,3\n");
    testsupport::ReadOnlyFolder readOnly (folder.getChildFile ("locked"), "setlist.csv", oldContent);
    // If the folder accepted writes (for example when run with elevated rights), the test would
    // prove nothing, so it stops here.
    ASSERT_TRUE (readOnly.refusesWrites());

    EXPECT_FALSE (testsupport::runWithoutPermissionOverride ([&] { return store.saveToFile (readOnly.file); }));
    // The old bytes must be untouched after the failed save.
    EXPECT_EQ (testsupport::readBytes (readOnly.file),
               juce::MemoryBlock (oldContent.toRawUTF8(), oldContent.getNumBytesAsUTF8()));
    // The folder still holds only setlist.csv, so the failed save left no other file behind.
    EXPECT_EQ (readOnly.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (OffsetStoreTest, ReceiverThreadReadsWhileTheMessageThreadEditsAndSaves)
{
    // Under ThreadSanitizer this shows any access that misses the store's lock.
    OffsetStore store;
    std::atomic<bool> done { false };
    std::atomic<size_t> unexpected { 0 };
    std::thread receiver ([&] {
        while (! done)
        {
            const float offset = store.getOffset ("Song");
            // While Song is renamed away and back, a read may see 0. Any other value must be one
            // of the 1…200 set by the loop, so anything else counts as unexpected.
            unexpected += offset != 0.0f && (offset < 1.0f || offset > 200.0f);
        }
    });

    const auto file = folder.getChildFile ("busy.csv");
    for (int i = 1; i <= 200; ++i)
    {
        store.setOffset ("Song", (float) i);
        store.renameTrack ("Song", "Moved");
        store.renameTrack ("Moved", "Song");
        store.addOffset ("Track " + juce::String (i), 0.0f);
        // Every 50th pass also saves and sorts, four times in all, so those paths run alongside
        // the reader too.
        if (i % 50 == 0)
        {
            store.saveToFile (file);
            store.getSortedEntries();
        }
    }
    done = true;
    receiver.join();
    EXPECT_EQ (unexpected.load(), 0u);
}

namespace
{
struct SetlistLineCase
{
    const char* line;
    const char* title; // nullptr: the line is skipped
    // Used only when title is set.
    float offset;
};

// Plain lines, as the setlist has always been written by hand and by older versions, and the quoted
// forms this program writes.
const SetlistLineCase setlistLineCases[] = {
    { "Blue Monday (12\" Mix),30", "Blue Monday (12\" Mix)", 30.0f },
    { "\"Heroes\",30", "\"Heroes\"", 30.0f },
    { "\"Heroes\" (Live),30", "\"Heroes\" (Live)", 30.0f },
    { "12\",5", "12\"", 5.0f },
    { "\"Unclosed,30", "\"Unclosed", 30.0f },
    { "\"\"\"Heroes\"\"\",30", "\"Heroes\"", 30.0f },                          // written by this program
    { "\"Blue Monday (12\"\" Mix)\",30", "Blue Monday (12\" Mix)", 30.0f },     // written by earlier versions
    { "\"Artist, Title\",40", "Artist, Title", 40.0f },
    { "\"Two\nLines\",7", "Two\nLines", 7.0f },
    { "\"Two\r\nLines\",7", "Two\nLines", 7.0f },
    { "Artist, Title,40", nullptr, 0 },                                         // three fields
    { "\"Artist, Title\",40,1", nullptr, 0 },
    { "\"Artist, Title\"", nullptr, 0 },
};
} // namespace

TEST_F (OffsetStoreTest, SetlistLinesReadAsTheirFormatMeans)
{
    for (const auto& c : setlistLineCases)
    {
        // Each line between two plain ones, which must survive whatever the line does.
        const auto file = writeFile (juce::String ("Before,1\n") + c.line + "\nAfter,2\n");
        OffsetsCsv::ReadReport report;
        const auto entries = OffsetsCsv::read (file, &report);
        OffsetStore store;
        store.loadFromFile (file);

        EXPECT_EQ (store.getOffset ("Before"), 1.0f) << c.line;
        EXPECT_EQ (store.getOffset ("After"), 2.0f) << c.line;
        // Three entries when the middle line is read, two when it is dropped.
        EXPECT_EQ (entries.size(), c.title != nullptr ? 3u : 2u) << c.line;
        EXPECT_EQ (report.droppedLines, c.title != nullptr ? 0 : 1) << c.line;
        // Records are counted from 1, so the middle line is record 2; 0 means nothing was dropped.
        EXPECT_EQ (report.firstDroppedRecord, c.title != nullptr ? 0 : 2) << c.line;
        if (c.title != nullptr)
        {
            EXPECT_EQ (store.getOffset (c.title), c.offset) << c.line;
        }
    }
}

TEST_F (OffsetStoreTest, TheWriterQuotesOnlyTitlesThatNeedIt)
{
    // The writer quotes a title that contains a comma or a line break, or that begins with a
    // quote, doubling the quotes inside. A quote inside an otherwise plain title, as in the 12"
    // mix, is written bare.
    const std::pair<const char*, const char*> cases[] = {
        { "Blue Monday (12\" Mix)", "Blue Monday (12\" Mix),30\n" },
        { "\"Heroes\"", "\"\"\"Heroes\"\"\",30\n" },
        { "Artist, Title", "\"Artist, Title\",30\n" },
        { "Two\nLines", "\"Two\nLines\",30\n" },
        { "Plain", "Plain,30\n" },
    };
    for (const auto& [title, written] : cases)
    {
        const auto file = folder.getChildFile ("one.csv");
        // Written straight through OffsetsCsv so the exact text can be checked, then reloaded
        // through the store to show it reads back as the same title.
        ASSERT_TRUE (OffsetsCsv::write (file, { { title, 30.0f } }));
        EXPECT_EQ (file.loadFileAsString(), juce::String (written));

        OffsetStore reloaded;
        reloaded.loadFromFile (file);
        EXPECT_EQ (reloaded.getOffset (title), 30.0f) << title;
    }
}

TEST_F (OffsetStoreTest, AnImportTakesAFileInTheSetlistsOwnFormatWholeOrNotAtAll)
{
    OffsetStore store;
    juce::String error;
    // Blank and whitespace-only lines are passed over, and the doubled quotes around Heroes read
    // back as one pair.
    ASSERT_TRUE (store.importFromFile (writeFile ("Blue Monday (12\" Mix),30\n\n  \n\"\"\"Heroes\"\"\",40\n"), error)) << error;
    EXPECT_EQ (store.getOffset ("Blue Monday (12\" Mix)"), 30.0f);
    EXPECT_EQ (store.getOffset ("\"Heroes\""), 40.0f);

    // The second record has three fields, so the whole import fails and "New" from the first line
    // is not added either.
    EXPECT_FALSE (store.importFromFile (writeFile ("New,1\nArtist, Title,40\n"), error));
    EXPECT_EQ (error, "record 2 is not a track and its offset");
    EXPECT_FALSE (store.importFromFile (folder.getChildFile ("missing.csv"), error));
    EXPECT_EQ (error, "no such file");
    // Only the two titles from the first import remain after both failed imports.
    EXPECT_EQ (store.getSortedEntries().size(), 2u);
}

TEST_F (OffsetStoreTest, AnImportKeepsTheSetlistsOffsetsAndNamesWhatItDidNotTake)
{
    OffsetStore store;
    store.setOffset ("First Track", 90.5f);
    const auto file = writeFile ("First Track,0\nSecond Track,12\nSecond Track,99\n");
    testsupport::StdoutCapture capture;
    juce::String error;
    ASSERT_TRUE (store.importFromFile (file, error)) << error;
    // First Track keeps its 90.5, and only the first of the two Second Track lines is taken.
    EXPECT_EQ (store.getOffset ("First Track"), 90.5f);
    EXPECT_EQ (store.getOffset ("Second Track"), 12.0f);
    // One line on standard output gives the count, the file path and each title not imported,
    // quoted and comma-separated.
    EXPECT_EQ (capture.getText(), "Error: 2 records of " + file.getFullPathName().toStdString()
                                      + " were not imported (titles the setlist holds already keep their offsets): "
                                        "\"First Track\", \"Second Track\"\n");
}

// A plain file whose title starts with a double quote, and whose later line ends with one, reads
// as one quoted title over two lines: the reader cannot tell that from a title the program wrote,
// so the file is kept before the first write over it.
TEST_F (OffsetStoreTest, AQuotedTitleOverSeveralLinesKeepsTheFileBeforeItIsWrittenOver)
{
    const auto file = OffsetStore::getDefaultFile();
    const juce::String original = "Before,1\n\"Intro,0\nLive\",60\nAfter,2\n";
    ASSERT_TRUE (file.replaceWithText (original, false, false, nullptr));

    testing::internal::CaptureStdout();
    {
        // The default constructor loads the default file and the destructor saves it, which is the
        // write the copy must come before.
        OffsetStore store; // loads, and saves as it goes
        EXPECT_EQ (store.getOffset ("Intro,0\nLive"), 60.0f); // read as today
        EXPECT_EQ (store.getOffset ("After"), 2.0f);
    }
    const auto output = juce::String (testing::internal::GetCapturedStdout());

    // The copy sits beside the default file, named after it with an "unreadable-" suffix.
    const auto kept = file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "last_offsets.csv.unreadable-*");
    ASSERT_EQ (kept.size(), 1) << output;
    EXPECT_EQ (kept[0].loadFileAsString(), original);
    EXPECT_TRUE (output.endsWith (" before writing over it (1 record that may have been read wrongly)\n"))
        << output;

    // A file the program wrote with titles on one line each, quoted or not, reads whole: no copy.
    ASSERT_TRUE (file.replaceWithText ("\"Artist, Title\",40\nBlue Monday (12\" Mix),30\n", false, false, nullptr));
    testing::internal::CaptureStdout();
    {
        OffsetStore store;
        EXPECT_EQ (store.getOffset ("Artist, Title"), 40.0f);
    }
    // A file that reads unambiguously leaves no "Kept " line, so no copy was made.
    EXPECT_FALSE (juce::String (testing::internal::GetCapturedStdout()).contains ("Kept "));
}

TEST_F (OffsetStoreTest, AnImportLargerThanTheCapIsRefusedBeforeItIsRead)
{
    OffsetStore store;
    store.setOffset ("Kept", 5.0f);
    const auto file = folder.getChildFile ("huge.csv");
    // A sparse file one byte over FileRead::maxSize, large on paper but cheap to create.
    ASSERT_TRUE (testsupport::makeSparseFile (file, FileRead::maxSize + 1));

    juce::String error;
    EXPECT_FALSE (store.importFromFile (file, error));
    // The cap is named in MiB in the error, and the store keeps its one entry.
    EXPECT_EQ (error, "the file is larger than 64 MiB");
    ASSERT_EQ (store.getSortedEntries().size(), 1u);

    // One at the cap is read (its NUL bytes end a text at once: blank lines, nothing to add).
    ASSERT_TRUE (testsupport::makeSparseFile (file, FileRead::maxSize));
    EXPECT_TRUE (store.importFromFile (file, error)) << error;
    EXPECT_EQ (store.getSortedEntries().size(), 1u);
}
