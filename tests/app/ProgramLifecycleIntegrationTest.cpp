/*
 * Starts the built program as a child process through ChildProgram and checks its start and
 * shutdown from outside. The first test begins from an empty temporary home. It waits for startup
 * output, checks that the data folder now exists and that the process is still running after a
 * second, then sends SIGTERM once the program reports a handler for it, expecting exit code 0. The
 * second test runs two instances at once and stops one with SIGINT and the other with SIGTERM,
 * each expected to exit with 0.
 */
#include "support/ChildProgram.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace std::chrono_literals;
using testsupport::ChildProgram;

namespace
{
TEST (ProgramLifecycle, FirstStartCreatesDataFolderRunsWithoutAudioAndQuitsCleanly)
{
    testsupport::clearTemporaryHome();
    ASSERT_FALSE (testsupport::getExpectedDataFolder().exists());

    ChildProgram program (testsupport::getProgramFile().getFullPathName().toStdString());
    ASSERT_TRUE (program.isStarted());

    // The one-second pause that follows shows the program keeps running after this output rather
    // than exiting during startup.
    EXPECT_TRUE (program.waitForOutput ("Errpr", 20s)) << program.readOutput();
    std::this_thread::sleep_for (1s);
    EXPECT_TRUE (program.isRunning()) << program.readOutput();
    EXPECT_TRUE (testsupport::getExpectedDataFolder().isDirectory());

    // The operating system's request to quit takes the normal shut-down path.
    ASSERT_TRUE (program.waitForSignalHandler (SIGTERM, 30s)) << program.readOutput();
    program.sendSignal (SIGTERM);
    const auto exitCode = program.waitForExit (60s);
    ASSERT_TRUE (exitCode.has_value()) << "still running after the quit request";
    EXPECT_EQ (*exitCode, 0) << program.readOutput();
}

TEST (ProgramLifecycle, TwoInstancesRunSideBySide)
{
    ChildProgram first (testsupport::getProgramFile().getFullPathName().toStdString());
    ASSERT_TRUE (first.waitForOutput ("Errpr", 20s)) << first.readOutput();
    ChildProgram second (testsupport::getProgramFile().getFullPathName().toStdString());
    ASSERT_TRUE (second.waitForOutput ("Errpr", 20s)) << second.readOutput();

    std::this_thread::sleep_for (1s);
    EXPECT_TRUE (first.isRunning());
    EXPECT_TRUE (second.isRunning());

    first.sendSignal (SIGINT);
    second.sendSignal (SIGTERM);
    // Each must exit within 10 s with code 0; an empty optional would mean the process was still
    // running.
    EXPECT_EQ (first.waitForExit (10s), std::optional<int> (0)) << first.readOutput();
    EXPECT_EQ (second.waitForExit (10s), std::optional<int> (0)) << second.readOutput();
}
} // namespace
