#pragma once

#include <juce_core/juce_core.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace testsupport
{
/** Runs fn on a thread of its own whose capabilities are dropped, so file permissions hold for it
    even when the tests run as root. Capabilities are per thread on Linux: the rest of the test
    process keeps its own. */
template <typename Fn>
auto runWithoutPermissionOverride (Fn fn) -> decltype (fn())
{
    decltype (fn()) result {};
    std::thread worker ([&] {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[2] {};
        syscall (SYS_capset, &header, data);
        result = fn();
    });
    worker.join();
    return result;
}

/** A folder holding one file with known content, read-only while this object lives. */
struct ReadOnlyFolder
{
    ReadOnlyFolder (const juce::File& folderToUse, const juce::String& fileName, const juce::String& content)
        : folder (folderToUse), file (folderToUse.getChildFile (fileName))
    {
        folder.createDirectory();
        file.replaceWithText (content, false, false, nullptr);
        ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
    }

    ~ReadOnlyFolder() { ::chmod (folder.getFullPathName().toRawUTF8(), 0755); }

    /** True when writing into the folder is really refused without the permission override. */
    bool refusesWrites() const
    {
        return runWithoutPermissionOverride ([this] { return ! folder.getChildFile ("probe").create().wasOk(); });
    }

    juce::File folder, file;
};
} // namespace testsupport
