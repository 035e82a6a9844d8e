#pragma once

#include <juce_core/juce_core.h>
#include <ltc.h>

#include <cstdint>

/** Hours, minutes, seconds and frames of one SMPTE timecode frame. A plain value, used on every thread
    (the audio and receiver threads' too): no lock, and only toString allocates. */
struct TimecodeLabel
{
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    uint8_t frames = 0;

    /** The label of frame index frameIndex (below 0 counts as 0) with labelsPerSecond labels a second.
        With dropFrame (30 labels a second, for 29.97) frame numbers 0 and 1 are skipped at the start of
        every minute not divisible by ten. Hours wrap at 24. A count of labels outside 1 … 255 makes no
        timecode: the label is 00:00:00:00. */
    static TimecodeLabel fromFrameIndex (int64_t frameIndex, int labelsPerSecond, bool dropFrame) noexcept;

    /** Hours, minutes, seconds and frames packed high to low into one word, so a label can be stored atomically. */
    uint32_t toWord() const noexcept;
    static TimecodeLabel fromWord (uint32_t word) noexcept;

    /** libltc's record of this label (timezone "+0100"; the date bytes, which no encoder here reads, as at start). */
    SMPTETimecode toSmpteTimecode() const noexcept;

    /** "hh:mm:ss:ff". */
    juce::String toString() const;

    bool operator== (const TimecodeLabel& other) const noexcept { return toWord() == other.toWord(); }
    bool operator!= (const TimecodeLabel& other) const noexcept { return ! operator== (other); }
};
