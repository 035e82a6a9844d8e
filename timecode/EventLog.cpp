/*
 * Keeps the last deck events as text lines: add formats outside the mutex, then trims and appends
 * under it, and readers copy the lines under the same mutex.
 */
#include "timecode/EventLog.h"

void EventLog::add (const std::string& event, uint8_t value)
{
    auto line = formatLine (event, value);

    std::lock_guard<std::mutex> guard (eventLogMutex);
    // At 14 of 14 lines this erases 14 - 14 + 1 = 1, so the push leaves 14.
    if (lines.size() >= maxLines)
        lines.erase (lines.begin(), lines.begin() + static_cast<std::ptrdiff_t> (lines.size() - maxLines + 1));
    lines.push_back (std::move (line));
}

std::vector<juce::String> EventLog::getLines() const
{
    std::lock_guard<std::mutex> guard (eventLogMutex);
    return lines;
}

juce::String EventLog::getText() const
{
    juce::String text;
    // Joins a copy, so the lock is not held while the text grows.
    for (const auto& line : getLines())
        text << line << "\n";
    return text;
}

juce::String EventLog::formatLine (const std::string& event, uint8_t value)
{
    return juce::String::fromUTF8 (event.data(), static_cast<int> (event.size())) + ": " +
           juce::String (static_cast<int> (value));
}
