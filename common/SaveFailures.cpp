/*
 * Keeps, under one lock, the set of paths whose last save failed, and prints an error only when a
 * path joins that set.
 */
#include "common/SaveFailures.h"

#include "common/UnreadFiles.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace
{
std::mutex failingLock; // guards failing
std::set<juce::String>& failing()
{
    static std::set<juce::String> files;
    return files;
}
} // namespace

bool SaveFailures::note (const juce::File& file, bool saved, const juce::String& what, const juce::String& done)
{
    const auto path = file.getFullPathName();
    bool firstFailure = false;
    {
        const std::lock_guard<std::mutex> guard (failingLock);
        // A successful save removes the path, so that file's next failure counts as a first one
        // again.
        if (saved)
            failing().erase (path);
        else
            firstFailure = failing().insert (path).second;
    }

    // A file held back on purpose has had its line (see UnreadFiles).
    if (firstFailure && ! UnreadFiles::isHeldBack (file))
    {
        const auto line = what + " could not be " + done + " to " + path + "; the file keeps what it held before";
        std::printf ("Error: %s\n", line.toRawUTF8());
        std::fflush (stdout);
    }
    return saved;
}
