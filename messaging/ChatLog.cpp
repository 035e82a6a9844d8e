#include "messaging/ChatLog.h"

#include "platform/DataFolder.h"
#include "platform/SecretProtection.h"

namespace
{
const char* const notSentMark = " (not sent)";
} // namespace

ChatLog::ChatLog (const juce::File& logFile) : file (logFile)
{
    // Private conversations: the file is the owner's before the first byte goes in. No folder is
    // made for it (File::create would make the missing parents).
    if (! file.getParentDirectory().isDirectory())
        return;
    if (! file.existsAsFile() && ! file.create().wasOk())
        return;
    if (! platform::SecretProtection::restrictToOwner (file))
        return;

    auto opened = std::make_unique<juce::FileOutputStream> (file);
    if (opened->openedOk())
        stream = std::move (opened);
}

bool ChatLog::append (const juce::String& line)
{
    if (stream == nullptr)
        return false;
    const bool written = stream->writeText (line, false, false, nullptr);
    stream->flush();
    return written && stream->getStatus().wasOk();
}

juce::File ChatLog::defaultFile()
{
    return platform::getDataFolder().getChildFile ("chatlog.txt");
}

juce::String ChatLog::timeText (juce::Time time)
{
    return time.toString (false, true, true, false);
}

juce::String ChatLog::historyLine (const juce::String& time, const juce::String& text, bool sent)
{
    return "[" + time + "] > " + text + (sent ? "" : notSentMark);
}

juce::String ChatLog::logLine (const juce::String& time, const juce::String& text, bool sent)
{
    return "[" + time + "]\t" + text + (sent ? "" : notSentMark) + "\n";
}
