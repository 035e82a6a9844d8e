#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <limits>

/** Where the timecode deck stands between its previous and next cue: the progress towards the next
    cue, the countdown shown before it and its label. */
struct CueCountdown
{
    double progress = 0.0;
    int32_t countdown = 0;
    juce::String nextCueName;

    /** cues: records with a float position and a juce::String label, in ascending position. pos is the
        deck's Position in seconds, or its Position2 when cues follow the beat, in which case the
        countdown counts four per unit. Arithmetic in float. Nothing (no cue ahead, or a position that
        is not a number) gives progress 0, countdown 0 and an empty name. Any thread (the receiver's for
        the timecode deck): no lock; the name shares the cue's text, so nothing is allocated. */
    template <typename CueList>
    static CueCountdown forCues (const CueList& cues, float pos, bool cuesFollowBeat)
    {
        CueCountdown result;
        if (! std::isfinite (pos))
            return result;

        float previous = 0.0f;
        for (const auto& cue : cues)
        {
            if (cue.position <= pos)
            {
                previous = cue.position;
                continue;
            }

            const float next = cue.position;
            if (! (next > previous))
                return result;

            result.progress = (pos - previous) / (next - previous);
            result.countdown = toCount (cuesFollowBeat ? (next - pos) * 4.0f + 1.0f : (next - pos) + 1.0f);
            result.nextCueName = cue.label;
            return result;
        }
        return result;
    }

private:
    /** Truncated toward zero; a distance too large for the counter shows its largest value. */
    static int32_t toCount (float value) noexcept
    {
        constexpr float limit = 2147483520.0f; // the largest float below 2^31
        if (! (value < limit))
            return std::numeric_limits<int32_t>::max();
        return static_cast<int32_t> (value);
    }
};
