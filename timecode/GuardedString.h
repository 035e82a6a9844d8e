#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

/** A text written on one thread and read on others. juce::String cannot swap its reference atomically,
    and a copy racing an assignment can read freed memory, so both sides take a small lock. */
class GuardedString
{
public:
    /** Any thread; takes the lock. JUCE strings share their text, so nothing is allocated (the old text
        may be freed here). */
    void set (const juce::String& newText)
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (text != newText)
            text = newText;
    }

    /** Any thread: a copy that stays valid whatever the writer does next. Takes the lock; the copy shares
        the text, so nothing is allocated. */
    juce::String get() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return text;
    }

private:
    mutable std::mutex lock;
    juce::String text;
};
