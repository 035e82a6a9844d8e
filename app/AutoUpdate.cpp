/*
 * Passes the macro-defined signing key and feed address to the platform updater before starting
 * it; cleanup stops it.
 */
#include "app/AutoUpdate.h"

#include "platform/AutoUpdater.h"

void startAutoUpdater()
{
    platform::AutoUpdater::setEdDsaPublicKey (HALVANE_UPDATE_PUBLIC_KEY);
    platform::AutoUpdater::setAppcastUrl (HALVANE_UPDATE_FEED_URL);
    platform::AutoUpdater::init();
}

void stopAutoUpdater()
{
    platform::AutoUpdater::cleanup();
}
