/*
 * Tests CueStore, which keys cues by trimmed label and track, returns them sorted by position, and
 * saves and loads them as CSV records of label, track, position and script. Each test starts from
 * a cleared temporary home and works in a fresh folder there. Cases cover key rules, edits that
 * move or rename cues, load rules for duplicate and malformed records, the default file written
 * when a store goes away, refused saves, reads from a second thread during edits, and the import
 * size cap.
 */
#include "cues/CueStore.h"

#include "common/FileRead.h"

#include "support/ReadOnlyFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

class CueStoreTest : public ::testing::Test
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
        auto file = folder.getChildFile ("import.csv");
        file.replaceWithText (content, false, false, nullptr);
        return file;
    }

    // Labels in store order, so a test can compare the whole sequence at once.
    static std::vector<juce::String> labels (const std::vector<Cue>& cues)
    {
        std::vector<juce::String> result;
        for (const auto& cue : cues)
            result.push_back (cue.label);
        return result;
    }

    juce::File folder;
};
} // namespace

TEST_F (CueStoreTest, KeyIsTrimmedLabelAndTrackAsAPair)
{
    CueStore store;
    EXPECT_TRUE (store.addCue ("Intro", 1.0f, "Song", {}));
    EXPECT_FALSE (store.addCue ("Intro", 2.0f, "Song", {}));
    // Both parts are trimmed before comparing, so " Intro " on "Song " meets the first cue's key.
    EXPECT_FALSE (store.addCue (" Intro ", 3.0f, "Song ", {}));
    EXPECT_TRUE (store.addCue ("Intro", 4.0f, "Other", {}));

    // Joined texts would make these one key.
    EXPECT_TRUE (store.addCue ("A", 5.0f, "BC", {}));
    EXPECT_TRUE (store.addCue ("AB", 6.0f, "C", {}));
    store.removeCue ("AB", "C");

    // Removing "AB" on "C" leaves three cues, and "A" on "BC" comes last because its 5 s is the
    // largest position left.
    const auto cues = store.getAllCues();
    ASSERT_EQ (cues.size(), 3u);
    EXPECT_EQ (cues[0].position, 1.0f);
    EXPECT_EQ (cues[2].label, "A");
    EXPECT_EQ (cues[2].track, "BC");
}

TEST_F (CueStoreTest, KeepsCuesSortedByPosition)
{
    CueStore store;
    store.addCue ("c", 30.0f, "T", {});
    store.addCue ("a", 10.0f, "T", {});
    store.addCue ("b", 20.0f, "T", {});
    EXPECT_EQ (labels (store.getAllCues()), (std::vector<juce::String> { "a", "b", "c" }));

    // Moving a cue re-sorts it: at 40 s "a" now comes after "c".
    store.setCuePosition ("a", 40.0f, "T");
    EXPECT_EQ (labels (store.getAllCues()), (std::vector<juce::String> { "b", "c", "a" }));

    // The index follows the new places.
    store.removeCue ("c", "T");
    store.setCueScript ("a", "print(1)", "T");
    const auto cues = store.getAllCues();
    EXPECT_EQ (labels (cues), (std::vector<juce::String> { "b", "a" }));
    EXPECT_EQ (cues[1].exec, "print(1)");
}

TEST_F (CueStoreTest, RefusesPositionsThatAreNotFinite)
{
    CueStore store;
    EXPECT_FALSE (store.addCue ("x", std::numeric_limits<float>::quiet_NaN(), "T", {}));
    EXPECT_FALSE (store.addCue ("y", std::numeric_limits<float>::infinity(), "T", {}));
    ASSERT_TRUE (store.addCue ("z", 1.0f, "T", {}));
    // A NaN position is ignored here too, so "z" keeps 1 s.
    store.setCuePosition ("z", std::numeric_limits<float>::quiet_NaN(), "T");

    const auto cues = store.getAllCues();
    ASSERT_EQ (cues.size(), 1u);
    EXPECT_EQ (cues[0].position, 1.0f);
}

TEST_F (CueStoreTest, CuesForTrack)
{
    CueStore store;
    const auto noCues = store.getCuesForTrack ("");
    ASSERT_TRUE (noCues.has_value()) << "an empty title lists every cue, even none";
    EXPECT_TRUE (noCues->empty());

    store.addCue ("a", 1.0f, "Song", {});
    store.addCue ("b", 2.0f, "Other", {});
    store.addCue ("c", 3.0f, "Song", {});

    ASSERT_TRUE (store.getCuesForTrack ("").has_value());
    EXPECT_EQ (store.getCuesForTrack ("")->size(), 3u);
    ASSERT_TRUE (store.getCuesForTrack ("Song").has_value());
    EXPECT_EQ (labels (*store.getCuesForTrack ("Song")), (std::vector<juce::String> { "a", "c" }));
    // A title with no cues gives no value at all, unlike the empty list above; matching is exact,
    // so neither case nor a trailing space finds "Song", even though addCue trims tracks.
    EXPECT_FALSE (store.getCuesForTrack ("Unknown").has_value());
    EXPECT_FALSE (store.getCuesForTrack ("song").has_value());
    EXPECT_FALSE (store.getCuesForTrack ("Song ").has_value());
}

TEST_F (CueStoreTest, MovingACueToAnotherTrackMovesItsKey)
{
    CueStore store;
    store.addCue ("Intro", 1.0f, "Song", {});
    // setCueTrack takes the label, the old track and the new one; afterwards the cue answers only
    // to the new pair, so the edit on "Song" below finds nothing.
    store.setCueTrack ("Intro", "Song", "Other");

    store.setCuePosition ("Intro", 9.0f, "Song");
    EXPECT_EQ (store.getAllCues()[0].position, 1.0f);
    store.setCuePosition ("Intro", 5.0f, "Other");
    EXPECT_EQ (store.getAllCues()[0].position, 5.0f);
    EXPECT_EQ (store.getAllCues()[0].track, "Other");

    // A move onto a key another cue holds changes nothing.
    store.addCue ("Intro", 7.0f, "Third", {});
    // The target pair "Intro" on "Third" belongs to the cue added just above, so both cues keep
    // their tracks.
    store.setCueTrack ("Intro", "Other", "Third");
    const auto cues = store.getAllCues();
    ASSERT_EQ (cues.size(), 2u);
    EXPECT_EQ (cues[0].track, "Other");
    EXPECT_EQ (cues[1].track, "Third");
}

TEST_F (CueStoreTest, Rename)
{
    CueStore store;
    store.addCue ("Intro", 1.0f, "Song", {});
    store.addCue ("Drop", 2.0f, "Song", {});

    // A new label that trims to the old one is refused, as are a label another cue holds and a cue
    // that does not exist.
    EXPECT_FALSE (store.renameCue ("Intro", "Intro ", "Song"));
    EXPECT_FALSE (store.renameCue ("Intro", "Drop", "Song"));
    EXPECT_FALSE (store.renameCue ("Missing", "New", "Song"));
    // The new label is stored as given, with its space, but keyed trimmed: "Start" then clashes,
    // while "Intro" is free again.
    EXPECT_TRUE (store.renameCue ("Intro", " Start", "Song"));

    EXPECT_EQ (store.getAllCues()[0].label, " Start");
    EXPECT_FALSE (store.addCue ("Start", 3.0f, "Song", {}));
    EXPECT_TRUE (store.addCue ("Intro", 3.0f, "Song", {}));
}

TEST_F (CueStoreTest, SavesTheCueFormat)
{
    CueStore store;
    store.addCue ("Drop", 123.4567f, "Song", "a = 1, b = \"x\"\nprint(a)");
    store.addCue ("Intro", 0.0f, "Track, with comma", {});
    const auto file = folder.getChildFile ("export.csv");
    ASSERT_TRUE (store.saveToFile (file));

    // Each record is label, track, position, script in position order; only fields with a comma,
    // quote or line break are quoted, and the position goes through formatNumber.
    EXPECT_EQ (file.loadFileAsString(), "Intro,\"Track, with comma\",0,\n"
                                        "Drop,Song,123.457,\"a = 1, b = \"\"x\"\"\nprint(a)\"\n");

    CueStore reloaded;
    reloaded.loadFromFile (file);
    const auto cues = reloaded.getAllCues();
    ASSERT_EQ (cues.size(), 2u);
    // Saving kept six significant digits, so the float read back is 123.457f, not the 123.4567f
    // that was added.
    EXPECT_EQ (cues[1].position, 123.457f);
    EXPECT_EQ (cues[1].exec, "a = 1, b = \"x\"\nprint(a)");
}

TEST_F (CueStoreTest, AwkwardTextsSurviveSaveAndLoad)
{
    struct Case
    {
        juce::String label, track, exec;
    };
    const std::vector<Case> cases { { "\"Intro\"", "Song", "\"quoted script\"" }, // a second unquote lost these
                                    { "\"", "\"\"", "x = \"\"" },
                                    { utf8 ("Caf\xc3\xa9, \xe2\x80\x9c"
                                            "d\xc3\xa9j\xc3\xa0\xe2\x80\x9d"),
                                      ",", "a\nb\n" },
                                    { " padded ", " track ", "" } };

    CueStore store;
    // Position i keeps the reloaded cues in the same order as the cases.
    for (size_t i = 0; i < cases.size(); ++i)
        ASSERT_TRUE (store.addCue (cases[i].label, (float) i, cases[i].track, cases[i].exec));
    const auto file = folder.getChildFile ("awkward.csv");
    ASSERT_TRUE (store.saveToFile (file));

    CueStore reloaded;
    reloaded.loadFromFile (file);
    const auto cues = reloaded.getAllCues();
    ASSERT_EQ (cues.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
    {
        EXPECT_EQ (cues[i].label, cases[i].label);
        EXPECT_EQ (cues[i].track, cases[i].track);
        EXPECT_EQ (cues[i].exec, cases[i].exec);
        EXPECT_EQ (cues[i].position, (float) i);
    }
}

TEST_F (CueStoreTest, LoadsValidRecordsAndSkipsTheRest)
{
    CueStore store;
    // Only three survive: "Word", with three fields and an unreadable time, gets 0 s and an empty
    // script; the quoted CRLF becomes LF; the duplicate "Timed" is skipped, so the first keeps
    // 62.5 s. A three-part time, two or five fields, and an unclosed quote drop the record.
    store.loadFromFile (writeFile ("Timed,Song,0:1:2:15,go()\n"
                                   "Short,Song,1:2:3,skipped\n"
                                   "Two,fields\n"
                                   "Five,Song,1,x,y\n"
                                   "Word,Song,abc\n"
                                   "Windows,Song,2,\"line1\r\nline2\"\r\n"
                                   "Timed,Song,99,duplicate\n"
                                   "Open,Song,4,\"never closed\n"));

    const auto cues = store.getAllCues();
    ASSERT_EQ (cues.size(), 3u);
    EXPECT_EQ (cues[0].label, "Word");
    EXPECT_EQ (cues[0].position, 0.0f);
    EXPECT_EQ (cues[0].exec, "");
    EXPECT_EQ (cues[1].label, "Windows");
    EXPECT_EQ (cues[1].exec, "line1\nline2");
    EXPECT_EQ (cues[2].label, "Timed");
    EXPECT_EQ (cues[2].position, 62.5f);
    EXPECT_EQ (cues[2].exec, "go()");
}

TEST_F (CueStoreTest, ImportKeepsCuesAlreadyStored)
{
    CueStore store;
    store.addCue ("Intro", 1.0f, "Song", "old()");
    // Keys already in the store win: the file's "Intro" replaces neither position nor script,
    // while the new "Outro" is added.
    store.loadFromFile (writeFile ("Intro,Song,50,new()\nOutro,Song,60,\n"));

    const auto cues = store.getAllCues();
    ASSERT_EQ (cues.size(), 2u);
    EXPECT_EQ (cues[0].position, 1.0f);
    EXPECT_EQ (cues[0].exec, "old()");
    EXPECT_EQ (cues[1].label, "Outro");
}

TEST_F (CueStoreTest, LoadsAndSavesTheDefaultFile)
{
    const auto defaultFile = testsupport::getExpectedDataFolder().getChildFile ("last_cues.csv");
    EXPECT_EQ (CueStore::getDefaultFile(), defaultFile);
    // Written before any store is built, so the constructor below finds this record.
    defaultFile.replaceWithText ("Intro,Song,1,\n", false, false, nullptr);
    {
        CueStore store;
        ASSERT_EQ (store.getAllCues().size(), 1u);
        store.addCue ("Outro", 2.0f, "Song", {});
    }
    // The store wrote the default file when it went out of scope, including the cue added after
    // loading.
    EXPECT_EQ (defaultFile.loadFileAsString(), "Intro,Song,1,\nOutro,Song,2,\n");

    // This store loads both records again; removing them and saving writes an empty file rather
    // than deleting it.
    CueStore empty;
    empty.removeCue ("Intro", "Song");
    empty.removeCue ("Outro", "Song");
    EXPECT_TRUE (empty.saveToFile (defaultFile));
    EXPECT_EQ (defaultFile.getSize(), 0);
}

TEST_F (CueStoreTest, FailedSaveLeavesTheOldFile)
{
    CueStore store;
    store.addCue ("Intro", 1.0f, "Song", {});

    const juce::String oldContent ("Old,Song,3,keep me\n");
    testsupport::ReadOnlyFolder readOnly (folder.getChildFile ("locked"), "export.csv", oldContent);
    ASSERT_TRUE (readOnly.refusesWrites());

    EXPECT_FALSE (testsupport::runWithoutPermissionOverride ([&] { return store.saveToFile (readOnly.file); }));
    EXPECT_EQ (testsupport::readBytes (readOnly.file),
               juce::MemoryBlock (oldContent.toRawUTF8(), oldContent.getNumBytesAsUTF8()));
    // A single entry means the failed save left no temporary or partial file beside the old one.
    EXPECT_EQ (readOnly.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (CueStoreTest, ReceiverThreadReadsWhileTheMessageThreadEditsAndSaves)
{
    // Under ThreadSanitizer this shows any access that misses the store's lock.
    CueStore store;
    std::atomic<bool> done { false };
    std::atomic<size_t> inconsistent { 0 };
    // The receiver asks only for "Song", so any cue it gets back with another track shows it read
    // the store midway through an edit.
    std::thread receiver ([&] {
        while (! done)
            if (const auto cues = store.getCuesForTrack ("Song"))
                for (const auto& cue : *cues)
                    inconsistent += cue.track != "Song";
    });

    const auto file = folder.getChildFile ("busy.csv");
    // Twenty labels are reused; each pass adds, moves and re-tracks a cue, even passes send it to
    // "Other", every third pass removes it there, and every fiftieth saves, so reads overlap every
    // kind of write.
    for (int i = 0; i < 200; ++i)
    {
        const auto label = "Cue " + juce::String (i % 20);
        store.addCue (label, (float) i, "Song", "print(1)");
        store.setCuePosition (label, (float) (200 - i), "Song");
        store.setCueTrack (label, "Song", i % 2 == 0 ? "Other" : "Song");
        if (i % 3 == 0)
            store.removeCue (label, "Other");
        if (i % 50 == 0)
            store.saveToFile (file);
    }
    done = true;
    receiver.join();
    EXPECT_EQ (inconsistent.load(), 0u);
}

TEST_F (CueStoreTest, AnImportLargerThanTheCapIsRefusedBeforeItIsRead)
{
    CueStore store;
    ASSERT_TRUE (store.addCue ("Kept", 1.0f, "Song", {}));
    const auto file = folder.getChildFile ("huge.csv");
    // A sparse file one byte over the cap reports its full size without filling the disk, so the
    // refusal has to come from the size alone.
    ASSERT_TRUE (testsupport::makeSparseFile (file, FileRead::maxSize + 1));

    juce::String error;
    EXPECT_FALSE (store.importFromFile (file, error));
    // The message names the cap as 64 MiB, and the earlier cue is still there, so a refused import
    // changes nothing.
    EXPECT_EQ (error, "the file is larger than 64 MiB");
    EXPECT_EQ (store.getAllCues().size(), 1u);
}
