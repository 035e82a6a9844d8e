/*
 * Records a refused cell edit and later gives back its message as the tooltip for that same cell
 * only.
 */
#include "ui/CellRefusal.h"

#include <cstdio>

CellRefusal CellRefusal::refuse (const juce::String& item, int columnId, const juce::String& why)
{
    std::printf ("Error: %s\n", why.toRawUTF8());
    // Flushing makes the line appear at once even when stdout is buffered.
    std::fflush (stdout);
    return { item, columnId, why };
}

juce::String CellRefusal::tooltipFor (const std::optional<CellRefusal>& refusal, const juce::String& item, int columnId)
{
    if (refusal.has_value() && refusal->item == item && refusal->columnId == columnId)
        return refusal->why;
    return {};
}
