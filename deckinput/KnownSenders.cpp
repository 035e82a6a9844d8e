/*
 * Bounds the sender list: hear stamps each sender with a rising turn count, and a newcomer may
 * evict the least recently heard sender that is not assigned. Assigned addresses are never chosen
 * for eviction.
 */
#include "deckinput/KnownSenders.h"

bool KnownSenders::isAssigned (const juce::String& address, const DeckAssignments& assignments)
{
    for (int key = 0; key < DeckAssignments::numKeys; ++key)
        if (assignments.accepts (key, address))
            return true;
    return false;
}

bool KnownSenders::hear (const juce::String& address, const DeckAssignments& assignments)
{
    // The counter rises on every call, so a larger stamp always means heard more recently and no
    // two entries share one.
    ++turn;
    if (const auto known = lastHeard.find (address); known != lastHeard.end())
    {
        known->second = turn;
        return false;
    }

    lastHeard.emplace (address, turn);

    // One in, at most one out: the list holds at most maxRecent unassigned senders before this one came.
    std::size_t unassigned = 0;
    auto oldest = lastHeard.end();
    for (auto it = lastHeard.begin(); it != lastHeard.end(); ++it)
    {
        if (isAssigned (it->first, assignments))
            continue;
        ++unassigned;
        if (oldest == lastHeard.end() || it->second < oldest->second)
            oldest = it;
    }
    // Example: 64 unassigned listed and a new unassigned sender makes 65, so the one with the
    // smallest turn leaves; the newcomer holds the largest turn and stays.
    if (unassigned > maxRecent)
        lastHeard.erase (oldest);

    return true;
}

std::set<juce::String> KnownSenders::getAddresses() const
{
    std::set<juce::String> addresses;
    for (const auto& entry : lastHeard)
        addresses.insert (addresses.end(), entry.first);
    return addresses;
}
