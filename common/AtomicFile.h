#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Who may read a file the program keeps. */
enum class FileAccess
{
    standard,
    ownerOnly // files that hold a secret: the new file is private before any byte is written
};

/** Writes a file whole: the content goes to a new temporary file beside the target (of the program's
    own naming, which platform::removeLeftoverTemporaryFiles knows), which is then moved over the
    target. When anything fails (the folder is not writable, the disk is full, the move fails, the
    target is a directory) the old file stays as it was and the result is false. A link in the
    target's place is neither followed nor replaced: it is named in one line, and the result is false.
    writeContent returns false to give up. */
bool writeFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writeContent,
                          FileAccess access = FileAccess::standard);

/** The same for content already in memory, written straight from the caller's bytes. */
bool writeFileAtomically (const juce::File& target, const void* data, size_t size,
                          FileAccess access = FileAccess::standard);
