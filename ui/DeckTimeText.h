#pragma once

#include <juce_core/juce_core.h>

/** How the deck views and the monitor's mini decks write a deck's In and Out times. */
namespace DeckTimeText
{
/** The prefix ("In:  " or "Out: ") and the time t as hours:minutes:seconds:frames at the frame
    rate, unwrapped and signed. */
juce::String format (const char* prefix, double t, double frameRate);
} // namespace DeckTimeText
