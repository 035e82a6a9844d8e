#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <string>

namespace testsupport
{
/** The temporary folder that HOME and XDG_CONFIG_HOME point at for this test process. */
juce::File getTemporaryHome();

/** The program's data folder inside the temporary home (not created by this call). */
juce::File getExpectedDataFolder();

/** Empties the temporary home, so a test starts like a first run. */
void clearTemporaryHome();

/** The build folder (from HALVANE_BUILD_DIR, else beside the test executable). */
juce::File getBuildFolder();

/** The built program and tools. */
juce::File getProgramFile();
juce::File getDeckSimFile();

/** Runs the message loop until the condition holds or the time is up; returns the condition. */
bool pumpMessagesUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout);

/** Runs the message loop until every message posted before this call has been delivered (they are
    delivered in order); false only if that takes longer than the limit. */
bool deliverPostedMessages (std::chrono::milliseconds limit = std::chrono::seconds (10));

/** Runs the message loop for this long. */
void pumpMessages (std::chrono::milliseconds duration);

/** Whole file as bytes / text; empty when missing. */
juce::MemoryBlock readBytes (const juce::File& file);

/** Whether a UDP socket in this network namespace is bound to the port on 127.0.0.1 or on any address.
    Read from /proc, so looking never takes the port from the program that is about to bind it. */
bool isUdpPortBound (int port);

/** The permission bits of a file or folder (the link itself is followed); 0 when it is missing. */
unsigned permissionsOf (const juce::File& file);

/** A file of the given size that takes no disk space: a hole, then one line feed at the end. */
bool makeSparseFile (const juce::File& file, juce::int64 size);

/** While it lives, no file may grow beyond the given size: writes fail as on a full disk, even
    for root. Restores the previous limit when it goes. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (unsigned long long bytes);
    ~ScopedFileSizeLimit();

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

private:
    unsigned long long previousLimit = 0;
    void (*previousHandler) (int) = nullptr;
};
} // namespace testsupport
