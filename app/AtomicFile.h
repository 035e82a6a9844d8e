#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Writes a file whole: the content goes to a temporary file beside the target, which is then moved
    over the target. When anything fails (the folder is not writable, the disk is full, the move fails)
    the old file stays as it was and the result is false. writeContent returns false to give up. */
bool writeFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writeContent);
