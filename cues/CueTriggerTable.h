#pragma once

#include "cues/CueTrigger.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

/** The cue triggers of every track, the active triggers of the selected track and the rule that
    decides when the deck has just passed one. Not thread-safe: the script engine's lock guards it. */
class CueTriggerTable
{
public:
    /** Starts collecting a new set of triggers; the current set stays in force until finishRebuild. */
    void beginRebuild();

    /** Adds a trigger to the set being collected. */
    void add (const std::string& track, CueTrigger trigger);

    /** The collected set replaces the current one, and the selected track's active triggers are
        taken from it, so moved, deleted and re-scripted cues fire where the new set says. */
    void finishRebuild();

    /** Activates the triggers of this track (exact UTF-8 bytes), sorted by time. */
    void selectTrack (const std::string& title);

    /** The trigger rule, once per position step: the first active trigger (by time) that is not the
        last one fired, lies at or before position and after the previous position (or the previous
        position is exactly 0) fires. At most one fires per step. Allocates nothing. */
    std::optional<CueTrigger> check (double position) noexcept;

    const std::vector<CueTrigger>& getActiveTriggers() const noexcept { return activeTriggers; }
    CueTrigger getLastFired() const noexcept { return lastFired; }

private:
    void activateSelectedTrack();

    using TriggersByTrack = std::unordered_map<std::string, std::vector<CueTrigger>>;

    TriggersByTrack triggersByTrack;
    TriggersByTrack nextTriggersByTrack;
    std::optional<std::string> selectedTrack;
    std::vector<CueTrigger> activeTriggers;
    CueTrigger lastFired;
    double lastPosition = 0;
};
