#include "platform/DataFolder.h"

#include <cstdlib>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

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
#if JUCE_WINDOWS
    folder.createDirectory(); // creates missing parents too; the roaming profile admits only its user
#else
    // It holds the chat log and the secret's key: private as it is made. Missing parents get the
    // usual mode, as any program's would.
    if (! folder.isDirectory() && folder.getParentDirectory().createDirectory())
        ::mkdir (folder.getFullPathName().toRawUTF8(), S_IRWXU);
#endif
    return folder;
}

juce::File getDocumentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}
} // namespace platform
