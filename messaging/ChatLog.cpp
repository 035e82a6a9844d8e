/*
 * Writes the chat log and formats message lines. The file is opened only inside an existing
 * folder; append sends each line in a single write, and the static formatters add a bracketed time
 * and marks for unsent or unlogged messages, the log line ending in a newline.
 */
#include "messaging/ChatLog.h"

#include "common/LinkRefusal.h"
#include "platform/DataFolder.h"

namespace
{
const char* const notSentMark = " (not sent)";
const char* const notLoggedMark = " (not written to the chat log)";
} // namespace

ChatLog::ChatLog (const juce::File& logFile) : file (logFile)
{
    // No folder is made for it.
    if (! file.getParentDirectory().isDirectory())
        return;

    // When it is neither open nor a link, output stays null and every append returns false.
    auto opened = std::make_unique<platform::AppendOnlyFile> (file);
    if (opened->isOpen())
        output = std::move (opened);
    else if (opened->isLink())
        LinkRefusal::refuse (file); // names it; the chat then works without a log
}

bool ChatLog::append (const juce::String& line)
{
    if (output == nullptr)
        return false;

    // One write per line, so another instance's line never lands inside it.
    const auto text = (lastLineCut ? "\n" : "") + line;
    const auto size = text.getNumBytesAsUTF8();
    const auto written = output->append (text.toRawUTF8(), size);
    if (written == size)
        lastLineCut = false;
    else if (written > 0)
        lastLineCut = true;
    return written == size;
}

juce::File ChatLog::defaultFile()
{
    return platform::getDataFolder().getChildFile ("chatlog.txt");
}

juce::String ChatLog::timeText (juce::Time time)
{
    return time.toString (false, true, true, false);
}

juce::String ChatLog::historyLine (const juce::String& time, const juce::String& text, bool sent, bool logged)
{
    return "[" + time + "] > " + text + (sent ? "" : notSentMark) + (logged ? "" : notLoggedMark);
}

juce::String ChatLog::logLine (const juce::String& time, const juce::String& text, bool sent)
{
    return "[" + time + "]\t" + text + (sent ? "" : notSentMark) + "\n";
}
