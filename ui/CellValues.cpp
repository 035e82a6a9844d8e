/*
 * Parses typed cell text strictly. Anything outside the accepted form gives nullopt instead of a
 * partial value.
 */
#include "ui/CellValues.h"

#include <cmath>
#include <limits>

namespace CellValues
{
std::optional<double> parseDecimal (const juce::String& text)
{
    const auto trimmed = text.trim();
    int digits = 0, points = 0;
    for (const auto c : trimmed)
    {
        if (c == '.')
            ++points;
        else if (juce::CharacterFunctions::isDigit (c))
            ++digits;
        else
            return std::nullopt;
    }
    // This rejects "." alone and any text with two points, such as "1.2.3".
    if (digits == 0 || points > 1)
        return std::nullopt;

    // Only digits and one point: the classic-locale reading is exact for what the cells show.
    const double value = trimmed.getDoubleValue();
    // Values above the float maximum are refused, since cue positions are stored as float.
    if (! std::isfinite (value) || value > std::numeric_limits<float>::max())
        return std::nullopt;
    return value;
}

std::optional<int> parseWholeNumber (const juce::String& text, int minimum, int maximum)
{
    const auto trimmed = text.trim();
    // Nine digits at most keeps the value below 10^9, so getIntValue cannot overflow an int.
    if (trimmed.isEmpty() || trimmed.length() > 9 || ! trimmed.containsOnly ("0123456789"))
        return std::nullopt;

    const int value = trimmed.getIntValue();
    if (value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

std::optional<float> parseCuePosition (const juce::String& text)
{
    if (! text.containsChar (':'))
    {
        if (const auto seconds = parseDecimal (text))
            return (float) *seconds;
        return std::nullopt;
    }

    juce::StringArray parts;
    // Empty tokens such as the one in "1::2:3" fail parseWholeNumber below, which refuses empty
    // text.
    parts.addTokens (text.trim(), ":", {});
    if (parts.size() != 4)
        return std::nullopt;

    const auto hours = parseWholeNumber (parts[0], 0, 23), minutes = parseWholeNumber (parts[1], 0, 59),
               seconds = parseWholeNumber (parts[2], 0, 59), frames = parseWholeNumber (parts[3], 0, 29);
    if (! hours || ! minutes || ! seconds || ! frames)
        return std::nullopt;

    // As the show files' reader computes it.
    return (float) (((*hours * 60.0 + *minutes) * 60.0 + *seconds) + *frames / 30.0);
}
} // namespace CellValues
