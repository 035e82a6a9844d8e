#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
/** The folder "HalvaneViewer" inside the user's application-data folder, created with any
    missing parents. Roaming AppData on Windows; $XDG_CONFIG_HOME (else ~/.config) elsewhere. */
juce::File getDataFolder();

/** The user's documents folder: where the export and import choosers start. */
juce::File getDocumentsFolder();
} // namespace platform
