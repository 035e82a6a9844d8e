/*
 * Paces the keep-alive thread. run sleeps in short steps until each period ends, then announces
 * unless announcing is disabled or nextSecondAnnounces reports the single silent second of the
 * cycle.
 */
#include "timecode/TcnetKeepAlive.h"

#include <algorithm>
#include <thread>

bool TcnetKeepAlive::nextSecondAnnounces() noexcept
{
    // counter counts 0 to 16959. The call that finds 16959 resets it and returns false, so one
    // call in 16960 is silent.
    if (counter == secondsPerCycle - 1)
    {
        counter = 0;
        return false;
    }
    ++counter;
    return true;
}

void TcnetKeepAlive::run (const std::atomic<bool>& running, const std::function<bool()>& enabled,
                          const std::function<void()>& announce, std::chrono::milliseconds period)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto step = std::chrono::milliseconds (10);

    while (running)
    {
        const auto due = Clock::now() + period;
        for (auto now = Clock::now(); running && now < due; now = Clock::now())
            std::this_thread::sleep_for (std::min<Clock::duration> (step, due - now));

        if (running && enabled() && nextSecondAnnounces())
            announce();
    }
}
