/*
 * Keeps cue triggers per track title and fires them as the deck position advances. beginRebuild
 * and add fill a spare map, and finishRebuild swaps it in. That swap, like selectTrack, rebuilds
 * the time-sorted active list of the selected title. check walks that list once per position step,
 * using the previous position and the last fired trigger.
 */
#include "cues/CueTriggerTable.h"

#include <algorithm>

void CueTriggerTable::beginRebuild()
{
    nextTriggersByTrack.clear();
}

void CueTriggerTable::add (const std::string& track, CueTrigger trigger)
{
    nextTriggersByTrack[track].push_back (trigger);
}

void CueTriggerTable::finishRebuild()
{
    triggersByTrack = std::move (nextTriggersByTrack);
    nextTriggersByTrack.clear();
    // With no selection there is nothing to refresh; a selected title missing from the new set
    // ends with no active triggers.
    if (selectedTrack.has_value())
        activateSelectedTrack();
}

void CueTriggerTable::selectTrack (const std::string& title)
{
    selectedTrack = title;
    activateSelectedTrack();
}

void CueTriggerTable::activateSelectedTrack()
{
    activeTriggers.clear();
    const auto found = triggersByTrack.find (*selectedTrack);
    if (found == triggersByTrack.end())
        return;

    activeTriggers = found->second;
    // Sorting by time lets check start with a binary search; triggers with equal times keep no
    // fixed order.
    std::sort (activeTriggers.begin(), activeTriggers.end(),
               [] (const CueTrigger& a, const CueTrigger& b) { return a.time < b.time; });
}

std::optional<CueTrigger> CueTriggerTable::check (double position) noexcept
{
    if (activeTriggers.empty())
        return std::nullopt;

    // Only triggers after the previous position can fire (all of them while it is exactly 0), and
    // the list is sorted, so the walk starts at the first of those and ends past position.
    auto trigger = activeTriggers.begin();
    if (lastPosition != 0.0)
        trigger = std::upper_bound (activeTriggers.begin(), activeTriggers.end(), lastPosition,
                                    [] (double time, const CueTrigger& t) { return time < t.time; });

    std::optional<CueTrigger> fired;
    for (; trigger != activeTriggers.end() && trigger->time <= position; ++trigger)
    {
        // While the previous position is 0 every step walks from the start, so a deck resting at 0
        // with a trigger at 0 would refire it each step without this check.
        if (*trigger != lastFired)
        {
            fired = *trigger;
            lastFired = *trigger;
            break;
        }
    }

    // The next step searches after this position, so moving back from 10 to 2 makes triggers
    // between 2 and 10 eligible again.
    lastPosition = position;
    return fired;
}
