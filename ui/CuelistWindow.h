#pragma once

#include "cues/CueStore.h"
#include "ui/CodeEditorWindow.h"
#include "ui/CueListComponent.h"
#include "ui/SecondaryWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The "Cuelist" window: every cue with its track and script buttons, or one track's cues once the
    setlist has chosen a track. Owns the script editor, which it opens for a row's edit button; each
    change in the editor is stored as that cue's script at once. Message thread. */
class CuelistWindow : public SecondaryWindow<CueListComponent>
{
public:
    /** Runs a script at once (the owner hands it to the script engine). */
    std::function<void (const juce::String& script)> onRunScript;

    /** The store must outlive the window. */
    CuelistWindow (CueStore& cueStore, bool showExecColumn);

    void refresh() { content->refresh(); }
    void showCuesForTrack (const juce::String& track) { content->showCuesForTrack (track); }

    /** A cue got another label or track in any window: an open editor on it follows, so what the
        operator types still reaches that cue. */
    void cueRenamed (const juce::String& oldLabel, const juce::String& oldTrack, const juce::String& newLabel,
                     const juce::String& newTrack);

    /** The edit button's handler: opens the editor, or switches the open one, to this cue. */
    void openScriptEditor (const juce::String& label, const juce::String& script, const juce::String& track);

    CueListComponent& getCueList() { return *content; }
    /** Null until the first edit button and after the editor's own close. */
    CodeEditorWindow* getScriptEditor() { return scriptEditor.get(); }

private:
    std::unique_ptr<CodeEditorWindow> scriptEditor;
    CueStore& cueStore;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CuelistWindow)
};
