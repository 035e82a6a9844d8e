#pragma once

#include <juce_core/juce_core.h>

/** Files the program keeps that did not read whole. Such a file is never destroyed: before the
    program first writes over it, writeFileAtomically keeps its original bytes beside it under a name
    that says so and carries the time, and one line on standard output names both files. A file that
    reads whole is never copied. Callable on any thread; the list is guarded by a lock of its own. */
namespace UnreadFiles
{
/** Stands for every record when a file could not be read at all. */
constexpr int allRecords = -1;

/** Records the outcome of reading a file: droppedRecords 0 means it read whole (or is missing or
    empty), and forgets an earlier note; anything else makes the next write over it keep a copy first. */
void noteRead (const juce::File& file, int droppedRecords);

/** Called before every write over file: keeps a copy when its last read was noted as incomplete,
    once per note. False when a copy was due and could not be made, so the caller does not write. */
bool keepBeforeWrite (const juce::File& file);

/** Copies the file's bytes to "<name>.unreadable-<local time>" beside it (with "-2", "-3" ... when
    that name is taken, so an earlier copy is never overwritten) and prints the line. The copy, or a
    file that does not exist when it could not be made. */
juce::File keepCopy (const juce::File& file, int droppedRecords);
} // namespace UnreadFiles
