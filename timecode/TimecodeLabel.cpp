#include "timecode/TimecodeLabel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int64_t secondsPerDay = 24 * 60 * 60;

// At 29.97 ten minutes hold 10 × 60 × 30 labels less 2 dropped in each of 9 minutes.
constexpr int64_t dropFramesPerTenMinutes = 10 * 60 * 30 - 9 * 2;
constexpr int64_t dropFramesPerMinute = 60 * 30 - 2;
constexpr int64_t dropFramesPerDay = 6 * 24 * dropFramesPerTenMinutes;
} // namespace

TimecodeLabel TimecodeLabel::fromFrameIndex (int64_t frameIndex, int labelsPerSecond, bool dropFrame) noexcept
{
    // Whatever a caller hands in, no division by zero and no label outside its fields.
    if (labelsPerSecond < 1 || labelsPerSecond > 255)
        return {};
    frameIndex = std::max<int64_t> (0, frameIndex);
    dropFrame = dropFrame && labelsPerSecond == 30;

    // Counted from the start of the day, with dropped frame numbers put back in.
    int64_t labelNumber = 0;
    if (dropFrame)
    {
        const int64_t inDay = frameIndex % dropFramesPerDay;
        const int64_t tenMinuteBlocks = inDay / dropFramesPerTenMinutes;
        const int64_t inBlock = inDay % dropFramesPerTenMinutes;
        // The first minute of each block keeps all 1800 labels; each later one starts 2 labels on.
        const int64_t droppedInBlock = inBlock < 2 ? 0 : 2 * ((inBlock - 2) / dropFramesPerMinute);
        labelNumber = inDay + 18 * tenMinuteBlocks + droppedInBlock;
    }
    else
    {
        labelNumber = frameIndex % (secondsPerDay * labelsPerSecond);
    }

    const int64_t totalSeconds = labelNumber / labelsPerSecond;
    TimecodeLabel label;
    label.frames = static_cast<uint8_t> (labelNumber % labelsPerSecond);
    label.seconds = static_cast<uint8_t> (totalSeconds % 60);
    label.minutes = static_cast<uint8_t> ((totalSeconds / 60) % 60);
    label.hours = static_cast<uint8_t> (totalSeconds / 3600);
    return label;
}

uint32_t TimecodeLabel::toWord() const noexcept
{
    return (static_cast<uint32_t> (hours) << 24) | (static_cast<uint32_t> (minutes) << 16)
           | (static_cast<uint32_t> (seconds) << 8) | static_cast<uint32_t> (frames);
}

TimecodeLabel TimecodeLabel::fromWord (uint32_t word) noexcept
{
    TimecodeLabel label;
    label.hours = static_cast<uint8_t> (word >> 24);
    label.minutes = static_cast<uint8_t> (word >> 16);
    label.seconds = static_cast<uint8_t> (word >> 8);
    label.frames = static_cast<uint8_t> (word);
    return label;
}

SMPTETimecode TimecodeLabel::toSmpteTimecode() const noexcept
{
    SMPTETimecode record {};
    std::strcpy (record.timezone, "+0100");
    record.years = 1;
    record.months = 12;
    record.days = 7;
    record.hours = hours;
    record.mins = minutes;
    record.secs = seconds;
    record.frame = frames;
    return record;
}

juce::String TimecodeLabel::toString() const
{
    char text[16];
    std::snprintf (text, sizeof (text), "%02d:%02d:%02d:%02d", hours, minutes, seconds, frames);
    return text;
}
