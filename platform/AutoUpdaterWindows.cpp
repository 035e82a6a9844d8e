#include "platform/AutoUpdater.h"

#include <winsparkle.h>

namespace platform
{
void AutoUpdater::setEdDsaPublicKey (const char* base64Key) { win_sparkle_set_eddsa_public_key (base64Key); }
void AutoUpdater::setAppcastUrl (const char* url) { win_sparkle_set_appcast_url (url); }
void AutoUpdater::init() { win_sparkle_init(); }
void AutoUpdater::cleanup() { win_sparkle_cleanup(); }

std::string AutoUpdater::getPublicKey() { return {}; }
std::string AutoUpdater::getAppcastUrl() { return {}; }
bool AutoUpdater::isInitialised() { return false; }
} // namespace platform
