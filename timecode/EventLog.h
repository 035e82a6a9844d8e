#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

/** The last deck events, oldest first, as lines "name: value" for the main window. */
class EventLog
{
public:
    static constexpr size_t maxLines = 14;

    /** Receiver thread. Drops the oldest line once the log is full.
        Takes eventLogMutex; allocates the line. */
    void add (const std::string& event, uint8_t value);

    /** Any thread: a copy of the lines. */
    std::vector<juce::String> getLines() const;

    /** Any thread: the lines, each followed by "\n". */
    juce::String getText() const;

    /** "name: value", the name taken as UTF-8. Any thread; no lock; allocates the line. */
    static juce::String formatLine (const std::string& event, uint8_t value);

private:
    mutable std::mutex eventLogMutex;
    std::vector<juce::String> lines;
};
