#pragma once

#include <juce_core/juce_core.h>

/** The files the program keeps are never written through a link, nor over one: a link in a file's
    place may point anywhere (another user's file, a folder outside the data folder). */
namespace LinkRefusal
{
/** Whether the file (or folder) is a link and so is left alone. The first time in a run that a path
    is found to be one, a line names it. Any thread. */
bool refuse (const juce::File& file);
} // namespace LinkRefusal
