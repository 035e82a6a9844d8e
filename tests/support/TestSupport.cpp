/*
 * Test helpers that locate the temporary home and the build outputs, run the JUCE message loop
 * until a condition holds, and inspect or constrain files and UDP ports. The home is read from
 * HALVANE_TEST_HOME, so getTemporaryHome and every folder derived from it rely on that variable
 * being set before the first call. pumpMessagesUntil underlies deliverPostedMessages, and both
 * pass their timeout through scaled. ScopedFileSizeLimit changes process-wide limits when it is
 * built and restores what it replaced when it is destroyed.
 */
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <memory>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>

namespace testsupport
{
juce::File getTemporaryHome()
{
    const char* home = std::getenv ("HALVANE_TEST_HOME");
    jassert (home != nullptr);
    return juce::File (juce::String::fromUTF8 (home != nullptr ? home : "/nonexistent"));
}

juce::File getExpectedDataFolder()
{
    return getTemporaryHome().getChildFile (".config").getChildFile ("HalvaneViewer");
}

void clearTemporaryHome()
{
    for (const auto& child : getTemporaryHome().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        child.deleteRecursively();
    // The loop above also deleted .config, which XDG_CONFIG_HOME points at, so it is made again.
    getTemporaryHome().getChildFile (".config").createDirectory();
}

juce::File getBuildFolder()
{
    // HALVANE_BUILD_DIR takes precedence. Otherwise the executable is assumed to sit one folder
    // below the build folder, so build/tests/runner gives build.
    if (const char* dir = std::getenv ("HALVANE_BUILD_DIR"))
        return juce::File (juce::String::fromUTF8 (dir));
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getParentDirectory();
}

juce::File getProgramFile()
{
    return getBuildFolder().getChildFile ("bin").getChildFile ("HalvaneViewer");
}

juce::File getDeckSimFile()
{
    return getBuildFolder().getChildFile ("bin").getChildFile ("deck-sim");
}

bool pumpMessagesUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + scaled (timeout);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        // Each pass dispatches for at most 5 ms, so the condition is polled roughly every 5 ms.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

bool deliverPostedMessages (std::chrono::milliseconds limit)
{
    // The flag is shared so the callback still has it if it runs after this call has timed out and
    // returned.
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return pumpMessagesUntil ([delivered] { return *delivered; }, limit);
}

void pumpMessages (std::chrono::milliseconds duration)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) duration.count());
}

juce::MemoryBlock readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

bool isUdpPortBound (int port)
{
    // Lines read "sl local_address rem_address ...", the local address as hex "0100007F:0E42".
    std::ifstream table ("/proc/net/udp");
    std::string line;
    // Skips the header line.
    std::getline (table, line);
    while (std::getline (table, line))
    {
        std::istringstream fields (line);
        std::string slot, local;
        fields >> slot >> local;
        const auto colon = local.find (':');
        if (colon == std::string::npos)
            continue;
        const auto address = local.substr (0, colon);
        // The port is hex, so "0E42" gives 3650.
        const long boundPort = std::strtol (local.substr (colon + 1).c_str(), nullptr, 16);
        if (boundPort == port && (address == "0100007F" || address == "00000000"))
            return true;
    }
    return false;
}

unsigned permissionsOf (const juce::File& file)
{
    struct stat info {};
    // A file that cannot be stat'ed reports 0.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

bool makeSparseFile (const juce::File& file, juce::int64 size)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    // Seeking to size - 1 and writing one byte gives the file its full length without writing the
    // bytes before it.
    return out.openedOk() && out.setPosition (size - 1) && out.writeByte ('\n');
}

ScopedFileSizeLimit::ScopedFileSizeLimit (unsigned long long bytes)
{
    // Growing past the limit raises SIGXFSZ, which would end the process; the write fails instead.
    previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limit {};
    getrlimit (RLIMIT_FSIZE, &limit);
    // Only the soft limit changes; the hard limit is kept.
    previousLimit = limit.rlim_cur;
    limit.rlim_cur = (rlim_t) bytes;
    setrlimit (RLIMIT_FSIZE, &limit);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    rlimit limit {};
    getrlimit (RLIMIT_FSIZE, &limit);
    limit.rlim_cur = (rlim_t) previousLimit;
    setrlimit (RLIMIT_FSIZE, &limit);
    std::signal (SIGXFSZ, previousHandler);
}
} // namespace testsupport
