#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

/** The TCNet node's once-a-second announcement, as the keep-alive thread runs it. One second in
    16960 passes without one, as the bridges this node stands in for do. */
class TcnetKeepAlive
{
public:
    static constexpr uint16_t secondsPerCycle = 16960;

    /** Counts one second in which announcing is on: false for the one second of each cycle that
        stays silent. Keep-alive thread. */
    bool nextSecondAnnounces() noexcept;

    /** Keep-alive thread: while running is set, every period calls announce when enabled says so and
        the second is not the silent one. Notices running within a few milliseconds, so the receiver
        that joins this thread is not held up by the period. */
    void run (const std::atomic<bool>& running, const std::function<bool()>& enabled,
              const std::function<void()>& announce, std::chrono::milliseconds period = std::chrono::seconds (1));

private:
    uint16_t counter = 0; // keepAliveCounter: only the one keep-alive thread of a receiver run touches it
};
