/*
 * Tests that EventLog keeps at most EventLog::maxLines lines and drops the oldest first. It also
 * checks that each line reads "name: value", with a UTF-8 name and a decimal value.
 */
#include "timecode/EventLog.h"

#include <gtest/gtest.h>

TEST (EventLog, KeepsTheLastFourteenLinesOldestFirst)
{
    EventLog log;
    log.add ("Play", 1);
    EXPECT_EQ (log.getLines(), (std::vector<juce::String>{"Play: 1"}));

    // That makes fifteen adds in all: the first "Play" line falls out, and "Cue: 1" becomes the
    // oldest line.
    for (int i = 1; i < 15; ++i)
        log.add ("Cue", (uint8_t) i);

    const auto lines = log.getLines();
    ASSERT_EQ (lines.size(), EventLog::maxLines);
    EXPECT_EQ (lines.front(), "Cue: 1");
    EXPECT_EQ (lines.back(), "Cue: 14");
}

TEST (EventLog, LinesAreUtf8NamesWithDecimalValues)
{
    EventLog log;
    log.add ("\xc3\x89"
             "cho",
             255);
    // An empty name still gives a line, made of only the separator and the value.
    log.add ("", 0);
    EXPECT_EQ (log.getText(), juce::String::fromUTF8 ("\xc3\x89"
                                                      "cho: 255\n: 0\n"));
}
