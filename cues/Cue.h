#pragma once

#include <juce_core/juce_core.h>

/** A labelled point on a track, optionally carrying a script that runs when the timecode deck passes it. */
struct Cue
{
    juce::String exec;   // script text; empty for a cue without a script
    float position = 0;  // seconds, or second-position units while cues follow the beat
    juce::String track;  // title of the track the cue belongs to; may be empty
    juce::String label;  // the name shown in the cue lists
};
