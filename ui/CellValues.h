#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** What the cue list and setlist cells accept as typed: a text is taken whole or not at all, so a
    value the cell cannot hold is never stored as something else. Surrounding white space is ignored. */
namespace CellValues
{
/** Digits with at most one decimal point (at least one digit; no sign, no exponent). */
std::optional<double> parseDecimal (const juce::String& text);

/** Digits only, within minimum to maximum. */
std::optional<int> parseWholeNumber (const juce::String& text, int minimum, int maximum);

/** A cue position: seconds as a decimal, or hours:minutes:seconds:frames at 30 frames per second as
    the show files write it (four whole numbers: hours 0 to 23, minutes and seconds 0 to 59, frames
    0 to 29). A colon form with fewer parts, such as 1:00, is refused, as the show files' reader skips
    it. */
std::optional<float> parseCuePosition (const juce::String& text);
} // namespace CellValues
