#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

/** The next-cue text's colour: red, and while the next cue is one step away a white flash that fades
    out over six refresh ticks and starts over. A flash that has begun runs to its end. */
class CueFlash
{
public:
    static constexpr juce::uint32 idleColour = 0xffff0000;

    /** One refresh tick with the current countdown: the colour to show. Message thread. */
    juce::Colour next (int32_t cueCountdown);

    /** From 0 (no flash) to 1 (the first tick of one). */
    float getLevel() const noexcept { return level; }

private:
    // Single precision on purpose: five steps of 0.2 leave a residue just above zero, so the sixth
    // tick shows white at alpha 0 before the next flash can start.
    float level = 0.0f;
};
