#pragma once

// Counts every C++ allocation of the process, so a test or benchmark can show that a path allocates
// nothing. Replaces the global operator new and delete: include it in exactly one file of an executable.

#include <atomic>
#include <cstdlib>
#include <new>

namespace testsupport
{
inline std::atomic<long> allocationCount { 0 };
} // namespace testsupport

// GCC cannot see that these replacements pair malloc with free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new (std::size_t size)
{
    testsupport::allocationCount.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

#pragma GCC diagnostic pop
