#include "platform/AutoUpdater.h"

#include <juce_core/juce_core.h>

namespace platform
{
namespace
{
// Our own declarations of the update library's four calls, looked up by their exported names in its
// runtime file beside the executable: no header or import library of it is needed to build, and a
// program shipped without the file runs on without updates.
using SetText = void (*) (const char*);
using Call = void (*)();

struct UpdateLibrary
{
    juce::DynamicLibrary library;
    SetText setEdDsaPublicKey = nullptr;
    SetText setAppcastUrl = nullptr;
    Call init = nullptr;
    Call cleanup = nullptr;

    UpdateLibrary()
    {
        const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                              .getSiblingFile ("WinSparkle.dll");
        if (! library.open (file.getFullPathName()))
            return;

        const auto key = reinterpret_cast<SetText> (library.getFunction ("win_sparkle_set_eddsa_public_key"));
        const auto url = reinterpret_cast<SetText> (library.getFunction ("win_sparkle_set_appcast_url"));
        const auto start = reinterpret_cast<Call> (library.getFunction ("win_sparkle_init"));
        const auto stop = reinterpret_cast<Call> (library.getFunction ("win_sparkle_cleanup"));

        // All four or none: a start without its key or its cleanup would be worse than no updates.
        if (key == nullptr || url == nullptr || start == nullptr || stop == nullptr)
            return;

        setEdDsaPublicKey = key;
        setAppcastUrl = url;
        init = start;
        cleanup = stop;
    }
};

// Opened at the first call and kept open to the end: the library's own thread runs in it after init.
UpdateLibrary& updateLibrary()
{
    static UpdateLibrary library;
    return library;
}
} // namespace

void AutoUpdater::setEdDsaPublicKey (const char* base64Key)
{
    if (auto* call = updateLibrary().setEdDsaPublicKey)
        call (base64Key);
}

void AutoUpdater::setAppcastUrl (const char* url)
{
    if (auto* call = updateLibrary().setAppcastUrl)
        call (url);
}

void AutoUpdater::init()
{
    if (auto* call = updateLibrary().init)
        call();
}

void AutoUpdater::cleanup()
{
    if (auto* call = updateLibrary().cleanup)
        call();
}

std::string AutoUpdater::getPublicKey() { return {}; }
std::string AutoUpdater::getAppcastUrl() { return {}; }
bool AutoUpdater::isInitialised() { return false; }
} // namespace platform
