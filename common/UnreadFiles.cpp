#include "common/UnreadFiles.h"

#include "platform/NoFollowFiles.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace UnreadFiles
{
namespace
{
struct Note
{
    int droppedRecords = 0;
    int unsureRecords = 0;
    FileRead::Outcome outcome = FileRead::Outcome::whole;
    bool refused = false;         // never written over while the program runs
    bool copyFailureSaid = false; // a failed copy is retried at every write, but said once
};

std::mutex notesLock;
std::map<juce::String, Note> notes; // by full path

enum class CopyResult
{
    kept,
    sourceUnreadable, // the file could not be read whole
    copyFailed        // the copy could not be written (a full disk, say)
};

juce::String describeDropped (const Note& note)
{
    switch (note.outcome)
    {
        case FileRead::Outcome::notOpened: return "it could not be opened, all records dropped";
        case FileRead::Outcome::stoppedEarly: return "it could not be read to its end, the records after that dropped";
        case FileRead::Outcome::whole:
        case FileRead::Outcome::missing:
        case FileRead::Outcome::tooLarge: break;
    }
    if (note.droppedRecords == allRecords)
        return "it could not be read, all records dropped";

    const auto count = [] (int n, const char* what) { return juce::String (n) + (n == 1 ? " record " : " records ") + what; };
    juce::StringArray parts;
    if (note.droppedRecords > 0 || note.unsureRecords == 0)
        parts.add (count (note.droppedRecords, "dropped"));
    if (note.unsureRecords > 0)
        parts.add (count (note.unsureRecords, "that may have been read wrongly"));
    return parts.joinIntoString (", ");
}

void printLine (const juce::String& line)
{
    std::printf ("%s\n", line.toRawUTF8());
    std::fflush (stdout);
}

// The copy is private from its creation (it may be settings.json, which holds the sealed secret),
// made under a name no other copy has, and streamed, so a large file needs no memory of its size.
CopyResult copyWhole (const juce::File& file, juce::File& copy)
{
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return CopyResult::sourceUnreadable;
    const auto size = in.getTotalLength();

    const auto base = file.getFileName() + ".unreadable-" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H-%M-%S");
    copy = file.getSiblingFile (base);
    auto out = std::make_unique<platform::NewFile> (copy, true);
    for (int n = 2; ! out->isOpen(); ++n)
    {
        if (! out->alreadyExisted() || n > 10000)
            return CopyResult::copyFailed;
        copy = file.getSiblingFile (base + "-" + juce::String (n));
        out = std::make_unique<platform::NewFile> (copy, true);
    }

    auto result = CopyResult::kept;
    {
        juce::HeapBlock<char> buffer (1 << 16);
        juce::int64 copied = 0;
        for (;;)
        {
            const auto n = in.read (buffer.get(), 1 << 16);
            if (n <= 0)
                break;
            if (! out->write (buffer.get(), (size_t) n))
            {
                result = CopyResult::copyFailed;
                break;
            }
            copied += n;
        }

        if (result == CopyResult::kept && copied < size)
            result = CopyResult::sourceUnreadable;
        // Synced, so the copy is on the disk before the original is written over.
        if (result == CopyResult::kept && ! out->sync())
            result = CopyResult::copyFailed;
        out->close();
    }

    if (result != CopyResult::kept)
        copy.deleteFile();
    return result;
}
} // namespace

void noteRead (const juce::File& file, int droppedRecords, int unsureRecords)
{
    const std::lock_guard<std::mutex> guard (notesLock);
    if ((droppedRecords == 0 && unsureRecords == 0) || ! file.existsAsFile() || file.getSize() == 0)
        notes.erase (file.getFullPathName());
    else
        notes[file.getFullPathName()] = { droppedRecords, unsureRecords, FileRead::Outcome::whole, false, false };
}

void noteNotReadWhole (const juce::File& file, const FileRead& read)
{
    const std::lock_guard<std::mutex> guard (notesLock);
    const auto path = file.getFullPathName();

    switch (read.outcome)
    {
        case FileRead::Outcome::whole:
        case FileRead::Outcome::missing:
            notes.erase (path);
            return;

        case FileRead::Outcome::tooLarge:
            // Not copied either: a copy of a file that size could fill the disk, and would take long.
            printLine ("Error: " + path + " is larger than " + FileRead::describeSize (read.limit)
                       + " and is not read; it is not written over while the program runs");
            notes[path] = { allRecords, 0, read.outcome, true, false };
            return;

        case FileRead::Outcome::notOpened:
        case FileRead::Outcome::stoppedEarly:
            notes[path] = { allRecords, 0, read.outcome, false, false };
            return;
    }
}

bool keepBeforeWrite (const juce::File& file)
{
    const std::lock_guard<std::mutex> guard (notesLock);
    const auto path = file.getFullPathName();
    const auto found = notes.find (path);
    if (found == notes.end())
        return true;

    auto& note = found->second;
    if (note.refused)
        return false;

    // Gone already (removed by hand, say), or emptied: nothing is left to keep.
    if (! file.existsAsFile() || file.getSize() == 0)
    {
        notes.erase (found);
        return true;
    }

    juce::File copy;
    switch (copyWhole (file, copy))
    {
        case CopyResult::kept:
            printLine ("Kept " + path + " as " + copy.getFullPathName() + " before writing over it ("
                       + describeDropped (note) + ")");
            notes.erase (found);
            return true;

        case CopyResult::sourceUnreadable:
            note.refused = true;
            printLine ("Error: " + path + " could not be read whole, so no copy of it could be kept; it is not "
                       "written over while the program runs, and its edits stay in memory");
            return false;

        case CopyResult::copyFailed:
            // The note stays: the next write tries the copy again. The autosave writes every 10 s,
            // so a disk that stays full would otherwise repeat the line all show long.
            if (std::exchange (note.copyFailureSaid, true))
                return false;
            printLine ("Error: " + path + " could not be read whole and could not be kept as " + copy.getFullPathName()
                       + "; it is not written over");
            return false;
    }
    return false;
}

bool isHeldBack (const juce::File& file)
{
    const std::lock_guard<std::mutex> guard (notesLock);
    const auto found = notes.find (file.getFullPathName());
    return found != notes.end() && (found->second.refused || found->second.copyFailureSaid);
}
} // namespace UnreadFiles
