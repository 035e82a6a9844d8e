/*
 * Reports whether a path is a link, and prints the refusal only once per path for the whole run.
 */
#include "common/LinkRefusal.h"

#include "platform/NoFollowFiles.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace LinkRefusal
{
bool refuse (const juce::File& file)
{
    if (! platform::isLink (file))
        return false;

    // Each autosave tries again: the line is said once.
    static std::mutex lock;
    static std::set<juce::String> said;
    const std::lock_guard<std::mutex> guard (lock);
    // insert reports true only for a path not yet in the set, so later refusals of the same path
    // stay silent.
    if (said.insert (file.getFullPathName()).second)
    {
        std::printf ("Error: %s is a link; the program does not follow it, and leaves it alone\n",
                     file.getFullPathName().toRawUTF8());
        std::fflush (stdout);
    }
    return true;
}
} // namespace LinkRefusal
