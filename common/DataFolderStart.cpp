/*
 * Runs the start-up steps on the data folder: it makes the folder private if others could open it
 * and removes leftover temporary files, printing one line for each step that changed something.
 */
#include "common/DataFolderStart.h"

#include "common/LinkRefusal.h"
#include "platform/NoFollowFiles.h"

#include <cstdio>

namespace DataFolderStart
{
void prepare (const juce::File& dataFolder, const juce::File& cacheFolder)
{
    // It holds the chat log and the secret's key.
    if (platform::makeFolderPrivate (dataFolder) == platform::FolderPrivacy::madePrivate)
        std::printf ("The data folder %s could be opened by other users; it is now private to its user\n",
                     dataFolder.getFullPathName().toRawUTF8());

    int removed = platform::removeLeftoverTemporaryFiles (dataFolder);
    // The cache folder is scanned only when it is a real directory and not a link; its count is
    // added to the data folder's.
    if (! LinkRefusal::refuse (cacheFolder) && cacheFolder.isDirectory())
        removed += platform::removeLeftoverTemporaryFiles (cacheFolder);
    if (removed > 0)
        std::printf ("Removed %d temporary %s that interrupted writes left in %s\n", removed,
                     removed == 1 ? "file" : "files", dataFolder.getFullPathName().toRawUTF8());
    std::fflush (stdout);
}
} // namespace DataFolderStart
