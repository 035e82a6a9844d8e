#pragma once

#include "cues/Cue.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

/** Every cue of the show, in one list sorted by position. A cue is found by its key: its label and
    its track, each with surrounding white space removed. Loads last_cues.csv from the data folder
    when built and saves it when destroyed.

    The message thread edits and saves; getCuesForTrack is also called on the receiver thread. Every
    call holds the store's lock while it touches the list and hands out copies. */
class CueStore
{
public:
    CueStore();
    ~CueStore();

    /** False, and no change, when a cue with that key exists or the position is not finite. */
    bool addCue (const juce::String& label, float position, const juce::String& track, const juce::String& exec);

    /** False, and no change, when no cue has the old key or a cue already has the new one. */
    bool renameCue (const juce::String& oldLabel, const juce::String& newLabel, const juce::String& track);

    void setCueScript (const juce::String& label, const juce::String& exec, const juce::String& track);
    /** False, and no change, when no cue has the old key or another cue already has the new one. */
    bool setCueTrack (const juce::String& label, const juce::String& oldTrack, const juce::String& newTrack);
    /** A position that is not finite changes nothing. */
    void setCuePosition (const juce::String& label, float position, const juce::String& track);
    void removeCue (const juce::String& label, const juce::String& track);

    /** Whether a cue has the key of that label and track. */
    bool hasCue (const juce::String& label, const juce::String& track) const;

    /** All cues for an empty title; else the cues whose track is exactly that title, in list order,
        and no value at all when there are none. Also called on the receiver thread.
        Takes the store's lock; the copy allocates. */
    std::optional<std::vector<Cue>> getCuesForTrack (const juce::String& track) const;
    std::vector<Cue> getAllCues() const;

    /** Adds every valid record of a cue file whose key the store does not hold yet. A file that does
        not read whole, or holds records that are not cues, is kept before it is first written over
        (see UnreadFiles). */
    void loadFromFile (const juce::File& file);
    /** The import: the same adds, but only when the whole file reads and every record is a cue (blank
        lines aside); otherwise nothing changes and error says why. A cue whose key the store (or an
        earlier record) holds already is not taken, and one line names those. */
    bool importFromFile (const juce::File& file, juce::String& error);
    /** Writes every cue as a whole file; false, with the old file left as it was, when that fails. */
    bool saveToFile (const juce::File& file) const;
    /** The same for a list of cues. Callable on any thread. */
    static bool writeCues (const juce::File& file, const std::vector<Cue>& cues);
    /** A save of the default file from a copy of the cues taken now, to run later on any thread. */
    std::function<bool()> prepareDefaultFileSave() const;

    void loadFromDefaultFile();
    void saveToDefaultFile() const;
    /** Whether the destructor saves the default file (it does unless told otherwise): an owner that
        saved through its own writer at quit needs no second, unbounded save. Message thread. */
    void setSavesWhenDestroyed (bool saves) { savesWhenDestroyed = saves; }

    static juce::File getDefaultFile();

    /** Counts every change of the cues, so the views and the triggers can follow edits made anywhere.
        Any thread. */
    uint64_t getChangeCount() const { return changeCount.load(); }

private:
    struct Key
    {
        juce::String label, track; // trimmed

        bool operator== (const Key& other) const { return label == other.label && track == other.track; }
    };

    struct KeyHash
    {
        size_t operator() (const Key& key) const noexcept;
    };

    static Key makeKey (const juce::String& label, const juce::String& track);
    /** Label, track, time and an optional script; no value for any other record. */
    static std::optional<Cue> cueFromRecord (const juce::StringArray& fields);

    // With the lock held.
    Cue* findCue (const Key& key);
    void sortAndReindex();
    void reindex();

    mutable std::mutex lock;
    std::unordered_map<Key, size_t, KeyHash> index;
    std::vector<Cue> cues;
    std::atomic<uint64_t> changeCount { 0 };
    bool savesWhenDestroyed = true;

    JUCE_DECLARE_NON_COPYABLE (CueStore)
};
