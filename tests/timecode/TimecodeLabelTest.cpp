/*
 * Checks TimecodeLabel two ways. A table of frame indices, rates and drop-frame flags is compared
 * against the HH:MM:SS:FF text that fromFrameIndex gives, including the wrap at the end of a day.
 * One label makes a round trip through its packed word and is converted to an SMPTETimecode
 * record.
 */
#include "timecode/TimecodeLabel.h"

#include <gtest/gtest.h>

TEST (TimecodeLabel, FrameIndexGivesTheLabel)
{
    struct Case
    {
        int64_t frameIndex;
        int labelsPerSecond;
        bool dropFrame;
        const char* label;
    };
    for (const auto& c : {
             // At 30 drop-frame the first minute takes indices 0 to 1799, so 1800 lands on
             // 00:01:00:02. Each later minute holds 1798 labels (1800 + 1798 = 3598), except every
             // tenth minute, which keeps frames 0 and 1. Ten minutes are 17982 frames, and 6 * 24
             // of those make a day, which wraps to zero.
             Case { 35, 25, false, "00:00:01:10" },
             Case { 24 * 86400 - 1, 24, false, "23:59:59:23" },
             Case { 24 * 86400, 24, false, "00:00:00:00" },
             Case { 30 * 86400 + 30 * 3661 + 7, 30, false, "01:01:01:07" },
             Case { 1799, 30, true, "00:00:59:29" },
             Case { 1800, 30, true, "00:01:00:02" },
             Case { 3597, 30, true, "00:01:59:29" },
             Case { 3598, 30, true, "00:02:00:02" },
             Case { 17981, 30, true, "00:09:59:29" },
             Case { 17982, 30, true, "00:10:00:00" },
             Case { 17982 + 1800, 30, true, "00:11:00:02" },
             Case { 6 * 24 * 17982 - 1, 30, true, "23:59:59:29" },
             Case { 6 * 24 * 17982, 30, true, "00:00:00:00" },
             Case { 1, 1, false, "00:00:01:00" },
         })
    {
        EXPECT_EQ (TimecodeLabel::fromFrameIndex (c.frameIndex, c.labelsPerSecond, c.dropFrame).toString(), c.label)
            << c.frameIndex << " at " << c.labelsPerSecond << (c.dropFrame ? " drop-frame" : "");
    }
}

TEST (TimecodeLabel, WordAndLtcRecordCarryAllFourFields)
{
    const TimecodeLabel label { 23, 59, 58, 29 };
    // Hours sit in the highest byte and frames in the lowest: 23, 59, 58 and 29 give 0x17, 0x3b,
    // 0x3a and 0x1d.
    EXPECT_EQ (label.toWord(), 0x173b3a1du);
    EXPECT_EQ (TimecodeLabel::fromWord (label.toWord()), label);

    const SMPTETimecode record = label.toSmpteTimecode();
    EXPECT_STREQ (record.timezone, "+0100");
    EXPECT_EQ (record.hours, 23);
    EXPECT_EQ (record.mins, 59);
    EXPECT_EQ (record.secs, 58);
    EXPECT_EQ (record.frame, 29);
}
