#pragma once

#include <juce_core/juce_core.h>

/** One line for a file that could not be saved: the first failure of a file prints it, further
    failures of that file stay quiet until a save of it succeeds, after which the next failure speaks
    again. So an autosave every few seconds onto a full disk says so once, not every time. A file that
    is not written over on purpose (UnreadFiles) has said so already and adds no line. Any thread. */
namespace SaveFailures
{
/** Notes how a save of the file went and returns saved. what names the content ("the cue list"),
    done what happened to it ("saved", "exported"). */
bool note (const juce::File& file, bool saved, const juce::String& what, const juce::String& done = "saved");
} // namespace SaveFailures
