#pragma once

#include <juce_core/juce_core.h>

/** Writes a file whole to a temporary file in the same folder and then moves it over the old one,
    so a failed or interrupted write leaves the previous file as it was. */
class AtomicFile
{
public:
    /** Replaces target with these bytes. False, with target untouched, when any step fails or
        target is a directory. */
    static bool write (const juce::File& target, const void* data, std::size_t size);

    /** The text as UTF-8 without a byte-order mark. */
    static bool writeText (const juce::File& target, const juce::String& text);
};
