#pragma once

#include <string>

namespace platform
{
/** The auto-update library's four calls. On Windows they reach the update library; elsewhere a
    stand-in keeps the feed address and key and does nothing else. */
class AutoUpdater
{
public:
    static void setEdDsaPublicKey (const char* base64Key);
    static void setAppcastUrl (const char* url);
    static void init();
    static void cleanup();

    // What the stand-in was given; for tests.
    static std::string getPublicKey();
    static std::string getAppcastUrl();
    static bool isInitialised();
};
} // namespace platform
