#pragma once

#include <juce_core/juce_core.h>

/** The three zoom buttons beside a waveform, in the deck views and the monitor alike: each one's
    caption and the zoom it makes of the current one. There is no bound: the zoom is the operator's. */
namespace WaveformZoom
{
struct Step
{
    const char* captionUtf8;
    float (*next) (float zoom);

    juce::String caption() const { return juce::String::fromUTF8 (captionUtf8); }
};

inline constexpr Step zoomIn { "\xe2\x9e\x95", [] (float zoom) { return zoom * 1.2f; } };   // ➕
inline constexpr Step zoomOut { "\xe2\x9e\x96", [] (float zoom) { return zoom * 0.75f; } }; // ➖
inline constexpr Step reset { "\xf0\x9f\x94\x84", [] (float) { return 1.0f; } };            // 🔄
} // namespace WaveformZoom
