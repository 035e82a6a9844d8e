#pragma once

#include "ui/CueWindowComponent.h"
#include "ui/SecondaryWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The "Cue Window": the large timecode and the countdown to the next cue, always on top, for the
    stage or the operator. Message thread. */
class CueWindow : public SecondaryWindow<CueWindowComponent>
{
public:
    CueWindow();

    void setCue (const juce::String& timecodeText, const juce::String& nextCueText) { content->setCue (timecodeText, nextCueText); }
    void flash() { content->flash(); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueWindow)
};
