/*
 * Tests ChatLog's text helpers and its file. timeText and the two line builders are static and
 * only format text. A ChatLog instance opens one file for appending, reports isOpen, and append
 * returns whether the whole line reached the file. The file tests check mode 0600 on new and
 * existing files, that lines can be read before the log closes, and that reopening keeps earlier
 * lines. They also cover two instances sharing a file, a missing folder, and a write cut short by
 * a size limit.
 */
#include "messaging/ChatLog.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
TEST (ChatLog, TimeTextUsesTheTwelveHourClockWithSeconds)
{
    struct Case
    {
        int hours, minutes, seconds;
        const char* text;
    };
    // Hours have no leading zero, and midnight and noon both read 12, so 0:30:05 becomes
    // 12:30:05am and 12:00:00 becomes 12:00:00pm.
    const std::vector<Case> cases {
        { 21, 5, 7, "9:05:07pm" },
        { 0, 30, 5, "12:30:05am" },
        { 12, 0, 0, "12:00:00pm" },
        { 11, 59, 59, "11:59:59am" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ChatLog::timeText (juce::Time (2026, 11, 16, c.hours, c.minutes, c.seconds, 0, true)), c.text);
}

TEST (ChatLog, LinesOfASentAndOfAnUnsentMessage)
{
    // A log line ends in a newline for the file, while a history line uses " > " and has no
    // newline; an unsent message gets " (not sent)" in both.
    EXPECT_EQ (ChatLog::logLine ("9:05:07pm", "hi", true), "[9:05:07pm]\thi\n");
    EXPECT_EQ (ChatLog::historyLine ("9:05:07pm", "hi", true), "[9:05:07pm] > hi");
    EXPECT_EQ (ChatLog::logLine ("9:05:07pm", "hi", false), "[9:05:07pm]\thi (not sent)\n");
    EXPECT_EQ (ChatLog::historyLine ("9:05:07pm", "hi", false), "[9:05:07pm] > hi (not sent)");
}

TEST (ChatLog, EachLineIsOnDiskAtOnceInAPrivateFileThatOnlyGrows)
{
    const auto file = testsupport::getTemporaryHome().getChildFile ("chatlog.txt");
    file.deleteFile();
    {
        ChatLog log (file);
        ASSERT_TRUE (log.isOpen());
        struct stat info {};
        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0600u);

        EXPECT_TRUE (log.append (ChatLog::logLine ("9:05:07pm", "hi", true)));
        EXPECT_EQ (file.loadFileAsString(), "[9:05:07pm]\thi\n"); // while the log is still open
        EXPECT_TRUE (log.append (juce::String::fromUTF8 ("[9:05:08pm]\tcaf\xc3\xa9\n")));
        // The first line is 15 bytes: 11 for the bracketed time, then a tab, two letters and a
        // newline. The second is 18, because its two-byte é makes café five bytes.
        EXPECT_EQ (file.getSize(), 15 + 18);
    }
    ChatLog again (file);
    EXPECT_TRUE (again.append ("[9:06:00pm]\tthree\n"));
    EXPECT_EQ (file.loadFileAsString(), juce::String::fromUTF8 ("[9:05:07pm]\thi\n[9:05:08pm]\tcaf\xc3\xa9\n[9:06:00pm]\tthree\n"));
}

TEST (ChatLog, AnExistingLogIsMadePrivateToo)
{
    const auto file = testsupport::getTemporaryHome().getChildFile ("old-chatlog.txt");
    ASSERT_TRUE (file.replaceWithText ("[1:00:00pm]\told\n", false, false, nullptr));
    ::chmod (file.getFullPathName().toRawUTF8(), 0644);
    ChatLog log (file);
    ASSERT_TRUE (log.isOpen());
    struct stat info {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_EQ (file.loadFileAsString(), "[1:00:00pm]\told\n");
}

TEST (ChatLog, AFolderThatIsNotThereGivesNoLog)
{
    ChatLog log (testsupport::getTemporaryHome().getChildFile ("missing/deeper/chatlog.txt"));
    EXPECT_FALSE (log.isOpen());
    EXPECT_FALSE (log.append ("x\n"));
}
} // namespace

namespace
{
TEST (ChatLog, TwoLogsOnOneFileWrittenInTurnKeepEveryLineWholeInOrder)
{
    // Two instances of the program, each with its chat window open.
    const auto file = testsupport::getTemporaryHome().getChildFile ("shared-chatlog.txt");
    file.deleteFile();
    ChatLog first (file), second (file);
    ASSERT_TRUE (first.isOpen());
    ASSERT_TRUE (second.isOpen());

    juce::String expected;
    for (int i = 0; i < 20; ++i)
    {
        // Every third line, starting with the first, goes through the second log, so the two
        // instances alternate unevenly on the same file.
        auto& log = i % 3 == 0 ? second : first;
        const auto line = ChatLog::logLine ("9:05:07pm", juce::String (i % 3 == 0 ? "B" : "A") + " line " + juce::String (i), true);
        ASSERT_TRUE (log.append (line));
        expected += line;
    }
    EXPECT_EQ (file.loadFileAsString(), expected);
}

TEST (ChatLog, ALineCutShortIsReportedAndTheNextStartsOnALineOfItsOwn)
{
    const auto file = testsupport::getTemporaryHome().getChildFile ("cut-chatlog.txt");
    file.deleteFile();
    ChatLog log (file);
    ASSERT_TRUE (log.append ("[1:00:00pm]\tone\n"));
    {
        // The limit leaves room for just four more bytes, so only "[1:0" of the next line is
        // written and append reports failure.
        testsupport::ScopedFileSizeLimit limit ((unsigned long long) file.getSize() + 4);
        EXPECT_FALSE (log.append ("[1:00:01pm]\ttwo\n"));
        EXPECT_FALSE (log.append ("[1:00:02pm]\tthree\n")); // nothing more fits
    }
    // With the limit gone, the log first ends the cut line with a newline, which is why "[1:0"
    // stands on its own line before the four line.
    EXPECT_TRUE (log.append ("[1:00:03pm]\tfour\n"));
    EXPECT_EQ (file.loadFileAsString(), "[1:00:00pm]\tone\n[1:0\n[1:00:03pm]\tfour\n");
}
} // namespace
