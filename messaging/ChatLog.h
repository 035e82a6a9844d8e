#pragma once

#include "platform/PrivateFiles.h"

#include <juce_core/juce_core.h>

#include <memory>

/** chatlog.txt: one line per chat message, appended and never truncated. Each line reaches the disk
    as it is written, so a crash keeps every message sent before it; the file is private to the user
    from its first byte. Opened in append mode, so two instances writing in turn keep every line of
    both, whole and in order. Message thread. */
class ChatLog
{
public:
    /** Opens the file for appending, creating it when missing; afterwards isOpen() says whether that
        worked (the chat then works without a log). A link in the file's place is not followed: it is
        left alone and named in one line. */
    explicit ChatLog (const juce::File& file);

    bool isOpen() const { return output != nullptr; }
    juce::File getFile() const { return file; }

    /** Appends one line and syncs it. Returns whether it was written whole; after a line that was
        cut short (a full disk, a file-size limit) the next one starts on a line of its own. */
    bool append (const juce::String& line);

    /** The default file: chatlog.txt in the data folder. */
    static juce::File defaultFile();

    /** The send time as the chat shows it: 12-hour clock, seconds, "am"/"pm" ("9:05:07pm"). */
    static juce::String timeText (juce::Time time);

    /** The line in the chat history and the line in the log; a message that could not be sent says so. */
    static juce::String historyLine (const juce::String& time, const juce::String& text, bool sent, bool logged = true);
    static juce::String logLine (const juce::String& time, const juce::String& text, bool sent);

private:
    juce::File file;
    std::unique_ptr<platform::AppendOnlyFile> output;
    bool lastLineCut = false;
};
