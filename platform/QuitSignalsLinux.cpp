#include "platform/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <memory>

namespace platform
{
namespace
{
std::atomic<bool> quitSignalled { false };

extern "C" void onQuitSignal (int)
{
    quitSignalled.store (true);
}

// A signal handler may do almost nothing, so the message thread polls the flag.
class QuitSignalPoller : public juce::Timer
{
public:
    explicit QuitSignalPoller (std::function<void()> f) : onQuit (std::move (f)) { startTimer (100); }

    void timerCallback() override
    {
        if (quitSignalled.exchange (false) && onQuit)
            onQuit();
    }

private:
    std::function<void()> onQuit;
};

std::unique_ptr<QuitSignalPoller> poller;
} // namespace

void watchForQuitSignals (std::function<void()> onQuitRequested)
{
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGHUP, &action, nullptr);
    // A write past a file-size limit then fails, and is reported as a failed write, instead of
    // ending the show.
    std::signal (SIGXFSZ, SIG_IGN);
    poller = std::make_unique<QuitSignalPoller> (std::move (onQuitRequested));
}

void stopWatchingForQuitSignals()
{
    poller.reset();
}
} // namespace platform
