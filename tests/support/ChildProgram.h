#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport
{
/** A program started by a test, with its standard output and error collected, that can be signalled
    and waited for. Killed with SIGKILL when destroyed while still running. */
class ChildProgram
{
public:
    ChildProgram (const std::string& path, const std::vector<std::string>& args = {},
                  const std::vector<std::string>& extraEnvironment = {});
    ~ChildProgram();

    bool isStarted() const { return pid > 0; }
    bool isRunning();
    void sendSignal (int signal);

    /** The exit code, or nothing when it has not exited in time (or died of a signal: then -signal). */
    std::optional<int> waitForExit (std::chrono::milliseconds timeout);

    /** Everything it has written so far (standard output and error together). */
    std::string readOutput();

    /** Waits until the output contains the text. */
    bool waitForOutput (const std::string& text, std::chrono::milliseconds timeout);

    /** Waits until the program has a handler of its own for the signal (Linux: from /proc), so the
        signal reaches the program instead of ending it. */
    bool waitForSignalHandler (int signal, std::chrono::milliseconds timeout);

    pid_t getPid() const { return pid; }

private:
    void drain();

    pid_t pid = -1;
    int outputFd = -1;
    std::string output;
    std::optional<int> exitCode;
};
} // namespace testsupport
