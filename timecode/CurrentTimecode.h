#pragma once

#include "timecode/TimecodeLabel.h"

#include <atomic>
#include <cstdint>

/** The timecode last published, as one atomic word: a reader on any thread gets the four fields of one
    frame, never a mix of two neighbouring ones.

    Beside it, the deck's exact position in frames from every message (not only on frame changes), so the
    LTC clock can measure the deck's speed and phase. */
class CurrentTimecode
{
public:
    /** Timecode engine only (the receiver thread). */
    void publish (TimecodeLabel label) noexcept { word.store (label.toWord(), std::memory_order_release); }

    /** Any thread. */
    TimecodeLabel load() const noexcept { return TimecodeLabel::fromWord (word.load (std::memory_order_acquire)); }

    /** Any thread: libltc's record of the current label. */
    SMPTETimecode toSmpteTimecode() const noexcept { return load().toSmpteTimecode(); }

    /** Timecode engine only (the receiver thread): the deck's position in frames at this message. */
    void publishDeckFrames (double frames) noexcept
    {
        // A sequence lock: odd while the position is written, so a reader never pairs a count with another position.
        const auto count = sequence.load (std::memory_order_relaxed);
        sequence.store (count + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        deckFrames.store (frames, std::memory_order_relaxed);
        sequence.store (count + 2, std::memory_order_release);
    }

    /** The latest deck position and its message count (which changes with every message).
        Any thread; false when none was published yet or a message is being written just now. */
    bool loadDeckFrames (uint32_t& messageCount, double& frames) const noexcept
    {
        const auto before = sequence.load (std::memory_order_acquire);
        if (before == 0 || (before & 1u) != 0)
            return false;
        frames = deckFrames.load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);
        messageCount = before / 2;
        return sequence.load (std::memory_order_relaxed) == before;
    }

private:
    static_assert (std::atomic<uint32_t>::is_always_lock_free);
    static_assert (std::atomic<double>::is_always_lock_free);
    std::atomic<uint32_t> word { 0 };
    std::atomic<uint32_t> sequence { 0 };
    std::atomic<double> deckFrames { 0.0 };
};
