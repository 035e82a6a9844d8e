#pragma once

// What the benchmarks share: the loopback check before anything is sent, a private home for the
// program's files, the first-run files of a show on 127.0.0.1, and one percentile rule.

#include "deckinput/DeckAssignments.h"
#include "app/Settings.h"

#include <juce_core/juce_core.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace benchsupport
{
/** True when every address of the machine is a loopback one: run under scripts/netns-exec. */
inline bool hasOnlyLoopbackAddresses()
{
    for (const auto& address : juce::IPAddress::getAllAddresses (false))
        if (! address.toString().startsWith ("127."))
            return false;
    return true;
}

/** A fresh folder made HOME and XDG_CONFIG_HOME for as long as it lives, so the program's files never
    touch the user's; removed with everything in it at the end, however the benchmark returns. */
class ScopedTemporaryHome
{
public:
    explicit ScopedTemporaryHome (const std::string& prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp (pattern.data()) == nullptr)
            return;
        path = pattern;
        std::filesystem::create_directory (path / ".config");
        setenv ("HOME", path.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (path / ".config").c_str(), 1);
    }

    ~ScopedTemporaryHome()
    {
        std::error_code ignored;
        if (! path.empty())
            std::filesystem::remove_all (path, ignored);
    }

    bool isReady() const { return ! path.empty(); }

    ScopedTemporaryHome (const ScopedTemporaryHome&) = delete;
    ScopedTemporaryHome& operator= (const ScopedTemporaryHome&) = delete;

private:
    std::filesystem::path path;
};

/** A first run's files: the defaults (deck input, Art-Net and OSC on 127.0.0.1, 25 fps, every output
    off) with Art-Net timecode on, and the given deck assignment keys given to 127.0.0.1. */
inline void writeFirstRunFiles (std::initializer_list<int> assignedKeys)
{
    Settings settings;
    settings.setDefaults();
    settings.sendArtNetTC = true;
    settings.save (Settings::getDefaultFile(), {});

    DeckAssignments assignments;
    for (int key : assignedKeys)
        assignments.assign (key, "127.0.0.1");
    assignments.save (DeckAssignments::getDefaultFile());
}

/** The value below which the given fraction of the values lie (nearest rank); 0 for none. */
inline double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto rank = (size_t) (fraction * (double) values.size());
    return values[std::min (values.size() - 1, rank)];
}

// Outside a JUCE application nothing installs an X error handler, and Xlib's default one ends the process
// on the harmless errors a window without a window manager meets. Looked up at run time: JUCE loads
// Xlib itself.
inline void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    if (auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto set = reinterpret_cast<Handler (*) (Handler)> (dlsym (xlib, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}

} // namespace benchsupport
