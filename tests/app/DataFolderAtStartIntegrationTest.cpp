// The program at start, on a data folder others could open and with the temporary files of a copy that
// was killed while it wrote: the folder is made private and only those files are removed, each with its
// line, before the program writes anything.
#include "platform/NoFollowFiles.h"
#include "support/ChildProgram.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

TEST (DataFolderAtStart, TheFolderIsMadePrivateAndAKilledCopysTemporaryFilesAreRemoved)
{
    testsupport::clearTemporaryHome();
    const auto data = testsupport::getExpectedDataFolder();
    const auto cache = data.getChildFile ("cache");
    ASSERT_TRUE (cache.createDirectory());
    ASSERT_EQ (::chmod (data.getFullPathName().toRawUTF8(), 0777), 0);

    // The names a copy of the program that has since ended gave its temporary files.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit (0);
    ::waitpid (ended, nullptr, 0);
    auto leftOverBy = [ended] (const juce::File& target)
    {
        const auto made = platform::NewFile::createTemporaryFor (target, false);
        EXPECT_TRUE (made != nullptr && made->write ("half", 4));
        made->close();
        const auto name = made->getFile().getFileName().replace ("-" + juce::String (::getpid()) + "-",
                                                                 "-" + juce::String (ended) + "-");
        EXPECT_TRUE (made->getFile().moveFileTo (target.getSiblingFile (name)));
        return target.getSiblingFile (name);
    };
    const juce::File leftovers[] { leftOverBy (data.getChildFile ("settings.json")),
                                   leftOverBy (data.getChildFile ("last_cues.csv")),
                                   leftOverBy (cache.getChildFile ("0f343b0931126a20f133d67c2b018a3b")) };
    const auto othersFile = data.getChildFile ("last_cues_temp5d1e2f3a.csv");
    ASSERT_TRUE (othersFile.replaceWithText ("someone's", false, false, nullptr));

    testsupport::ChildProgram program (testsupport::getProgramFile().getFullPathName().toStdString());
    ASSERT_TRUE (program.isStarted());
    const auto folderText = data.getFullPathName().toStdString();
    EXPECT_TRUE (program.waitForOutput ("The data folder " + folderText
                                            + " could be opened by other users; it is now private to its user\n",
                                        30s))
        << program.readOutput();
    EXPECT_TRUE (program.waitForOutput ("Removed 3 temporary files that interrupted writes left in " + folderText + "\n", 30s))
        << program.readOutput();

    struct stat info {};
    ASSERT_EQ (::stat (data.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    for (const auto& file : leftovers)
        EXPECT_FALSE (file.exists()) << file.getFullPathName();
    EXPECT_EQ (othersFile.loadFileAsString(), "someone's");

    ASSERT_TRUE (program.waitForSignalHandler (SIGTERM, 30s)) << program.readOutput();
    program.sendSignal (SIGTERM);
    EXPECT_EQ (program.waitForExit (10s), std::optional<int> (0)) << program.readOutput();
}
