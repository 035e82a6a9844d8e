#pragma once

#include "common/FileRead.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// Show files (cues and setlists): UTF-8 without header, one record per line ending in LF, fields
// joined by commas and quoted where they need it, so a field may span several lines.

/** Doubles every double quote, then wraps the field in double quotes when it holds a comma, a double
    quote, a line feed or a carriage return. */
juce::String quoteCsvField (const juce::String& field);

/** Splits one record at the commas outside quotes and removes the quoting. */
juce::StringArray splitCsvFields (const juce::String& record);

/** Removes a field's first and last characters and turns every doubled double quote into one. */
juce::String unquoteCsvField (const juce::String& field);

namespace CueCsv
{
/** The text with every double quote doubled, wrapped in double quotes when asked; linear in its length. */
juce::String doubleQuotes (const juce::String& text, bool wrapInQuotes);

/** A cue file as read: its complete records in file order, and how the reading went. */
struct FileRecords
{
    std::vector<juce::StringArray> records;
    FileRead file;                 // how the file read (its bytes are not kept here)
    bool endsInsideRecord = false; // a quoted field is still open at the end
    int unfinishedLines = 0;       // that record's lines that are not empty
};

/** Lines end at LF, CR or CR LF; a record continues over line ends while a quoted field is open,
    and its lines are joined with LF. An unfinished record at the end is dropped; unfinishedLines
    counts its lines that are not empty (each may have been a record of its own but for the open
    quote). A file that is missing, cannot be opened or is larger than FileRead's cap gives none;
    one whose read stops early gives the records of the part that was read. */
FileRecords readFile (const juce::File& file);

/** The records of readFile alone; unfinishedLines, when given, gets its count. */
std::vector<juce::StringArray> readRecords (const juce::File& file, int* unfinishedLines = nullptr);

/** For imports, which take a file whole or not at all: every record as readRecords gives them, or no
    value (and why in error) when the file is missing, cannot be read to its end, is larger than
    FileRead's cap (refused before it is read) or ends inside an open quoted field. */
std::optional<std::vector<juce::StringArray>> readAllRecords (const juce::File& file, juce::String& error);

/** An empty or white-space-only line. */
bool isBlankRecord (const juce::StringArray& fields);

/** An import read whole or not at all: every record of readAllRecords (blank lines aside) turned
    into an item by convert, which gives no value for a record it cannot take; then no value at all,
    with error naming the record and what it should have been. */
template <typename Item, typename Convert>
std::optional<std::vector<Item>> importRecords (const juce::File& file, Convert&& convert, const char* expected,
                                                juce::String& error)
{
    const auto records = readAllRecords (file, error);
    if (! records)
        return std::nullopt;

    std::vector<Item> items;
    for (size_t i = 0; i < records->size(); ++i)
    {
        const auto& fields = (*records)[i];
        if (isBlankRecord (fields))
            continue;

        auto item = convert (fields);
        if (! item)
        {
            error = "record " + juce::String ((int) i + 1) + " is not " + expected;
            return std::nullopt;
        }
        items.push_back (std::move (*item));
    }
    return items;
}

/** Writes the records (each field quoted as it needs, each record ending in LF) to the file as a
    whole; false, with the old file left as it was, when anything fails. */
bool writeRecords (const juce::File& file, const std::vector<juce::StringArray>& records);

/** A number as "%g" writes it in the classic locale, whatever the process locale is. */
juce::String formatNumber (double value);

/** A time field: hours:minutes:seconds:frames at 30 frames per second when it holds a colon (exactly
    four parts, each the integer at its start), else the decimal number at its start (0 when there is
    none). No value for a colon form without four parts or for a result that is not a finite float. */
std::optional<float> parseTime (const juce::String& field);
} // namespace CueCsv
