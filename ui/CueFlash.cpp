#include "ui/CueFlash.h"

#include <algorithm>

juce::Colour CueFlash::next (int32_t cueCountdown)
{
    if (cueCountdown == 1 && level <= 0.0f)
        level = 1.0f;

    if (level > 0.0f)
    {
        const int alpha = level >= 1.0f ? 255 : juce::roundToInt (level * 255.0f);
        level = std::max (0.0f, level - 0.2f);
        return juce::Colours::white.withAlpha ((juce::uint8) alpha);
    }

    return juce::Colour (idleColour);
}
