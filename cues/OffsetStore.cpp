#include "cues/OffsetStore.h"

#include "cues/CueCsv.h"
#include "platform/DataFolder.h"

#include <algorithm>
#include <cmath>

OffsetStore::OffsetStore()
{
    loadFromDefaultFile();
}

OffsetStore::~OffsetStore()
{
    saveToDefaultFile();
}

void OffsetStore::addOffset (const juce::String& track, float seconds)
{
    if (! std::isfinite (seconds))
        return;

    const std::lock_guard<std::mutex> guard (lock);
    offsets.try_emplace (track, seconds);
}

float OffsetStore::getOffset (const juce::String& track) const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = offsets.find (track);
    return found != offsets.end() ? found->second : 0.0f;
}

void OffsetStore::setOffset (const juce::String& track, float seconds)
{
    if (! std::isfinite (seconds))
        return;

    const std::lock_guard<std::mutex> guard (lock);
    offsets[track] = seconds;
}

void OffsetStore::setOffsetHms (const juce::String& track, uint8_t hours, uint8_t minutes, uint8_t seconds)
{
    setOffset (track, (float) (hours * 3600 + minutes * 60 + seconds));
}

void OffsetStore::renameTrack (const juce::String& oldTrack, const juce::String& newTrack)
{
    const std::lock_guard<std::mutex> guard (lock);
    float offset = 0;
    if (const auto found = offsets.find (oldTrack); found != offsets.end())
    {
        offset = found->second;
        offsets.erase (found);
    }
    offsets[newTrack] = offset;
}

size_t OffsetStore::removeTrack (const juce::String& track)
{
    const std::lock_guard<std::mutex> guard (lock);
    return offsets.erase (track);
}

std::vector<OffsetEntry> OffsetStore::getSortedEntries() const
{
    std::vector<OffsetEntry> entries;
    {
        const std::lock_guard<std::mutex> guard (lock);
        entries.reserve (offsets.size());
        for (const auto& [track, offset] : offsets)
            entries.push_back ({ track, offset });
    }

    std::sort (entries.begin(), entries.end(),
               [] (const OffsetEntry& a, const OffsetEntry& b) { return a.offset < b.offset; });
    return entries;
}

std::optional<OffsetEntry> OffsetStore::entryFromRecord (const juce::StringArray& fields)
{
    if (fields.size() != 2)
        return std::nullopt;

    // The title is taken untrimmed.
    if (const auto offset = CueCsv::parseTime (fields[1]))
        return OffsetEntry { fields[0], *offset };
    return std::nullopt;
}

void OffsetStore::loadFromFile (const juce::File& file)
{
    for (const auto& fields : CueCsv::readRecords (file))
        if (const auto entry = entryFromRecord (fields))
            addOffset (entry->track, entry->offset); // a title the store holds keeps its offset
}

bool OffsetStore::importFromFile (const juce::File& file, juce::String& error)
{
    // Every line is checked before the first offset is added, so a bad file leaves the setlist as it was.
    const auto imported = CueCsv::importRecords<OffsetEntry> (file, entryFromRecord, "a track and its offset", error);
    if (! imported)
        return false;

    for (const auto& entry : *imported)
        addOffset (entry.track, entry.offset);
    return true;
}

bool OffsetStore::saveToFile (const juce::File& file) const
{
    std::vector<juce::StringArray> records;
    {
        const std::lock_guard<std::mutex> guard (lock);
        records.reserve (offsets.size());
        for (const auto& [track, offset] : offsets)
            records.push_back (juce::StringArray (track, CueCsv::formatNumber ((double) offset)));
    }

    return CueCsv::writeRecords (file, records);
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
    saveToFile (getDefaultFile());
}
