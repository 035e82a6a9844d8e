// Each file the program keeps, cut short or garbled: its original bytes are kept beside it before the
// program's next write over it, once per occasion, and a file that reads whole is never copied.
#include "app/Settings.h"
#include "cues/CueStore.h"
#include "cues/OffsetStore.h"
#include "deckinput/DeckAssignments.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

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
