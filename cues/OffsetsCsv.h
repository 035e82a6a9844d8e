#pragma once

#include "common/FileRead.h"

#include <juce_core/juce_core.h>

#include <vector>

/** One line of the setlist as listed. */
struct OffsetEntry
{
    juce::String track;
    float offset = 0; // seconds
};

/** The setlist file (last_offsets.csv, setlist export and import): UTF-8 without header, one
    "title,seconds" line per entry ending in LF. A title is plain text up to the comma; a double quote
    inside it is an ordinary character. Only a title that needs it (a comma, a line break, or a double
    quote at its start) is written quoted: wrapped in double quotes with its own doubled, and its line
    breaks kept inside, so such a title may span several lines. */
namespace OffsetsCsv
{
/** The title as written: quoted only when it needs it. */
juce::String quoteTitle (const juce::String& title);

/** How a read went. */
struct ReadReport
{
    FileRead file;           // how the file read (its bytes are not kept here)
    int droppedLines = 0;    // non-empty lines that were not valid
    int firstDroppedRecord = 0; // 1-based, counting every record and blank line; 0 for none
    // Entries whose quoted title spans lines: the program writes such a title, but a plain file
    // whose title starts with a quote and a later line that ends with one reads the same way.
    int unsureEntries = 0;
};

/** Every valid line in file order. A line ends at LF, CR or CR LF. A line that starts with a double
    quote is read quoted only when it is a well-formed quoted title that needed quoting (so a plain
    "Heroes" keeps its quotes, and files written with every quoted field doubled read back the same);
    otherwise it is read plain. A line is valid with exactly two fields and an offset that reads as a
    time (see CueCsv::parseTime); white space alone makes a blank line. A file that is missing, cannot be
    opened or is larger than FileRead's cap gives none; one whose read stops early gives the lines of
    the part that was read. */
std::vector<OffsetEntry> read (const juce::File& file, ReadReport* report = nullptr);

/** Writes every entry as a whole file; false, with the old file left as it was, when that fails. */
bool write (const juce::File& file, const std::vector<OffsetEntry>& entries);
} // namespace OffsetsCsv
