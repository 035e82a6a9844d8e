#pragma once

#include <chrono>
#include <thread>

namespace testsupport
{
/** Polls the condition until it holds or the limit passes; its result at the end. The limit only
    bounds a failing test: passing tests never wait for it. */
template <typename Condition>
bool waitUntil (Condition&& condition, std::chrono::milliseconds limit = std::chrono::seconds (10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return condition();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}
} // namespace testsupport
