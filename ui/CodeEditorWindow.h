#pragma once

#include "ui/CodeEditorComponent.h"
#include "ui/SecondaryWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The script editor: one cue's Lua script, every change handed on at once with the cue's label and
    track as they were when the cue was opened. There is no save step. Message thread. */
class CodeEditorWindow : public SecondaryWindow<CodeEditorComponent>
{
public:
    std::function<void (const juce::String& label, const juce::String& text, const juce::String& track)> onScriptChanged;

    CodeEditorWindow (const juce::String& title, juce::Colour backgroundColour, int requiredButtons);

    /** Switches the editor to a cue: its script, or the example for an empty one, which reaches no
        cue until the operator changes it. Loading changes no cue, and undo and redo then reach only
        the operator's edits of this cue. */
    void setScript (const juce::String& label, const juce::String& script, const juce::String& track);

    /** A cue got another label or track: when it is the cue shown, the editor's changes follow it. */
    void followRenamedCue (const juce::String& oldLabel, const juce::String& oldTrack, const juce::String& newLabel,
                           const juce::String& newTrack);

    void resized() override;

    CodeEditorComponent& getEditor() { return *content; }

private:
    juce::String cueLabel, track;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CodeEditorWindow)
};
