#pragma once

/** Hands the update library its feed's signing key and address, then starts it. Message thread. */
void startAutoUpdater();

/** Shuts the update library down. Message thread. */
void stopAutoUpdater();

/** Holds no data; its destruction stops the auto-updater, so its place among the members decides
    when that happens. */
struct AutoUpdateGuard
{
    AutoUpdateGuard() = default;
    ~AutoUpdateGuard() { stopAutoUpdater(); }

    AutoUpdateGuard (const AutoUpdateGuard&) = delete;
    AutoUpdateGuard& operator= (const AutoUpdateGuard&) = delete;
};
