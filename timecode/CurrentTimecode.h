#pragma once

#include "timecode/TimecodeLabel.h"

#include <atomic>
#include <cstdint>

/** The timecode last published, as one atomic word: a reader on any thread gets the four fields of one
    frame, never a mix of two neighbouring ones.

    Beside it, the deck's exact time in seconds from every message (not only on frame changes) with the
    moment the message arrived on the monotonic clock, so the LTC clock can measure the deck's speed and
    phase. Seconds, not frames: LTC counts them in the rate its encoder runs at, whatever rate the engine
    used, so a change of rate never pairs one rate's index with the other's label. */
class CurrentTimecode
{
public:
    /** Timecode engine only (the receiver thread). Lock-free. */
    void publish (TimecodeLabel label) noexcept { word.store (label.toWord(), std::memory_order_release); }

    /** Any thread. Lock-free. */
    TimecodeLabel load() const noexcept { return TimecodeLabel::fromWord (word.load (std::memory_order_acquire)); }

    /** Any thread: libltc's record of the current label. Lock-free. */
    SMPTETimecode toSmpteTimecode() const noexcept { return load().toSmpteTimecode(); }

    /** Timecode engine only (the receiver thread): the deck's time in seconds at this message, and when the
        message arrived (monotonicSeconds). Lock-free. */
    void publishDeckTime (double seconds, double arrivedAt) noexcept
    {
        // A sequence lock: odd while the pair is written, so a reader never pairs a time with another arrival.
        const auto count = sequence.load (std::memory_order_relaxed);
        sequence.store (count + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        deckSeconds.store (seconds, std::memory_order_relaxed);
        arrival.store (arrivedAt, std::memory_order_relaxed);
        sequence.store (count + 2, std::memory_order_release);
    }

    /** The latest deck time, when its message arrived, and the message count (which changes with every
        message). Any thread, lock-free; false when none was published yet or a message is being written just now. */
    bool loadDeckTime (uint32_t& messageCount, double& seconds, double& arrivedAt) const noexcept
    {
        const auto before = sequence.load (std::memory_order_acquire);
        if (before == 0 || (before & 1u) != 0)
            return false;
        seconds = deckSeconds.load (std::memory_order_relaxed);
        arrivedAt = arrival.load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);
        messageCount = before / 2;
        return sequence.load (std::memory_order_relaxed) == before;
    }

private:
    static_assert (std::atomic<uint32_t>::is_always_lock_free);
    static_assert (std::atomic<double>::is_always_lock_free);
    std::atomic<uint32_t> word { 0 };
    std::atomic<uint32_t> sequence { 0 };
    std::atomic<double> deckSeconds { 0.0 };
    std::atomic<double> arrival { 0.0 };
};
