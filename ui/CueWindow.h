#pragma once

#include "ui/CueWindowComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The "Cue Window": the large timecode and the countdown to the next cue, always on top, for the
    stage or the operator. Message thread. */
class CueWindow : public juce::DocumentWindow
{
public:
    std::function<void()> onClose;

    CueWindow();
    ~CueWindow() override;

    void closeButtonPressed() override;

    void setCue (const juce::String& timecodeText, const juce::String& nextCueText) { content->setCue (timecodeText, nextCueText); }
    void flash() { content->flash(); }

    CueWindowComponent& getContent() { return *content; }

private:
    std::unique_ptr<CueWindowComponent> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueWindow)
};
