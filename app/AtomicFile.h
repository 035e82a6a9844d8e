#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Writes a file whole to a temporary file in the same folder and then moves it over the old one,
    so a failed or interrupted write leaves the previous file as it was. */
class AtomicFile
{
public:
    enum class Access
    {
        standard,
        ownerOnly // for files that hold a secret: the new file is private before any byte is written
    };

    /** Replaces target with these bytes. False, with target untouched, when any step fails or
        target is a directory. */
    static bool write (const juce::File& target, const void* data, std::size_t size, Access access = Access::standard);

    /** The text as UTF-8 without a byte-order mark. */
    static bool writeText (const juce::File& target, const juce::String& text, Access access = Access::standard);
};

/** The same for content written to a stream: when anything fails (the folder is not writable, the
    disk is full, the move fails, a directory stands in the target's place) the old file stays as it
    was and the result is false. writeContent returns false to give up. */
bool writeFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writeContent,
                          AtomicFile::Access access = AtomicFile::Access::standard);
