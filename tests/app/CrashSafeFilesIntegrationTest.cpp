// The program killed with SIGKILL while it writes the files it keeps: afterwards every file holds
// either its old content or its complete new content, never a part of either and never nothing.
#include "deckinput/DeckAssignments.h"
#include "app/Settings.h"
#include "cues/CueCsv.h"
#include "platform/NoFollowFiles.h"
#include "support/ChildProgram.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace std::chrono_literals;
using testsupport::ChildProgram;

namespace
{
struct KeptFile
{
    juce::String name;                                        // inside the data folder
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
        const auto script = i % 3 == 0 ? "print(\"cue\")\nfire(" + std::to_string (i) + ")" : std::string();
        const auto quotedScript = juce::String (script).replace ("\"", "\"\"").toStdString();
        old += "\"" + label + "\",Song,0:" + std::to_string (i / 60) + ":" + std::to_string (i % 60) + ":15,\""
               + quotedScript + "\"\r\n";
        const auto position = CueCsv::formatNumber (i + 0.5).toStdString(); // i minutes and seconds, 15 frames
        expected.insert (label + "\x1fSong\x1f" + position + "\x1f" + script);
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

// Unusable (cut short, as a non-atomic write would leave it), so the program writes its defaults at start.
KeptFile makeSettingsFile (const juce::File& scratch)
{
    return { "settings.json", "{\n  \"fps\": 30.0,\n  \"sampleRate\": 480", [scratch] (const std::string& content)
             {
                 scratch.replaceWithData (content.data(), content.size());
                 Settings s;
                 return s.load (scratch) && s.fps.load() == 25.0 && s.port.load() == 3650 && s.oscPort.load() == 9000;
             } };
}

// Every sender assigned to 127.0.0.1, in a form of its own: the program writes it anew when its source
// choosers are rebuilt at start.
KeptFile makeAssignmentsFile (const juce::File& scratch)
{
    DeckAssignments assignments;
    for (int key = 0; key < DeckAssignments::numKeys; ++key)
        assignments.assign (key, "127.0.0.1");
    assignments.save (scratch);
    const auto written = bytesOf (scratch);
    const std::string old = R"({"control":"127.0.0.1","deck1":"127.0.0.1","deck2":"127.0.0.1","deck3":"127.0.0.1",)"
                            R"("deck4":"127.0.0.1"})";
    return { "deck_assignments.json", old, [written] (const std::string& content) { return content == written; } };
}

// A waveform file the receiver reassembles and writes; deck-sim writes what it sent to expected.
KeptFile makeCacheFile (const juce::File& expected)
{
    return { "cache/crashsafe", std::string (1000, 'x'),
             [expected] (const std::string& content) { return content == bytesOf (expected); } };
}

// Wakes the test as soon as a file is created in the watched folders, however busy the machine: a
// save's temporary file lives for a few milliseconds, which a poll on a loaded machine misses.
class CreationWatch
{
public:
    explicit CreationWatch (const juce::File& folder) : fd (inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
    {
        watch (folder);
        for (const auto& child : folder.findChildFiles (juce::File::findDirectories, true))
            watch (child);
    }

    ~CreationWatch()
    {
        if (fd >= 0)
            close (fd);
    }

    CreationWatch (const CreationWatch&) = delete;
    CreationWatch& operator= (const CreationWatch&) = delete;

    bool isWatching() const { return fd >= 0; }

    /** True once something was created, false when the wait ended without. */
    bool waitForCreation (std::chrono::milliseconds limit)
    {
        pollfd request { fd, POLLIN, 0 };
        if (poll (&request, 1, (int) limit.count()) != 1)
            return false;
        char events[4096];
        while (read (fd, events, sizeof events) > 0)
        {
        }
        return true;
    }

private:
    void watch (const juce::File& folder)
    {
        if (fd >= 0)
            inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), IN_CREATE);
    }

    const int fd;
};

// While it lives, the calling thread runs ahead of every ordinary thread when it wakes (where the
// test may raise its priority), so the load on the machine cannot keep it from the moment it waits for.
class ScopedPromptWakeUps
{
public:
    ScopedPromptWakeUps()
    {
        pthread_getschedparam (pthread_self(), &policy, &previous);
        sched_param raised {};
        raised.sched_priority = 1;
        raisedOk = pthread_setschedparam (pthread_self(), SCHED_FIFO, &raised) == 0;
    }

    ~ScopedPromptWakeUps()
    {
        if (raisedOk)
            pthread_setschedparam (pthread_self(), policy, &previous);
    }

    ScopedPromptWakeUps (const ScopedPromptWakeUps&) = delete;
    ScopedPromptWakeUps& operator= (const ScopedPromptWakeUps&) = delete;

private:
    int policy = SCHED_OTHER;
    sched_param previous {};
    bool raisedOk = false;
};

// Whether the process stands still (stopped by a signal), from /proc.
bool isStopped (pid_t pid)
{
    std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
    std::string line;
    std::getline (stat, line);
    const auto end = line.rfind (')');
    return end != std::string::npos && end + 2 < line.size() && (line[end + 2] == 'T' || line[end + 2] == 't');
}

class CrashSafeFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::clearTemporaryHome();
        dataFolder = testsupport::getExpectedDataFolder();
        ASSERT_TRUE (dataFolder.createDirectory());
    }

    juce::File scratchFile (const char* name) const { return testsupport::getTemporaryHome().getChildFile (name); }

    void writeOldFiles()
    {
        for (auto& child : dataFolder.findChildFiles (juce::File::findFiles, true))
            child.deleteFile();
        for (const auto& f : files)
        {
            const auto file = dataFolder.getChildFile (f.name);
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithData (f.oldContent.data(), f.oldContent.size()));
        }
    }

    // A save is under way while the temporary file it writes beside its target exists.
    bool saveInProgress() const
    {
        // The names are relative: a juce::File made from one asserts (and logs) in debug builds, which
        // slowed this poll enough to miss short saves.
        for (const auto& child : dataFolder.findChildFiles (juce::File::findFiles, true))
        {
            const auto target = platform::temporaryTarget (child.getFileName());
            if (target.isNotEmpty())
                for (const auto& f : files)
                    if (target == dataFolder.getChildFile (f.name).getFileName())
                        return true;
        }
        return false;
    }

    bool anyFileRewritten() const
    {
        for (const auto& f : files)
            if (bytesOf (dataFolder.getChildFile (f.name)) != f.oldContent)
                return true;
        return false;
    }

    // Kills the program while a save is under way (after one of a few short delays, so that the kill
    // lands at different points of the write), or lets it end; true when a save was under way at the
    // kill. The program is stopped first, and the save is looked for while it stands still: what is
    // seen then is what the kill interrupts. A program that saves only once per run (the defaults at
    // start) is killed as soon as that save is seen over, rather than waited on for a save that never comes.
    bool killDuringSave (ChildProgram& program, int round, std::chrono::milliseconds timeout,
                         const std::function<void()>& startSaving = {}, bool savesOnce = false)
    {
        static const std::chrono::microseconds delays[] { 0us, 0us, 500us, 2ms, 10ms, 40ms };
        CreationWatch watch (dataFolder);
        EXPECT_TRUE (watch.isWatching());
        ScopedPromptWakeUps prompt;
        if (startSaving)
            startSaving();
        const auto deadline = std::chrono::steady_clock::now() + testsupport::scaled (timeout);
        bool seen = false;
        while (! seen && program.isRunning() && std::chrono::steady_clock::now() < deadline)
        {
            if (! watch.waitForCreation (20ms))
                continue;
            if (! saveInProgress())
            {
                if (savesOnce && anyFileRewritten())
                    break; // the one save was over before it could be looked at
                continue;
            }
            std::this_thread::sleep_for (delays[round % std::size (delays)]);
            program.sendSignal (SIGSTOP);
            if (! testsupport::waitUntil ([&] { return isStopped (program.getPid()) || ! program.isRunning(); }))
                break;
            seen = program.isRunning() && saveInProgress();
            if (seen)
                break;
            if (savesOnce)
                break; // that save was over, and no other comes
            program.sendSignal (SIGCONT); // that save was over: wait for the next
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

    /** Rounds of: the old files, a fresh program, a kill while it saves them of its own accord (at start
        or by the autosave); every file checked after each kill. Returns how many kills caught a save. */
    int killDuringOwnSaves (int rounds, std::chrono::seconds timeout, bool savesOnce = false)
    {
        int savesCaught = 0;
        for (int round = 0; round < rounds; ++round)
        {
            writeOldFiles();
            ChildProgram program (testsupport::getProgramFile().getFullPathName().toStdString());
            savesCaught += killDuringSave (program, round, timeout, {}, savesOnce);
            expectEveryFileOldOrNew (round);
        }
        return savesCaught;
    }

    juce::File dataFolder;
    std::vector<KeptFile> files;
};

TEST_F (CrashSafeFiles, KilledWhileSavingAtShutDown)
{
    files = { makeCueFile (scratchFile ("scratch.csv")), makeOffsetFile (scratchFile ("scratch.csv")) };
    int savesCaught = 0;
    // Every kill delay at least once; further rounds only while they take no longer than an unloaded
    // machine needs for all twelve (a round of a sanitizer build on a loaded machine can take a minute).
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < 12 && (round < 6 || std::chrono::steady_clock::now() - start < 150s); ++round)
    {
        writeOldFiles();
        ChildProgram program (testsupport::getProgramFile().getFullPathName().toStdString());
        ASSERT_TRUE (program.waitForSignalHandler (SIGTERM, 30s)) << program.readOutput();

        // The normal shut-down saves the cues and the offsets.
        savesCaught += killDuringSave (program, round, 30s, [&] { program.sendSignal (SIGTERM); });
        expectEveryFileOldOrNew (round);
    }
    EXPECT_GT (savesCaught, 0) << "no save was ever under way when the program was killed";
}

TEST_F (CrashSafeFiles, KilledWhileAutosaving)
{
    files = { makeCueFile (scratchFile ("scratch.csv")), makeOffsetFile (scratchFile ("scratch.csv")) };
    const int savesCaught = killDuringOwnSaves (2, 60s); // the first autosave comes 10 s after start
    EXPECT_GT (savesCaught, 0) << "no autosave was ever under way when the program was killed";
}

TEST_F (CrashSafeFiles, KilledWhileWritingTheDefaultSettingsAtStart)
{
    files = { makeSettingsFile (scratchFile ("scratch.json")) };
    const int savesCaught = killDuringOwnSaves (12, 30s, true); // the defaults are written once, at start
    EXPECT_GT (savesCaught, 0) << "no settings save was ever under way when the program was killed";
}

TEST_F (CrashSafeFiles, NeitherAStartNorNewSendersRewriteTheDeckAssignments)
{
    // Only the operator's choice writes the file, so no kill at start or under new senders can catch a
    // write of it: the file stays in its own form, byte for byte.
    files = { makeAssignmentsFile (scratchFile ("scratch.json")) };
    writeOldFiles();
    ChildProgram program (testsupport::getProgramFile().getFullPathName().toStdString());
    ASSERT_TRUE (testsupport::waitUntil ([] { return testsupport::isUdpPortBound (3650); }, 60s))
        << program.readOutput(); // the receiver runs

    // New senders, then a waveform file from the assigned one, written once the receiver has recorded them.
    for (const char* from : { "127.0.0.2", "127.0.0.3" })
    {
        juce::DatagramSocket sender;
        const uint8_t unknownType = 9;
        ASSERT_TRUE (sender.bindToPort (0, from));
        ASSERT_EQ (sender.write ("127.0.0.1", 3650, &unknownType, 1), 1);
    }
    // Sent again while it is not written: a starved receiver may lose pieces from a full socket buffer.
    bool written = false;
    for (int attempt = 0; attempt < 5 && ! written; ++attempt)
    {
        ChildProgram deckSim (testsupport::getDeckSimFile().getFullPathName().toStdString(),
                              { "--waveform", "--waveform-key", "flooded", "--count", "0" });
        EXPECT_EQ (deckSim.waitForExit (30s), std::optional<int> (0));
        written = program.waitForOutput ("Writing cache file", 10s);
    }
    ASSERT_TRUE (written) << program.readOutput();

    program.sendSignal (SIGTERM);
    EXPECT_EQ (program.waitForExit (30s), std::optional<int> (0));
    EXPECT_EQ (bytesOf (dataFolder.getChildFile ("deck_assignments.json")), files[0].oldContent);
}

TEST_F (CrashSafeFiles, KilledWhileWritingAReceivedWaveformFile)
{
    const auto expected = scratchFile ("expected.bin");
    files = { makeAssignmentsFile (scratchFile ("scratch.json")), makeCacheFile (expected) };
    int savesCaught = 0;
    for (int round = 0; round < 8; ++round)
    {
        writeOldFiles();
        ChildProgram program (testsupport::getProgramFile().getFullPathName().toStdString());
        ASSERT_TRUE (testsupport::waitUntil ([] { return testsupport::isUdpPortBound (3650); }, 60s))
            << program.readOutput(); // the receiver runs

        // About 1.5 MB, so the write takes long enough to be caught.
        ChildProgram deckSim (testsupport::getDeckSimFile().getFullPathName().toStdString(),
                              { "--waveform", "--waveform-points", std::to_string (300000 + round),
                                "--waveform-key", "crashsafe", "--waveform-out",
                                expected.getFullPathName().toStdString(), "--count", "0" });
        savesCaught += killDuringSave (program, round, 30s, {}, true); // one waveform file, written once
        deckSim.waitForExit (10s);
        expectEveryFileOldOrNew (round);
    }
    EXPECT_GT (savesCaught, 0) << "no cache file write was ever under way when the program was killed";
}
} // namespace
