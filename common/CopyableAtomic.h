#pragma once

#include <atomic>

/** A value read and written whole with atomic access, that can still be copied as part of a
    plain record: a reader on another thread sees either the old or the new value. */
template <typename T>
class CopyableAtomic
{
public:
    CopyableAtomic (T initial = T {}) noexcept : value (initial) {}
    CopyableAtomic (const CopyableAtomic& other) noexcept : value (other.load()) {}

    CopyableAtomic& operator= (const CopyableAtomic& other) noexcept
    {
        value.store (other.load());
        return *this;
    }

    CopyableAtomic& operator= (T newValue) noexcept
    {
        value.store (newValue);
        return *this;
    }

    operator T() const noexcept { return value.load(); }
    T load() const noexcept { return value.load(); }

private:
    std::atomic<T> value;
};
