#pragma once

#include "common/AtomicFile.h"

#include <juce_core/juce_core.h>

/** The program's JSON files: read whole, written whole in JUCE's multi-line form. */
class JsonFile
{
public:
    /** Larger files are not read (one line says so) and not written over while the program runs;
        the program's own are a few kilobytes. */
    static constexpr juce::int64 maxFileSize = 1 << 20;

    /** Deeper nested arrays and objects are refused. */
    static constexpr int maxNesting = 64;

    /** The file's JSON object, or a void var when the file is missing, a directory, too large,
        cannot be opened or read to its end, nested too deeply, not JSON, or JSON that is not an
        object. A file that exists and gives no object is noted with UnreadFiles, so it is kept
        before the program writes over it, or left alone when it cannot be read whole. */
    static juce::var readObject (const juce::File& file);

    /** Writes the value with writeFileAtomically, at most 15 decimal places. */
    static bool write (const juce::File& file, const juce::var& value, FileAccess access = FileAccess::standard);

    /** A value's text form: true "1", false "0", numbers in decimal, strings as they are; a missing
        value, null, arrays and objects give empty text. */
    static juce::String getText (const juce::var& value);
};
