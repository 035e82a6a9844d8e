#include "ui/DeckTimeText.h"

#include <cmath>

namespace DeckTimeText
{
juce::String format (const char* prefix, double t, double fps)
{
    // Each field is truncated toward zero; a time beyond int range is held at its end.
    auto field = [] (double v) { return (int) juce::jlimit (-2147483647.0, 2147483647.0, std::isfinite (v) ? v : 0.0); };
    const int hours = field (t / 3600.0);
    double r = t - hours * 3600.0;
    const int minutes = field (r / 60.0);
    r -= minutes * 60.0;
    const int seconds = field (r);
    const int frames = field ((r - seconds) * fps);
    return juce::String (prefix) + juce::String::formatted ("%02d:%02d:%02d:%02d", hours, minutes, seconds, frames);
}
} // namespace DeckTimeText
