#pragma once

#include "common/FileRead.h"

#include <juce_core/juce_core.h>

/** Files the program keeps that did not read whole. Such a file is never destroyed: before the
    program first writes over it, writeFileAtomically keeps its original bytes beside it under a name
    that says so and carries the time, and one line on standard output names both files. When no
    copy can be made because the file itself cannot be read whole (no permission, a read error), the
    program never writes over it while it runs: its edits stay in memory, and one line says so, once.
    A file larger than FileRead's cap is refused the same way, with its line as it is read. A file
    that reads whole is never copied. Callable on any thread; the record is guarded by a lock of its
    own, which is also held while a copy is made. */
namespace UnreadFiles
{
/** Stands for every record when a file could not be read at all. */
constexpr int allRecords = -1;

/** Records the outcome of reading a file whole: no records dropped and none unsure (or a missing
    or empty file) forgets an earlier note; anything else makes the next write over it keep a copy
    first. Unsure records were read, but perhaps not as the file meant them. */
void noteRead (const juce::File& file, int droppedRecords, int unsureRecords = 0);

/** Records a read that did not take the whole file (see FileRead); a missing file forgets an
    earlier note. */
void noteNotReadWhole (const juce::File& file, const FileRead& read);

/** Called before every write over file: keeps a copy when its last read was noted as incomplete,
    once per note. False when a copy was due and could not be made, so the caller does not write. */
bool keepBeforeWrite (const juce::File& file);

/** Whether writes over the file are held back and a line has said why already (it cannot be read
    whole, or is too large, or its copy failed). */
bool isHeldBack (const juce::File& file);
} // namespace UnreadFiles
