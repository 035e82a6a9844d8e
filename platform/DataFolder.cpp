#include "platform/DataFolder.h"

#include <cstdlib>

namespace platform
{
namespace
{
juce::File getApplicationDataRoot()
{
#if JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#else
    // JUCE 7 ignores XDG_CONFIG_HOME, so the convention is applied here.
    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != 0
                                                             && juce::File::isAbsolutePath (xdg))
        return juce::File (juce::String::fromUTF8 (xdg));

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
#endif
}
} // namespace

juce::File getDataFolder()
{
    auto folder = getApplicationDataRoot().getChildFile ("HalvaneViewer");
    folder.createDirectory(); // creates missing parents too
    return folder;
}

juce::File getDocumentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}
} // namespace platform
