#pragma once

#include <chrono>
#include <cstdlib>
#include <thread>

namespace testsupport
{
/** How much longer than on a quiet machine a test may wait for what it waits for: from
    HALVANE_TEST_TIME_FACTOR (the test command sets it higher for the sanitizer builds), at least 1. */
inline double getTimeFactor()
{
    static const double factor = []
    {
        const char* text = std::getenv ("HALVANE_TEST_TIME_FACTOR");
        const double value = text != nullptr ? std::atof (text) : 1.0;
        return value >= 1.0 ? value : 1.0;
    }();
    return factor;
}

/** A deadline for a wait, stretched by the time factor. Only failing tests ever reach one. */
template <typename Rep, typename Period>
std::chrono::milliseconds scaled (std::chrono::duration<Rep, Period> limit)
{
    const auto ms = std::chrono::duration_cast<std::chrono::duration<double, std::milli>> (limit).count();
    return std::chrono::milliseconds (static_cast<long long> (ms * getTimeFactor()));
}

/** Polls the condition until it holds or the limit (stretched by the time factor) passes; its result at
    the end. The limit only bounds a failing test: passing tests never wait for it. */
template <typename Condition>
bool waitUntil (Condition&& condition, std::chrono::milliseconds limit = std::chrono::seconds (10))
{
    const auto end = std::chrono::steady_clock::now() + scaled (limit);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return condition();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}
} // namespace testsupport
