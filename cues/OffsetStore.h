#pragma once

#include "cues/OffsetsCsv.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

/** The setlist: a time offset in seconds for each track title (compared exactly). Loads
    last_offsets.csv from the data folder when built and saves it when destroyed.

    The message thread edits, lists and saves; getOffset is also called on the receiver thread. Every
    call holds the store's lock only while it touches the map. Offsets are always finite: a value
    that is not is ignored. */
class OffsetStore
{
public:
    OffsetStore();
    ~OffsetStore();

    /** Only when the title has no entry yet. */
    void addOffset (const juce::String& track, float seconds);
    /** Whether the title has an entry. */
    bool hasOffset (const juce::String& track) const;
    /** 0 for a title with no entry. Also called on the receiver thread. Takes the store's lock. */
    float getOffset (const juce::String& track) const;
    void setOffset (const juce::String& track, float seconds);
    void setOffsetHms (const juce::String& track, uint8_t hours, uint8_t minutes, uint8_t seconds);
    /** The new title takes the old one's offset (0 when it has none). False, and no change, when the
        new title has an entry of its own: two tracks' offsets never become one. A title renamed to
        itself keeps its offset. */
    bool renameTrack (const juce::String& oldTrack, const juce::String& newTrack);
    size_t removeTrack (const juce::String& track);
    /** Every entry, ascending by offset; equal offsets come in no defined order. */
    std::vector<OffsetEntry> getSortedEntries() const;
    /** Every entry, in no defined order. */
    std::vector<OffsetEntry> getEntries() const;

    /** Adds every valid line of a setlist file (OffsetsCsv) whose title the store does not hold yet.
        A file that does not read whole, holds lines that are not entries, or a quoted title over
        several lines, is kept before it is first written over (see UnreadFiles). */
    void loadFromFile (const juce::File& file);
    /** The import: the same adds, but only when the whole file reads and every line is a title and a
        time (blank lines aside); otherwise nothing changes and error says why. A title the setlist
        (or an earlier line) holds already keeps its offset; one line names the lines not taken. */
    bool importFromFile (const juce::File& file, juce::String& error);
    /** Writes every entry as a whole file; false, with the old file left as it was, when that fails. */
    bool saveToFile (const juce::File& file) const;
    /** A save of the default file from a copy of the setlist taken now, to run later on any thread. */
    std::function<bool()> prepareDefaultFileSave() const;

    void loadFromDefaultFile();
    void saveToDefaultFile() const;
    /** Whether the destructor saves the default file (it does unless told otherwise): an owner that
        saved through its own writer at quit needs no second, unbounded save. Message thread. */
    void setSavesWhenDestroyed (bool saves) { savesWhenDestroyed = saves; }

    static juce::File getDefaultFile();

    /** Counts every change of the offsets, so the views can follow edits made anywhere. Any thread. */
    uint64_t getChangeCount() const { return changeCount.load(); }

private:
    bool addOffsetIfNew (const juce::String& track, float seconds);

    mutable std::mutex lock;
    std::unordered_map<juce::String, float> offsets;
    std::atomic<uint64_t> changeCount { 0 };
    bool savesWhenDestroyed = true;

    JUCE_DECLARE_NON_COPYABLE (OffsetStore)
};
