#pragma once

#include <juce_core/juce_core.h>

/** A user's file read whole into memory, or what stopped it. */
struct FileRead
{
    /** The most a show file, an import or a start-up read takes: none comes near it, and reading a
        larger one whole would stall the program or run it out of memory. */
    static constexpr juce::int64 maxSize = 64 * 1024 * 1024;

    enum class Outcome
    {
        whole,        // every byte the file had when it was opened
        missing,      // no file there (a folder counts as none)
        notOpened,    // there, but it could not be opened (no permission, locked by another program)
        stoppedEarly, // opened, but fewer bytes came than the file held
        tooLarge      // larger than the cap: refused before a byte was read
    };

    Outcome outcome = Outcome::missing;
    juce::MemoryBlock bytes; // what was read, also when it stopped early
    juce::int64 size = 0;    // the file's size when it was opened
    juce::int64 limit = maxSize;

    bool isWhole() const { return outcome == Outcome::whole; }

    /** Why it did not read whole, to follow "it" in a line: "could not be opened"; empty when whole. */
    juce::String describeProblem() const;

    /** Reads the file, refusing one larger than limit before reading it. */
    static FileRead read (const juce::File& file, juce::int64 limit = maxSize);

    /** A size as a line says it: "64 MiB". */
    static juce::String describeSize (juce::int64 bytes);
};
