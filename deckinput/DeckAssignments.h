#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <unordered_map>

/** Which deck sender feeds the mixer (key 0) and deck slots 1 to 4: the sender's IPv4 address as
    dotted text. An absent key or an empty address assigns nothing. Not locked itself: its owner
    guards it with sourcesMutex. */
class DeckAssignments
{
public:
    static constexpr int controlKey = 0;
    static constexpr int numKeys = 5; // the mixer and decks 1 to 4

    /** The file's key for an assignment key: "control", "deck1" ... "deck4". */
    static juce::String getFileKey (int key);

    /** deck_assignments.json in the data folder. */
    static juce::File getDefaultFile();

    /** The stored address, or nothing when the key is absent; never adds an entry. Any thread holding
        sourcesMutex (the receiver's among them); the address is shared, nothing allocated. */
    std::optional<juce::String> lookUp (int key) const;

    /** Stores the address (empty assigns nothing) for keys 0 to 4; other keys are ignored. True when
        this changed what the key is assigned to (an absent key and an empty address are the same). */
    bool assign (int key, const juce::String& address);

    /** Whether datagrams for this key from this sender are accepted: only from the assigned one.
        Receiver thread, under sourcesMutex; allocates nothing. */
    bool accepts (int key, const juce::String& sender) const;

    /** The non-empty entries of the file; nothing when it is missing or not a JSON object. */
    static DeckAssignments load (const juce::File& file);

    /** All five keys in order, unassigned ones as empty strings. False when the write failed. */
    bool save (const juce::File& file) const;

    juce::var toJson() const;

private:
    std::unordered_map<int, juce::String> addresses;
};
