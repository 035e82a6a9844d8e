#pragma once

/** One cue that fires a compiled script when the timecode deck passes its position. */
struct CueTrigger
{
    double time = 0;   // the cue's position, in the units of the cue list
    int scriptId = 0;  // the compiled script it runs; 0 is no script

    // Two cues sharing a script at different positions are different triggers.
    bool operator== (const CueTrigger& other) const noexcept { return time == other.time && scriptId == other.scriptId; }
    bool operator!= (const CueTrigger& other) const noexcept { return ! operator== (other); }
};
