#pragma once

#include "timecode/TimecodeLabel.h"

#include <atomic>
#include <cstdint>

/** The timecode last published, as one atomic word: a reader on any thread gets the four fields of one
    frame, never a mix of two neighbouring ones. */
class CurrentTimecode
{
public:
    /** Timecode engine only (the receiver thread). */
    void publish (TimecodeLabel label) noexcept { word.store (label.toWord(), std::memory_order_release); }

    /** Any thread. */
    TimecodeLabel load() const noexcept { return TimecodeLabel::fromWord (word.load (std::memory_order_acquire)); }

    /** Any thread: libltc's record of the current label. */
    SMPTETimecode toSmpteTimecode() const noexcept { return load().toSmpteTimecode(); }

private:
    static_assert (std::atomic<uint32_t>::is_always_lock_free);
    std::atomic<uint32_t> word { 0 };
};
