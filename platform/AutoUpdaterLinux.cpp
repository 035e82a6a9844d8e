/*
 * Implements the updater's calls as records only: the key, the feed address and an initialised
 * flag sit in one function-local state behind a mutex, and the getters read them back; nothing is
 * fetched or started.
 */
#include "platform/AutoUpdater.h"

#include <mutex>

namespace platform
{
namespace
{
struct StandInState
{
    std::mutex lock;
    std::string publicKey;
    std::string appcastUrl;
    bool initialised = false;
};

StandInState& state()
{
    // A function-local static is built on the first call, whichever caller comes first.
    static StandInState s;
    return s;
}
} // namespace

void AutoUpdater::setEdDsaPublicKey (const char* base64Key)
{
    std::lock_guard<std::mutex> g (state().lock);
    // A null pointer is stored as an empty string, since constructing std::string from null is
    // undefined.
    state().publicKey = base64Key != nullptr ? base64Key : "";
}

void AutoUpdater::setAppcastUrl (const char* url)
{
    std::lock_guard<std::mutex> g (state().lock);
    state().appcastUrl = url != nullptr ? url : "";
}

void AutoUpdater::init()
{
    std::lock_guard<std::mutex> g (state().lock);
    state().initialised = true;
}

void AutoUpdater::cleanup()
{
    std::lock_guard<std::mutex> g (state().lock);
    state().initialised = false;
}

std::string AutoUpdater::getPublicKey()
{
    std::lock_guard<std::mutex> g (state().lock);
    return state().publicKey;
}

std::string AutoUpdater::getAppcastUrl()
{
    std::lock_guard<std::mutex> g (state().lock);
    return state().appcastUrl;
}

bool AutoUpdater::isInitialised()
{
    std::lock_guard<std::mutex> g (state().lock);
    return state().initialised;
}
} // namespace platform
