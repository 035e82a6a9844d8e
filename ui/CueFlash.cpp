/*
 * Drives the next-cue colour: start() raises the level to full, and each next() returns the white
 * for the current level before lowering it by one step, down to zero.
 */
#include "ui/CueFlash.h"

#include <algorithm>

void CueFlash::start() noexcept
{
    if (level <= 0.0f)
        level = 1.0f;
}

juce::Colour CueFlash::next()
{
    if (level <= 0.0f)
        return juce::Colour (idleColour);

    const auto colour = flashColour (level);
    // Clamped at zero, so the tick after the last white shows the idle red.
    level = std::max (0.0f, level - step);
    return colour;
}

juce::Colour CueFlash::next (int32_t cueCountdown)
{
    if (cueCountdown == 1)
        start();
    return next();
}

juce::Colour CueFlash::flashColour (float level)
{
    // Halves go to the even neighbour (the default rounding mode): 0.5 gives 128.
    const int alpha = level >= 1.0f ? 255 : juce::roundToInt (level * 255.0f);
    return juce::Colours::white.withAlpha ((juce::uint8) alpha);
}
