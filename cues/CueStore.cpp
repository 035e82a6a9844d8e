/*
 * Keeps the cue list as a vector sorted by position, with a hash index from each cue's trimmed
 * label and track to its place in that vector. Methods that read or change the list take the one
 * mutex, and the private helpers rely on their caller holding it. Each change updates the index,
 * either directly or by rebuilding it, and bumps changeCount. The constructor loads the default
 * file, and the destructor saves it when savesWhenDestroyed is set.
 */
#include "cues/CueStore.h"

#include "common/SaveFailures.h"
#include "common/UnreadFiles.h"
#include "cues/CueCsv.h"
#include "cues/ImportReport.h"
#include "platform/DataFolder.h"

#include <algorithm>
#include <cmath>

CueStore::CueStore()
{
    loadFromDefaultFile();
}

CueStore::~CueStore()
{
    if (savesWhenDestroyed)
        saveToDefaultFile();
}

size_t CueStore::KeyHash::operator() (const Key& key) const noexcept
{
    const auto labelHash = (size_t) key.label.hash();
    return labelHash ^ ((size_t) key.track.hash() + 0x9e3779b97f4a7c15ull + (labelHash << 6) + (labelHash >> 2));
}

CueStore::Key CueStore::makeKey (const juce::String& label, const juce::String& track)
{
    // Trimming makes " Intro", "Intro " and "Intro" one key, so lookups and duplicate checks
    // ignore outer white space, while the cue keeps the label as it was passed.
    return { label.trim(), track.trim() };
}

Cue* CueStore::findCue (const Key& key)
{
    const auto found = index.find (key);
    // Index values are vector positions, valid only until the next sort or erase, so the pointer
    // must not be kept past a change.
    return found != index.end() ? &cues[found->second] : nullptr;
}

void CueStore::sortAndReindex()
{
    // Unstable on purpose: cues at one position keep no defined order.
    std::sort (cues.begin(), cues.end(), [] (const Cue& a, const Cue& b) { return a.position < b.position; });
    reindex();
}

void CueStore::reindex()
{
    index.clear();
    for (size_t i = 0; i < cues.size(); ++i)
        index[makeKey (cues[i].label, cues[i].track)] = i;
}

bool CueStore::addCue (const juce::String& label, float position, const juce::String& track, const juce::String& exec)
{
    // A NaN would break the ordering the sort relies on.
    if (! std::isfinite (position))
        return false;

    const std::lock_guard<std::mutex> guard (lock);
    // A cue whose trimmed label and track are taken already is refused and the held cue stays;
    // loadFromFile and importFromFile rely on this to keep the first one.
    if (index.count (makeKey (label, track)) != 0)
        return false;

    cues.push_back ({ exec, position, track, label });
    sortAndReindex();
    ++changeCount;
    return true;
}

bool CueStore::renameCue (const juce::String& oldLabel, const juce::String& newLabel, const juce::String& track)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto oldKey = makeKey (oldLabel, track);
    const auto found = index.find (oldKey);
    const auto newKey = makeKey (newLabel, track);
    if (found == index.end() || index.count (newKey) != 0)
        return false;

    // The position is unchanged, so the order holds and only the index entry moves from the old
    // key to the new one.
    const size_t place = found->second;
    cues[place].label = newLabel;
    index.erase (found);
    index[newKey] = place;
    ++changeCount;
    return true;
}

void CueStore::setCueScript (const juce::String& label, const juce::String& exec, const juce::String& track)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (auto* cue = findCue (makeKey (label, track)))
    {
        cue->exec = exec;
        // The key matched after trimming, so this stores the label as now passed: setting the
        // script for "Intro " turns a held "Intro" into "Intro ".
        cue->label = label;
        ++changeCount;
    }
}

bool CueStore::setCueTrack (const juce::String& label, const juce::String& oldTrack, const juce::String& newTrack)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = index.find (makeKey (label, oldTrack));
    if (found == index.end())
        return false;

    const size_t place = found->second;
    const auto newKey = makeKey (label, newTrack);
    // A new key that maps to this same cue is allowed, so a track that differs only in outer white
    // space can be rewritten.
    if (const auto holder = index.find (newKey); holder != index.end() && holder->second != place)
        return false;

    cues[place].track = newTrack;
    cues[place].label = label;
    index.erase (found);
    index[newKey] = place;
    ++changeCount;
    return true;
}

void CueStore::setCuePosition (const juce::String& label, float position, const juce::String& track)
{
    if (! std::isfinite (position))
        return;

    const std::lock_guard<std::mutex> guard (lock);
    if (auto* cue = findCue (makeKey (label, track)))
    {
        cue->position = position;
        cue->label = label;
        // The new position can move the cue anywhere in the order; the sort moves elements, so cue
        // is not used after it.
        sortAndReindex();
        ++changeCount;
    }
}

void CueStore::removeCue (const juce::String& label, const juce::String& track)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = index.find (makeKey (label, track));
    if (found == index.end())
        return;

    // Later cues shift down by one, so their index entries are rebuilt.
    cues.erase (cues.begin() + (std::ptrdiff_t) found->second);
    reindex();
    ++changeCount;
}

bool CueStore::hasCue (const juce::String& label, const juce::String& track) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return index.count (makeKey (label, track)) != 0;
}

std::optional<std::vector<Cue>> CueStore::getCuesForTrack (const juce::String& track) const
{
    const std::lock_guard<std::mutex> guard (lock);
    // An empty track name gives every cue, even an empty list, while a named track with no cues
    // gives no value; names are compared exactly, untrimmed.
    if (track.isEmpty())
        return cues;

    std::vector<Cue> matching;
    for (const auto& cue : cues)
        if (cue.track == track)
            matching.push_back (cue);

    if (matching.empty())
        return std::nullopt;
    return matching;
}

std::vector<Cue> CueStore::getAllCues() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return cues;
}

std::optional<Cue> CueStore::cueFromRecord (const juce::StringArray& fields)
{
    if (fields.size() < 3 || fields.size() > 4)
        return std::nullopt;

    const auto position = CueCsv::parseTime (fields[2]);
    if (! position)
        return std::nullopt;

    return Cue { fields.size() == 4 ? fields[3] : juce::String(), *position, fields[1], fields[0] };
}

void CueStore::loadFromFile (const juce::File& file)
{
    const auto read = CueCsv::readFile (file);
    // Lines of a record left open at the end count as dropped; a record that converts but whose
    // key is held already does not.
    int dropped = read.unfinishedLines;
    for (const auto& fields : read.records)
    {
        if (const auto cue = cueFromRecord (fields))
            addCue (cue->label, cue->position, cue->track, cue->exec); // a key the store holds keeps its cue
        else if (! CueCsv::isBlankRecord (fields))
            ++dropped;
    }

    // A read that stopped short is noted with its FileRead outcome instead of a count.
    if (read.file.isWhole())
        UnreadFiles::noteRead (file, dropped);
    else
        UnreadFiles::noteNotReadWhole (file, read.file);
}

bool CueStore::importFromFile (const juce::File& file, juce::String& error)
{
    // Every record is checked before the first cue is added, so a bad file leaves the list as it was.
    const auto imported = CueCsv::importRecords<Cue> (file, cueFromRecord, "a cue", error);
    if (! imported)
        return false;

    juce::StringArray kept;
    for (const auto& cue : *imported)
        if (! addCue (cue.label, cue.position, cue.track, cue.exec))
            kept.add (cue.label + "\" on \"" + cue.track);
    if (! kept.isEmpty())
        ImportReport::printNotTaken (file, kept.size(), "a cue of that label and track is held already and stays as it is",
                                     kept);
    return true;
}

bool CueStore::saveToFile (const juce::File& file) const
{
    return writeCues (file, getAllCues());
}

bool CueStore::writeCues (const juce::File& file, const std::vector<Cue>& cues)
{
    std::vector<juce::StringArray> records;
    for (const auto& cue : cues)
        records.push_back (
            juce::StringArray (cue.label, cue.track, CueCsv::formatNumber ((double) cue.position), cue.exec));

    return CueCsv::writeRecords (file, records);
}

std::function<bool()> CueStore::prepareDefaultFileSave() const
{
    // The cues are copied under the lock now; the function holds no reference to the store and
    // writes that copy when it is called.
    return [cues = getAllCues()]
    {
        const auto file = getDefaultFile();
        return SaveFailures::note (file, writeCues (file, cues), "the cue list");
    };
}

juce::File CueStore::getDefaultFile()
{
    return platform::getDataFolder().getChildFile ("last_cues.csv");
}

void CueStore::loadFromDefaultFile()
{
    const auto file = getDefaultFile();
    // A missing default file leaves the list empty and is not reported to UnreadFiles.
    if (file.existsAsFile())
        loadFromFile (file);
}

void CueStore::saveToDefaultFile() const
{
    const auto file = getDefaultFile();
    SaveFailures::note (file, saveToFile (file), "the cue list");
}
