// What the program does to its data folder at start: a folder others could open is made private, and
// the temporary files that cut-short writes left are removed, only those, each with one line.
#include "common/DataFolderStart.h"
#include "platform/NoFollowFiles.h"
#include "support/StdoutCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The id of a process that has ended, as a killed copy of the program's would be.
pid_t endedProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit (0);
    ::waitpid (child, nullptr, 0);
    return child;
}

// A temporary name as the atomic writer makes it for target, with the process id of another process.
juce::String temporaryNameFor (const juce::File& target, pid_t processId)
{
    const auto made = platform::NewFile::createTemporaryFor (target, false);
    EXPECT_NE (made, nullptr);
    const auto file = made->getFile();
    made->close();
    file.deleteFile();
    return file.getFileName().replace ("-" + juce::String (::getpid()) + "-", "-" + juce::String (processId) + "-");
}
} // namespace

TEST (DataFolderStart, OnlyTheProgramsOwnLeftoverTemporaryFilesAreRemoved)
{
    testsupport::clearTemporaryHome();
    const auto data = testsupport::getTemporaryHome().getChildFile ("data");
    const auto cache = data.getChildFile ("cache");
    ASSERT_TRUE (cache.createDirectory());
    ::chmod (data.getFullPathName().toRawUTF8(), 0700);
    const auto settings = data.getChildFile ("settings.json");
    const pid_t ended = endedProcessId();
    const auto ours = temporaryNameFor (settings, ended);

    struct Case
    {
        juce::String path; // inside the data folder
        bool removed;
    };
    const Case cases[] {
        { ours, true },
        { temporaryNameFor (data.getChildFile ("last_cues.csv"), ::getpid()), true }, // this process: at start none is under way
        { "cache/" + temporaryNameFor (cache.getChildFile (std::string (32, 'a')), ended), true },
        { temporaryNameFor (data.getChildFile ("last_offsets.csv"), ::getppid()), false }, // its writer still runs
        { "settings.json", false },
        { "settings_temp1a2b3c4d.json", false }, // another program's naming, perhaps the operator's file
        { "notes.txt", false },
        { ours.substring (1), false },                          // not hidden
        { ours.replace (".tmp", ".tmp.bak"), false },             // renamed by someone
        { ours.replace ("~halvane-", "~halvane-x"), false },
        { ours.dropLastCharacters (5) + "g.tmp", false },         // not the random digits
        { "sub/" + ours, false },                                 // in a folder of its own: not the program's
        { "cache/" + std::string (32, 'b'), false },
    };
    for (const auto& c : cases)
    {
        const auto file = data.getChildFile (c.path);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("bytes", false, false, nullptr)) << c.path;
    }

    // A link or a folder under the program's naming is not one of its files either.
    const auto elsewhere = testsupport::getTemporaryHome().getChildFile ("elsewhere.txt");
    ASSERT_TRUE (elsewhere.replaceWithText ("kept", false, false, nullptr));
    const auto link = data.getChildFile (temporaryNameFor (data.getChildFile ("deck_assignments.json"), ended));
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto folder = data.getChildFile (temporaryNameFor (data.getChildFile ("chatlog.txt"), ended));
    ASSERT_TRUE (folder.createDirectory());

    testsupport::StdoutCapture output;
    DataFolderStart::prepare (data, cache);
    EXPECT_EQ (output.getText(), "Removed 3 temporary files that interrupted writes left in " + data.getFullPathName().toStdString() + "\n");

    for (const auto& c : cases)
        EXPECT_EQ (data.getChildFile (c.path).existsAsFile(), ! c.removed) << c.path;
    EXPECT_TRUE (platform::isLink (link));
    EXPECT_EQ (elsewhere.loadFileAsString(), "kept");
    EXPECT_TRUE (folder.isDirectory());

    // Nothing left to remove: no line.
    testsupport::StdoutCapture again;
    DataFolderStart::prepare (data, cache);
    EXPECT_EQ (again.getText(), "");
}

TEST (DataFolderStart, AFolderOthersCouldOpenIsMadePrivateWithOneLine)
{
    struct Case
    {
        mode_t mode;
        bool said;
    };
    const Case cases[] { { 0777, true }, { 0755, true }, { 0710, true }, { 0701, true }, { 0700, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        testsupport::clearTemporaryHome();
        const auto data = testsupport::getTemporaryHome().getChildFile ("data");
        ASSERT_TRUE (data.createDirectory());
        ::chmod (data.getFullPathName().toRawUTF8(), c.mode);

        testsupport::StdoutCapture output;
        DataFolderStart::prepare (data, data.getChildFile ("cache"));
        EXPECT_EQ (testsupport::permissionsOf (data), 0700u);
        EXPECT_EQ (output.getText(), c.said ? "The data folder " + data.getFullPathName().toStdString()
                                                  + " could be opened by other users; it is now private to its user\n"
                                            : std::string());
    }
}
