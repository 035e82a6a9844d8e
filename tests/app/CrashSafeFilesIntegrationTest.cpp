// The program killed with SIGKILL while it writes the files it keeps: afterwards every file holds
// either its old content or its complete new content, never a part of either and never nothing.
#include "cues/CueCsv.h"
#include "support/ChildProgram.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using testsupport::ChildProgram;

namespace
{
struct KeptFile
{
    juce::String name;
    std::string oldContent;                                   // what the program finds at start
    std::function<bool (const std::string&)> isCompleteNew;    // what it may write instead
};

std::string bytesOf (const juce::File& file)
{
    const auto block = testsupport::readBytes (file);
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

// The records of a show file as a set of joined fields, for contents whose order is not defined.
std::multiset<std::string> recordsOf (const juce::File& file)
{
    std::multiset<std::string> records;
    for (const auto& fields : CueCsv::readRecords (file))
        records.insert (fields.joinIntoString ("\x1f").toStdString());
    return records;
}

// The old content is written in forms the program does not write itself (CR LF, positions as
// hours:minutes:seconds:frames, needless quotes), so a save always changes every byte after the first
// record. It is large, so that a save takes long enough to be caught in the middle.
KeptFile makeCueFile (const juce::File& scratch)
{
    std::string old;
    std::multiset<std::string> expected;
    for (int i = 0; i < 2000; ++i)
    {
        const auto label = "Cue " + std::to_string (i);
        const auto script = i % 3 == 0 ? std::string ("print(\"cue\")\nfire(" + std::to_string (i) + ")") : std::string();
        old += "\"" + label + "\",Song," + "0:" + std::to_string (i / 60) + ":" + std::to_string (i % 60) + ":15,\""
               + juce::String (script).replace ("\"", "\"\"").toStdString() + "\"\r\n";
        expected.insert (label + "\x1fSong\x1f" + CueCsv::formatNumber ((i / 60) * 60 + i % 60 + 0.5).toStdString() + "\x1f"
                         + script);
    }

    return { "last_cues.csv", old, [expected, scratch] (const std::string& content)
             {
                 scratch.replaceWithData (content.data(), content.size());
                 return ! content.empty() && content.back() == '\n' && recordsOf (scratch) == expected;
             } };
}

KeptFile makeOffsetFile (const juce::File& scratch)
{
    std::string old;
    std::multiset<std::string> expected;
    for (int i = 0; i < 100000; ++i)
    {
        const auto title = "Track " + std::to_string (i);
        old += title + ",0:0:" + std::to_string (i % 3600) + ":0\r\n";
        expected.insert (title + "\x1f" + std::to_string (i % 3600));
    }

    return { "last_offsets.csv", old, [expected, scratch] (const std::string& content)
             {
                 scratch.replaceWithData (content.data(), content.size());
                 return ! content.empty() && content.back() == '\n' && recordsOf (scratch) == expected;
             } };
}

class CrashSafeFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::clearTemporaryHome();
        dataFolder = testsupport::getExpectedDataFolder();
        ASSERT_TRUE (dataFolder.createDirectory());
        const auto scratch = testsupport::getTemporaryHome().getChildFile ("scratch.csv");
        files = { makeCueFile (scratch), makeOffsetFile (scratch) };
    }

    void writeOldFiles()
    {
        for (auto& child : dataFolder.findChildFiles (juce::File::findFiles, false))
            child.deleteFile();
        for (const auto& f : files)
            ASSERT_TRUE (dataFolder.getChildFile (f.name).replaceWithData (f.oldContent.data(), f.oldContent.size()));
    }

    // A save is under way while the temporary file it writes beside its target exists.
    bool saveInProgress() const
    {
        for (const auto& child : dataFolder.findChildFiles (juce::File::findFiles, false))
            for (const auto& f : files)
                if (child.getFileName().startsWith (juce::File (f.name).getFileNameWithoutExtension() + "_temp"))
                    return true;
        return false;
    }

    // Kills the program once a save is seen under way (after one of a few short delays, so that the kill
    // lands at different points of the write), or lets it end; true when a save was seen.
    bool killDuringSave (ChildProgram& program, int round, std::chrono::milliseconds timeout)
    {
        static const std::chrono::microseconds delays[] { 0us, 0us, 500us, 2ms, 10ms, 40ms };
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        bool seen = false;
        while (program.isRunning() && std::chrono::steady_clock::now() < deadline)
        {
            if (saveInProgress())
            {
                seen = true;
                std::this_thread::sleep_for (delays[round % std::size (delays)]);
                break;
            }
            std::this_thread::sleep_for (100us);
        }
        program.sendSignal (SIGKILL);
        program.waitForExit (10s);
        return seen;
    }

    void expectEveryFileOldOrNew (int round)
    {
        for (const auto& f : files)
        {
            const auto content = bytesOf (dataFolder.getChildFile (f.name));
            EXPECT_TRUE (content == f.oldContent || f.isCompleteNew (content))
                << f.name << " after round " << round << ": " << content.size() << " bytes";
        }
    }

    juce::File dataFolder;
    std::vector<KeptFile> files;
};

TEST_F (CrashSafeFiles, KilledWhileSavingAtShutDown)
{
    int savesCaught = 0;
    for (int round = 0; round < 12; ++round)
    {
        writeOldFiles();
        ChildProgram program (testsupport::getProgramFile().getFullPathName().toStdString());
        ASSERT_TRUE (program.waitForSignalHandler (SIGTERM, 30s)) << program.readOutput();

        program.sendSignal (SIGTERM); // the normal shut-down saves the cues and the offsets
        savesCaught += killDuringSave (program, round, 30s);
        expectEveryFileOldOrNew (round);
    }
    EXPECT_GT (savesCaught, 0) << "no save was ever under way when the program was killed";
}

TEST_F (CrashSafeFiles, KilledWhileAutosaving)
{
    int savesCaught = 0;
    for (int round = 0; round < 2; ++round)
    {
        writeOldFiles();
        ChildProgram program (testsupport::getProgramFile().getFullPathName().toStdString());
        savesCaught += killDuringSave (program, round, 60s); // the first autosave comes 10 s after start
        expectEveryFileOldOrNew (round);
    }
    EXPECT_GT (savesCaught, 0) << "no autosave was ever under way when the program was killed";
}
} // namespace
