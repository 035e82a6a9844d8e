#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

/** A next-cue text's colour: red, and after start() a white flash that fades out by one step per
    tick. A flash that has begun runs to its end. The main window ticks it with each display refresh
    and the default step (six ticks); the cue window ticks it with each paint. Message thread. */
class CueFlash
{
public:
    static constexpr juce::uint32 idleColour = 0xffff0000;

    /** step: how much of the flash each tick takes away. */
    explicit CueFlash (float step = 0.2f) : step (step) {}

    /** Starts a flash unless one is under way. */
    void start() noexcept;

    /** One tick: the colour to show, then the flash one step further. */
    juce::Colour next();

    /** One refresh tick with the current countdown: a flash starts while the next cue is one step away. */
    juce::Colour next (int32_t cueCountdown);

    /** From 0 (no flash) to 1 (the first tick of one). */
    float getLevel() const noexcept { return level; }

    /** The white of a flash at this level (0 to 1). */
    static juce::Colour flashColour (float level);

private:
    const float step;
    // Single precision on purpose: five steps of 0.2 leave a residue just above zero, so the sixth
    // tick shows white at alpha 0 before the next flash can start.
    float level = 0.0f;
};
