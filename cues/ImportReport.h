#pragma once

#include <juce_core/juce_core.h>

/** The line an import prints for records it did not take because the store holds their key already,
    so that nothing is merged or dropped without a word. */
namespace ImportReport
{
/** "Error: N records of FILE were not imported (why): A, B, C" with at most a few names. */
void printNotTaken (const juce::File& file, int count, const juce::String& why, const juce::StringArray& names);
} // namespace ImportReport
