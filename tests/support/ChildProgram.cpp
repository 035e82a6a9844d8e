/*
 * Runs a program for a test with fork and execve, joining its standard output and error on one
 * pipe whose read end the parent keeps non-blocking. drain moves whatever is waiting into output.
 * The wait methods call drain while they poll every 20 ms, so the child never blocks on a full
 * pipe; their timeouts go through scaled. isRunning reaps the child with WNOHANG and caches
 * exitCode, which every other method reads through it.
 */
#include "support/ChildProgram.h"
#include "support/WaitUntil.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport
{
ChildProgram::ChildProgram (const std::string& path, const std::vector<std::string>& args,
                            const std::vector<std::string>& extraEnvironment)
{
    // If the pipe fails, pid stays -1, so isStarted is false and the other methods do nothing.
    int fds[2];
    if (pipe (fds) != 0)
        return;

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back (*e);
    for (const auto& e : extraEnvironment)
    {
        // The name keeps its '=', so FOO=1 replaces FOO=... but not FOOBAR=..., and an inherited
        // entry gives way to the extra one.
        const auto name = e.substr (0, e.find ('=') + 1);
        env.erase (std::remove_if (env.begin(), env.end(), [&] (const std::string& x) { return x.rfind (name, 0) == 0; }),
                   env.end());
        env.push_back (e);
    }

    // argv and envp are built before fork, so the child only calls dup2, close and execve.
    std::vector<char*> argv { const_cast<char*> (path.c_str()) };
    for (const auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    pid = fork();
    if (pid == 0)
    {
        dup2 (fds[1], STDOUT_FILENO);
        dup2 (fds[1], STDERR_FILENO);
        close (fds[0]);
        close (fds[1]);
        execve (path.c_str(), argv.data(), envp.data());
        // Reached only when execve fails; _exit skips the parent's exit handlers, and the parent
        // sees exit code 127.
        _exit (127);
    }

    // The parent closes its copy of the write end, so the pipe reports end of file once the
    // child's copies close.
    close (fds[1]);
    outputFd = fds[0];
    fcntl (outputFd, F_SETFL, fcntl (outputFd, F_GETFL) | O_NONBLOCK);
}

ChildProgram::~ChildProgram()
{
    if (isRunning())
    {
        kill (pid, SIGKILL);
        waitForExit (std::chrono::seconds (5));
    }
    if (outputFd >= 0)
        close (outputFd);
}

bool ChildProgram::isRunning()
{
    if (pid <= 0 || exitCode.has_value())
        return false;

    int status = 0;
    const pid_t r = waitpid (pid, &status, WNOHANG);
    if (r == pid)
    {
        // A child killed by signal 9 is stored as -9. Once reaped, the child is never waited for
        // again, and isRunning answers from exitCode.
        exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
        return false;
    }
    return r == 0;
}

void ChildProgram::sendSignal (int signal)
{
    if (isRunning())
        kill (pid, signal);
}

std::optional<int> ChildProgram::waitForExit (std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + scaled (timeout);
    while (isRunning() && std::chrono::steady_clock::now() < deadline)
    {
        drain();
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    drain();
    return exitCode;
}

void ChildProgram::drain()
{
    if (outputFd < 0)
        return;

    char buffer[4096];
    for (;;)
    {
        const ssize_t n = read (outputFd, buffer, sizeof (buffer));
        // Zero at end of file, and -1 when nothing is waiting on the non-blocking descriptor, both
        // stop the loop.
        if (n <= 0)
            break;
        output.append (buffer, (size_t) n);
    }
}

std::string ChildProgram::readOutput()
{
    drain();
    return output;
}

bool ChildProgram::waitForOutput (const std::string& text, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + scaled (timeout);
    for (;;)
    {
        if (readOutput().find (text) != std::string::npos)
            return true;
        // One last read after the deadline or exit catches text written just before the child
        // ended.
        if (std::chrono::steady_clock::now() >= deadline || ! isRunning())
            return readOutput().find (text) != std::string::npos;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}

bool ChildProgram::waitForSignalHandler (int signal, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + scaled (timeout);
    for (;;)
    {
        std::ifstream status ("/proc/" + std::to_string (pid) + "/status");
        for (std::string line; std::getline (status, line);)
        {
            // SigCgt: the caught signals as a hexadecimal mask, bit n - 1 for signal n.
            if (line.rfind ("SigCgt:", 0) == 0)
            {
                unsigned long long mask = 0;
                std::istringstream (line.substr (7)) >> std::hex >> mask;
                // For SIGTERM, 15, bit 14 is tested, which is 0x4000 in the mask.
                if ((mask >> (signal - 1)) & 1)
                    return true;
            }
        }
        drain();
        if (std::chrono::steady_clock::now() >= deadline || ! isRunning())
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}
} // namespace testsupport
