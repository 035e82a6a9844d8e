#pragma once

#include <juce_core/juce_core.h>

/** What the program does to its data folder at start, before it reads or writes anything there. */
namespace DataFolderStart
{
/** Makes the folder private to its user when others could open it, and removes the temporary files
    that writes cut short (a crash, a kill, a power cut) left in it and in the cache folder, each
    with one line. A link in the cache folder's place is named and left alone. Message thread. */
void prepare (const juce::File& dataFolder, const juce::File& cacheFolder);
} // namespace DataFolderStart
