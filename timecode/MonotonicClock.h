#pragma once

#include <chrono>

/** Seconds on the one clock that deck messages and audio blocks are timed by: steady, never set back, the
    same for every thread. Any thread; no allocation, no lock. */
inline double monotonicSeconds() noexcept
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}
