#include "ui/CuelistWindow.h"

#include "ui/WindowOpener.h"

CuelistWindow::CuelistWindow (CueStore& store, bool showExecColumn)
    : SecondaryWindow ("Cuelist", juce::Colour (0xffd3d3d3), juce::DocumentWindow::allButtons,
                       std::make_unique<CueListComponent> (store, true, showExecColumn)),
      cueStore (store)
{
    setResizable (true, false);
    setResizeLimits (650, 500, 800, 700);
    setBounds (100, 100, 800, 900);
    getConstrainer()->checkComponentBounds (this); // within its own limits from the start: 800 x 700
    setAlwaysOnTop (true);

    content->onEditScript = [this] (const juce::String& label, const juce::String& script, const juce::String& track)
    {
        openScriptEditor (label, script, track);
    };
    content->onRunScript = [this] (const juce::String& script)
    {
        if (onRunScript)
            onRunScript (script);
    };
    content->onCueRenamed = [this] (const juce::String& oldLabel, const juce::String& oldTrack,
                                    const juce::String& newLabel, const juce::String& newTrack)
    {
        cueRenamed (oldLabel, oldTrack, newLabel, newTrack);
    };
    // The window takes its content's size: the content starts at the size the bounds and limits gave.
    content->setSize (getWidth(), getHeight());
    showContent();
    setVisible (true);
}

void CuelistWindow::cueRenamed (const juce::String& oldLabel, const juce::String& oldTrack, const juce::String& newLabel,
                                const juce::String& newTrack)
{
    if (scriptEditor != nullptr)
        scriptEditor->followRenamedCue (oldLabel, oldTrack, newLabel, newTrack);
}

void CuelistWindow::openScriptEditor (const juce::String& label, const juce::String& script, const juce::String& track)
{
    if (scriptEditor != nullptr)
    {
        scriptEditor->toFront (true);
        scriptEditor->setVisible (true);
    }
    else
    {
        scriptEditor = std::make_unique<CodeEditorWindow> ("Script Editor", juce::Colour (0xff555555),
                                                           juce::DocumentWindow::allButtons);
        // The store takes only its own lock here, never the script engine's, so typing stays quick
        // while a cue's script runs; the engine compiles the text when the cue list window closes.
        scriptEditor->onScriptChanged = [this] (const juce::String& cueLabel, const juce::String& text,
                                                const juce::String& cueTrack)
        {
            cueStore.setCueScript (cueLabel, text, cueTrack);
            content->refresh();
        };
        scriptEditor->onClose = [this] { WindowOpener::closeWindow (scriptEditor); };
    }

    scriptEditor->setScript (label, script, track);
}
