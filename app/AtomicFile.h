#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Writes a file whole: the content goes to a temporary file beside the target, which is then moved
    over the target. When anything fails (the folder is not writable, the disk is full, the move fails,
    a directory stands in the target's place) the old file stays as it was and the result is false.
    writeContent returns false to give up. */
bool writeFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writeContent);

/** writeFileAtomically for content already in memory. */
class AtomicFile
{
public:
    /** Replaces target with these bytes. False, with target untouched, when any step fails or
        target is a directory. */
    static bool write (const juce::File& target, const void* data, std::size_t size);

    /** The text as UTF-8 without a byte-order mark. */
    static bool writeText (const juce::File& target, const juce::String& text);
};
