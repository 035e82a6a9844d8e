/*
 * Holds one offset in seconds per exact, untrimmed track title under a lock, and counts each
 * change. It loads last_offsets.csv when built and saves it when destroyed unless told otherwise.
 * Loading is lenient and notes what it could not read; importing checks the whole file before
 * adding anything; saves copy the entries under the lock and write them outside it.
 */
#include "cues/OffsetStore.h"

#include "common/SaveFailures.h"
#include "common/UnreadFiles.h"
#include "cues/ImportReport.h"
#include "platform/DataFolder.h"

#include <algorithm>
#include <cmath>

OffsetStore::OffsetStore()
{
    loadFromDefaultFile();
}

OffsetStore::~OffsetStore()
{
    if (savesWhenDestroyed)
        saveToDefaultFile();
}

void OffsetStore::addOffset (const juce::String& track, float seconds)
{
    addOffsetIfNew (track, seconds);
}

bool OffsetStore::addOffsetIfNew (const juce::String& track, float seconds)
{
    // NaN or infinity is refused before the lock is taken, leaving the map and change count alone.
    if (! std::isfinite (seconds))
        return false;

    const std::lock_guard<std::mutex> guard (lock);
    // try_emplace inserts only for a new title, so an existing offset is never overwritten and the
    // count stays.
    if (! offsets.try_emplace (track, seconds).second)
        return false;
    ++changeCount;
    return true;
}

bool OffsetStore::hasOffset (const juce::String& track) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return offsets.count (track) != 0;
}

float OffsetStore::getOffset (const juce::String& track) const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = offsets.find (track);
    // A title with no entry reads as 0, indistinguishable from a stored 0 without hasOffset.
    return found != offsets.end() ? found->second : 0.0f;
}

void OffsetStore::setOffset (const juce::String& track, float seconds)
{
    if (! std::isfinite (seconds))
        return;

    const std::lock_guard<std::mutex> guard (lock);
    // Creates or overwrites, and counts a change even when the value is unchanged.
    offsets[track] = seconds;
    ++changeCount;
}

void OffsetStore::setOffsetHms (const juce::String& track, uint8_t hours, uint8_t minutes, uint8_t seconds)
{
    // The parts are widened to int first: 1, 2, 3 gives 3723 seconds, and 255:255:255 still fits.
    setOffset (track, (float) (hours * 3600 + minutes * 60 + seconds));
}

bool OffsetStore::renameTrack (const juce::String& oldTrack, const juce::String& newTrack)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (oldTrack == newTrack)
        return true;
    if (offsets.count (newTrack) != 0)
        return false;

    // A missing old title still creates the new one, with offset 0.
    float offset = 0;
    if (const auto found = offsets.find (oldTrack); found != offsets.end())
    {
        offset = found->second;
        offsets.erase (found);
    }
    offsets[newTrack] = offset;
    ++changeCount;
    return true;
}

size_t OffsetStore::removeTrack (const juce::String& track)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto removed = offsets.erase (track);
    if (removed != 0)
        ++changeCount;
    return removed;
}

std::vector<OffsetEntry> OffsetStore::getSortedEntries() const
{
    auto entries = getEntries();
    // Sorted by offset alone; equal offsets come out in no fixed order.
    std::sort (entries.begin(), entries.end(),
               [] (const OffsetEntry& a, const OffsetEntry& b) { return a.offset < b.offset; });
    return entries;
}

void OffsetStore::loadFromFile (const juce::File& file)
{
    OffsetsCsv::ReadReport report;
    // The title is taken untrimmed; a title the store already holds keeps its offset.
    for (const auto& entry : OffsetsCsv::read (file, &report))
        addOffset (entry.track, entry.offset);

    // A whole read notes only its dropped and unsure lines; a partial read is noted with its read
    // result.
    if (report.file.isWhole())
        UnreadFiles::noteRead (file, report.droppedLines, report.unsureEntries);
    else
        UnreadFiles::noteNotReadWhole (file, report.file);
}

bool OffsetStore::importFromFile (const juce::File& file, juce::String& error)
{
    // Every line is checked before the first offset is added, so a bad file leaves the setlist as it was.
    OffsetsCsv::ReadReport report;
    const auto entries = OffsetsCsv::read (file, &report);
    // A missing file is an error here, whereas loadFromDefaultFile just skips it.
    if (report.file.outcome == FileRead::Outcome::missing)
        error = "no such file";
    else if (! report.file.isWhole())
        error = "the file " + report.file.describeProblem();
    else if (report.droppedLines > 0)
        error = "record " + juce::String (report.firstDroppedRecord) + " is not a track and its offset";
    else
    {
        // Titles already held keep their offsets and are listed, yet the import still succeeds.
        juce::StringArray kept;
        for (const auto& entry : entries)
            if (! addOffsetIfNew (entry.track, entry.offset))
                kept.add (entry.track);
        if (! kept.isEmpty())
            ImportReport::printNotTaken (file, kept.size(), "titles the setlist holds already keep their offsets",
                                         kept);
        return true;
    }
    return false;
}

bool OffsetStore::saveToFile (const juce::File& file) const
{
    return OffsetsCsv::write (file, getEntries());
}

std::vector<OffsetEntry> OffsetStore::getEntries() const
{
    std::vector<OffsetEntry> entries;
    const std::lock_guard<std::mutex> guard (lock);
    entries.reserve (offsets.size());
    for (const auto& [track, offset] : offsets)
        entries.push_back ({ track, offset });
    return entries;
}

std::function<bool()> OffsetStore::prepareDefaultFileSave() const
{
    // The entries are copied now under the lock; the function reads no store state, so it can run
    // on any thread later.
    return [entries = getEntries()]
    {
        const auto file = getDefaultFile();
        return SaveFailures::note (file, OffsetsCsv::write (file, entries), "the setlist");
    };
}

juce::File OffsetStore::getDefaultFile()
{
    return platform::getDataFolder().getChildFile ("last_offsets.csv");
}

void OffsetStore::loadFromDefaultFile()
{
    const auto file = getDefaultFile();
    if (file.existsAsFile())
        loadFromFile (file);
}

void OffsetStore::saveToDefaultFile() const
{
    const auto file = getDefaultFile();
    SaveFailures::note (file, saveToFile (file), "the setlist");
}
