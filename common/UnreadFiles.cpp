#include "common/UnreadFiles.h"

#include "common/AtomicFile.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace UnreadFiles
{
namespace
{
std::mutex pendingLock;
std::map<juce::String, int> pending; // full path to the records its last read dropped

juce::File findFreeName (const juce::File& file)
{
    const auto base = file.getFileName() + ".unreadable-"
                      + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H-%M-%S");
    auto copy = file.getSiblingFile (base);
    for (int n = 2; copy.exists(); ++n)
        copy = file.getSiblingFile (base + "-" + juce::String (n));
    return copy;
}

juce::String describeDropped (int droppedRecords)
{
    if (droppedRecords == allRecords)
        return "it could not be read, all records dropped";
    return juce::String (droppedRecords) + (droppedRecords == 1 ? " record" : " records") + " dropped";
}
} // namespace

void noteRead (const juce::File& file, int droppedRecords)
{
    const std::lock_guard<std::mutex> guard (pendingLock);
    if (droppedRecords == 0 || ! file.existsAsFile() || file.getSize() == 0)
        pending.erase (file.getFullPathName());
    else
        pending[file.getFullPathName()] = droppedRecords;
}

bool keepBeforeWrite (const juce::File& file)
{
    int droppedRecords = 0;
    {
        const std::lock_guard<std::mutex> guard (pendingLock);
        const auto found = pending.find (file.getFullPathName());
        if (found == pending.end())
            return true;
        droppedRecords = found->second;
        pending.erase (found);
    }

    // Gone already (removed by hand, say): nothing is left to keep.
    if (! file.existsAsFile() || keepCopy (file, droppedRecords).existsAsFile())
        return true;

    // The copy is written without the lock, since it goes through writeFileAtomically itself.
    const std::lock_guard<std::mutex> guard (pendingLock);
    pending.try_emplace (file.getFullPathName(), droppedRecords);
    return false;
}

juce::File keepCopy (const juce::File& file, int droppedRecords)
{
    juce::MemoryBlock bytes;
    const auto copy = findFreeName (file);
    if (! file.loadFileAsData (bytes) || ! writeFileAtomically (copy, bytes.getData(), bytes.getSize(), FileAccess::ownerOnly))
    {
        std::printf ("Error: %s could not be read whole and could not be kept as %s; it is not written over\n",
                     file.getFullPathName().toRawUTF8(), copy.getFullPathName().toRawUTF8());
        std::fflush (stdout);
        return juce::File();
    }

    std::printf ("Kept %s as %s before writing over it (%s)\n", file.getFullPathName().toRawUTF8(),
                 copy.getFullPathName().toRawUTF8(), describeDropped (droppedRecords).toRawUTF8());
    std::fflush (stdout);
    return copy;
}
} // namespace UnreadFiles
