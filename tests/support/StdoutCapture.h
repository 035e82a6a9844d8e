#pragma once

#include "support/WaitUntil.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace testsupport
{
/** Sends this process's standard output (every thread's) to a file while it lives, so a test can
    wait for a diagnostic line written by another thread. */
class StdoutCapture
{
public:
    StdoutCapture()
    {
        std::fflush (stdout);
        char pattern[] = "/tmp/halvane-stdout-XXXXXX";
        captureFd = mkstemp (pattern);
        path = pattern;
        savedFd = dup (STDOUT_FILENO);
        dup2 (captureFd, STDOUT_FILENO);
    }

    /** Writes what was captured to the real standard output, so failure messages printed meanwhile
        are not lost. */
    ~StdoutCapture()
    {
        const auto text = getText();
        dup2 (savedFd, STDOUT_FILENO);
        std::fwrite (text.data(), 1, text.size(), stdout);
        std::fflush (stdout);
        close (savedFd);
        close (captureFd);
        unlink (path.c_str());
    }

    std::string getText() const
    {
        std::fflush (stdout);
        std::ifstream in (path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    bool waitFor (const std::string& text) const
    {
        return waitUntil ([&] { return getText().find (text) != std::string::npos; });
    }

private:
    int captureFd = -1, savedFd = -1;
    std::string path;

    StdoutCapture (const StdoutCapture&) = delete;
    StdoutCapture& operator= (const StdoutCapture&) = delete;
};
} // namespace testsupport
