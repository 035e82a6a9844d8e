#pragma once

#include "deckinput/DeckAssignments.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <set>

/** The deck senders the choosers offer: the most recently heard ones, at most maxRecent of them, and
    every assigned one, which never leaves the list. Bounded, so that a flood of senders costs the
    receiver and the display the same as a handful. Not locked itself: its owner guards it with
    sourcesMutex, together with the assignments it is given. */
class KnownSenders
{
public:
    static constexpr std::size_t maxRecent = 64;

    /** A datagram from this sender. True when the list changed: the sender is new to it (and the
        least recently heard sender that is not assigned may have left). Receiver thread; allocates
        only for a sender new to the list. */
    bool hear (const juce::String& address, const DeckAssignments& assignments);

    /** Adds an assigned address, as if heard now. True when it was new. */
    bool add (const juce::String& address, const DeckAssignments& assignments) { return hear (address, assignments); }

    std::set<juce::String> getAddresses() const;
    std::size_t size() const { return lastHeard.size(); }
    std::size_t count (const juce::String& address) const { return lastHeard.count (address); }
    bool empty() const { return lastHeard.empty(); }

private:
    static bool isAssigned (const juce::String& address, const DeckAssignments& assignments);

    std::map<juce::String, uint64_t> lastHeard; // by address, the turn it was last heard in
    uint64_t turn = 0;
};
