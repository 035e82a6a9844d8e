#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** An edit a table refused: the item and column it was for and why. It is printed once as it happens
    and shown as that cell's tooltip until the next edit. */
struct CellRefusal
{
    juce::String item; // what identifies the row (a track, a cue's label and track)
    int columnId = 0;
    juce::String why;

    /** Prints "Error: why" and returns the refusal. */
    static CellRefusal refuse (const juce::String& item, int columnId, const juce::String& why);

    /** The tooltip for a cell of that item and column: why, when the refusal was its; else empty. */
    static juce::String tooltipFor (const std::optional<CellRefusal>& refusal, const juce::String& item, int columnId);
};
