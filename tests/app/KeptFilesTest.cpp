// Each file the program keeps, cut short or garbled: its original bytes are kept beside it before the
// program's next write over it, once per occasion, and a file that reads whole is never copied.
#include "app/Settings.h"
#include "common/JsonFile.h"
#include "cues/CueStore.h"
#include "cues/OffsetStore.h"
#include "deckinput/DeckAssignments.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>

namespace
{
struct KeptFileCase
{
    const char* name;
    juce::File (*getFile)();
    const char* badContent;
    const char* dropped; // as the line says it
    std::function<void()> loadAndWrite; // as the program does at start and later
};

const KeptFileCase keptFileCases[] = {
    { "settings.json", Settings::getDefaultFile, "{\n  \"fps\": 25.0,\n  \"port\": 22",
      "it could not be read, all records dropped",
      []
      {
          Settings settings;
          if (! settings.load (Settings::getDefaultFile()))
              settings.setDefaults();
          settings.save (Settings::getDefaultFile(), {});
      } },
    { "deck_assignments.json", DeckAssignments::getDefaultFile, "garbage {{ \"deck1\"", "it could not be read, all records dropped",
      []
      {
          auto assignments = DeckAssignments::load (DeckAssignments::getDefaultFile());
          assignments.assign (1, "127.0.0.1");
          assignments.save (DeckAssignments::getDefaultFile());
      } },
    // The unclosed quote swallows the good record after it.
    { "last_cues.csv", CueStore::getDefaultFile, "Intro,Song,10,\n\"Broken,Song,20,\nGood,Song,30,\n", "2 records dropped",
      [] { CueStore store; } },
    // A title with a comma, and a time of two parts.
    { "last_offsets.csv", OffsetStore::getDefaultFile, "Song,30\nArtist, Title,40\nShort,1:30\n", "2 records dropped",
      [] { OffsetStore store; } },
};

class KeptFilesTest : public ::testing::TestWithParam<KeptFileCase>
{
protected:
    void SetUp() override
    {
        testsupport::clearTemporaryHome();
        ASSERT_TRUE (testsupport::getExpectedDataFolder().createDirectory());
    }

    static juce::Array<juce::File> copiesOf (const juce::File& file)
    {
        auto found = file.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                               file.getFileName() + ".unreadable-*");
        found.sort();
        return found;
    }

    static juce::String run (const KeptFileCase& c)
    {
        testing::internal::CaptureStdout();
        c.loadAndWrite();
        return testing::internal::GetCapturedStdout();
    }
};
} // namespace

TEST_P (KeptFilesTest, KeepsTheOriginalBeforeTheFirstWriteOverItOncePerOccasion)
{
    const auto& c = GetParam();
    const auto file = c.getFile();
    ASSERT_TRUE (file.replaceWithText (c.badContent, false, false, nullptr));

    // First occasion: one copy with the original bytes and one line naming both files.
    const auto output = run (c);
    auto kept = copiesOf (file);
    ASSERT_EQ (kept.size(), 1) << output;
    EXPECT_EQ (kept[0].loadFileAsString(), juce::String (c.badContent));
    EXPECT_TRUE (output.contains ("Kept " + file.getFullPathName() + " as " + kept[0].getFullPathName()
                                  + " before writing over it (" + c.dropped + ")\n"))
        << output;
    EXPECT_NE (file.loadFileAsString(), juce::String (c.badContent));

    // The rewritten file reads whole: no copy, no line.
    EXPECT_FALSE (run (c).contains ("Kept "));
    EXPECT_EQ (copiesOf (file).size(), 1);

    // A second occasion gives a second copy; the first stays as it was.
    ASSERT_TRUE (file.replaceWithText (c.badContent, false, false, nullptr));
    run (c);
    kept = copiesOf (file);
    ASSERT_EQ (kept.size(), 2);
    for (const auto& copy : kept)
        EXPECT_EQ (copy.loadFileAsString(), juce::String (c.badContent)) << copy.getFileName();
}

INSTANTIATE_TEST_SUITE_P (EveryKeptFile, KeptFilesTest, ::testing::ValuesIn (keptFileCases),
                          [] (const auto& info)
                          { return juce::String (info.param.name).replaceCharacters (".", "_").toStdString(); });

// Each file the program keeps, when it exists but does not read whole: it cannot be opened, its read
// stops before its end, it opens only later in the run, or it is larger than the reader takes.
namespace
{
// The program's own handling of one file: loaded as at start, then written as after an edit. The
// returned writer holds what was loaded (a store, the settings), so edits live in memory meanwhile.
struct ProgramFile
{
    const char* name;
    juce::File (*getFile)();
    const char* content; // a good file of its kind
    std::function<std::function<bool()>()> load;
    juce::int64 readCap;
};

const ProgramFile programFiles[] = {
    { "settings.json", Settings::getDefaultFile, "{\n  \"fps\": 30.0,\n  \"port\": 4000\n}",
      []
      {
          auto settings = std::make_shared<Settings>();
          if (! settings->load (Settings::getDefaultFile()))
              settings->setDefaults();
          return std::function<bool()> ([settings] {
              settings->mainOffset = settings->mainOffset.load() + 1.0;
              return settings->save (Settings::getDefaultFile(), {});
          });
      },
      JsonFile::maxFileSize },
    { "deck_assignments.json", DeckAssignments::getDefaultFile, "{ \"deck1\": \"127.0.0.7\" }",
      []
      {
          auto assignments = std::make_shared<DeckAssignments> (DeckAssignments::load (DeckAssignments::getDefaultFile()));
          return std::function<bool()> ([assignments] {
              assignments->assign (2, "127.0.0.8");
              return assignments->save (DeckAssignments::getDefaultFile());
          });
      },
      JsonFile::maxFileSize },
    { "last_cues.csv", CueStore::getDefaultFile, "Intro,Song,10,\nDrop,Song,20,\"fire()\"\n",
      []
      {
          auto store = std::make_shared<CueStore>();
          return std::function<bool()> ([store] {
              store->addCue ("Edited " + juce::String (store->getAllCues().size()), 5.0f, "Song", {});
              return store->saveToFile (CueStore::getDefaultFile());
          });
      },
      FileRead::maxSize },
    { "last_offsets.csv", OffsetStore::getDefaultFile, "Song,30\nOther,0:1:30:15\n",
      []
      {
          auto store = std::make_shared<OffsetStore>();
          return std::function<bool()> ([store] {
              store->setOffset ("Edited", (float) store->getEntries().size());
              return store->saveToFile (OffsetStore::getDefaultFile());
          });
      },
      FileRead::maxSize },
};

void PrintTo (const ProgramFile& file, std::ostream* out)
{
    *out << file.name;
}

class UnreadableFilesTest : public ::testing::TestWithParam<ProgramFile>
{
protected:
    void SetUp() override
    {
        testsupport::clearTemporaryHome();
        ASSERT_TRUE (testsupport::getExpectedDataFolder().createDirectory());
        file = GetParam().getFile();
    }

    void TearDown() override { ::chmod (file.getFullPathName().toRawUTF8(), 0644); }

    juce::Array<juce::File> copies() const
    {
        return file.getParentDirectory().findChildFiles (juce::File::findFiles, false, file.getFileName() + ".unreadable-*");
    }

    // Runs fn with file permissions holding for it (the tests run as root), its standard output captured.
    template <typename Fn>
    static juce::String capturedWithoutOverride (Fn fn)
    {
        testing::internal::CaptureStdout();
        testsupport::runWithoutPermissionOverride ([&] { fn(); return true; });
        return testing::internal::GetCapturedStdout();
    }

    static int count (const juce::String& text, const juce::String& part)
    {
        int n = 0;
        for (int at = text.indexOf (part); at >= 0; at = text.indexOf (at + 1, part))
            ++n;
        return n;
    }

    juce::String refusalLine() const
    {
        return "Error: " + file.getFullPathName() + " could not be read whole, so no copy of it could be kept; it is not "
                                                     "written over while the program runs, and its edits stay in memory\n";
    }

    juce::File file;
};
} // namespace

TEST_P (UnreadableFilesTest, OneThatCannotBeOpenedIsNeverWrittenOverAndSaysSoOnce)
{
    const auto& c = GetParam();
    ASSERT_TRUE (file.replaceWithText (c.content, false, false, nullptr));
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);
    if (! testsupport::runWithoutPermissionOverride ([this] { return juce::FileInputStream (file).failedToOpen(); }))
        GTEST_SKIP() << "file permissions do not hold here";

    std::function<bool()> write;
    bool firstWrite = true, secondWrite = true;
    const auto output = capturedWithoutOverride ([&] {
        write = c.load();
        firstWrite = write();
        secondWrite = write();
    });
    EXPECT_FALSE (firstWrite);
    EXPECT_FALSE (secondWrite);
    EXPECT_EQ (count (output, refusalLine()), 1) << output;

    // For the rest of the run, even once it opens again.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0644), 0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE (write());
    write = {}; // a store saves once more as it goes
    EXPECT_EQ (juce::String (testing::internal::GetCapturedStdout()), "");

    EXPECT_EQ (file.loadFileAsString(), juce::String (c.content));
    EXPECT_TRUE (copies().isEmpty());
}

TEST_P (UnreadableFilesTest, OneWhoseReadStopsEarlyIsNeverWrittenOver)
{
    // A file whose read gives fewer bytes than its size says: a kernel attribute file, reached
    // through a link under the program's name. The link is read, but never written through or over.
    const juce::File shortRead ("/sys/devices/system/cpu/online");
    const auto bytes = testsupport::readBytes (shortRead);
    if (! shortRead.existsAsFile() || bytes.getSize() == 0 || (juce::int64) bytes.getSize() >= shortRead.getSize())
        GTEST_SKIP() << "no file here reads shorter than its size";
    ASSERT_TRUE (shortRead.createSymbolicLink (file, true));

    std::function<bool()> write;
    testing::internal::CaptureStdout();
    write = GetParam().load();
    EXPECT_FALSE (write());
    EXPECT_FALSE (write());
    write = {};
    const auto output = juce::String (testing::internal::GetCapturedStdout());

    EXPECT_EQ (count (output, "Error: " + file.getFullPathName() + " is a link"), 1) << output;
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_EQ (file.getLinkedTarget(), shortRead);
    EXPECT_TRUE (copies().isEmpty());
}

TEST_P (UnreadableFilesTest, OneThatOpensLaterInTheRunIsKeptBeforeTheFirstWriteOverIt)
{
    const auto& c = GetParam();
    ASSERT_TRUE (file.replaceWithText (c.content, false, false, nullptr));
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);

    std::function<bool()> write;
    capturedWithoutOverride ([&] { write = c.load(); });
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0644), 0);

    testing::internal::CaptureStdout();
    EXPECT_TRUE (write());
    EXPECT_TRUE (write());
    const auto output = juce::String (testing::internal::GetCapturedStdout());

    const auto kept = copies();
    ASSERT_EQ (kept.size(), 1) << output;
    EXPECT_EQ (kept[0].loadFileAsString(), juce::String (c.content));
    EXPECT_EQ (output, "Kept " + file.getFullPathName() + " as " + kept[0].getFullPathName()
                           + " before writing over it (it could not be opened, all records dropped)\n");
    EXPECT_NE (file.loadFileAsString(), juce::String (c.content));
    struct stat info {};
    ASSERT_EQ (::stat (kept[0].getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

TEST_P (UnreadableFilesTest, OneLargerThanTheReaderTakesIsRefusedUnreadAndNeverWrittenOver)
{
    // Sparse: no disk space, and nothing is read if the cap is checked first.
    ASSERT_TRUE (testsupport::makeSparseFile (file, GetParam().readCap + 1));
    const auto size = file.getSize();

    testing::internal::CaptureStdout();
    auto write = GetParam().load();
    EXPECT_FALSE (write());
    write = {};
    const auto output = juce::String (testing::internal::GetCapturedStdout());

    // One line, and before anything was read (settings.json also says it is being loaded).
    EXPECT_EQ (count (output, "\n"), GetParam().getFile == Settings::getDefaultFile ? 2 : 1) << output;
    EXPECT_TRUE (output.endsWith ("Error: " + file.getFullPathName() + " is larger than "
                                  + FileRead::describeSize (GetParam().readCap)
                                  + " and is not read; it is not written over while the program runs\n"))
        << output;
    EXPECT_EQ (file.getSize(), size);
    EXPECT_TRUE (copies().isEmpty());
}

INSTANTIATE_TEST_SUITE_P (EveryKeptFile, UnreadableFilesTest, ::testing::ValuesIn (programFiles),
                          [] (const auto& info)
                          { return juce::String (info.param.name).replaceCharacters (".", "_").toStdString(); });
