#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport
{
/** How often the thread of this name went to sleep (its voluntary context switches, from Linux's
    per-thread accounting); -1 when this process has no such thread. */
inline long sleepsOfThread (const std::string& threadName)
{
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path() / "comm");
        std::string name;
        std::getline (comm, name);
        if (name != threadName)
            continue;
        std::ifstream status (task.path() / "status");
        for (std::string line; std::getline (status, line);)
            if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                return std::stol (line.substr (line.find (':') + 1));
    }
    return -1;
}
} // namespace testsupport
