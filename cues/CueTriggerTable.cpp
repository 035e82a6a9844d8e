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
    std::sort (activeTriggers.begin(), activeTriggers.end(),
               [] (const CueTrigger& a, const CueTrigger& b) { return a.time < b.time; });
}

std::optional<CueTrigger> CueTriggerTable::check (double position) noexcept
{
    if (activeTriggers.empty())
        return std::nullopt;

    std::optional<CueTrigger> fired;
    for (const auto& trigger : activeTriggers)
    {
        if (! (trigger.time <= position))
            break; // sorted: nothing later can fire (and a NaN position fires nothing)

        if (trigger == lastFired)
            continue;

        if (lastPosition < trigger.time || lastPosition == 0.0)
        {
            fired = trigger;
            lastFired = trigger;
            break;
        }
    }

    lastPosition = position;
    return fired;
}
