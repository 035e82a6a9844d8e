/*
 * Wraps a code editor component in a secondary window and ties its edits to one cue: each change
 * goes out through onScriptChanged with the stored label and track, which setScript sets and
 * followRenamedCue updates.
 */
#include "ui/CodeEditorWindow.h"

CodeEditorWindow::CodeEditorWindow (const juce::String& title, juce::Colour backgroundColour, int requiredButtons)
    : SecondaryWindow (title, backgroundColour, requiredButtons, std::make_unique<CodeEditorComponent>())
{
    setResizable (true, true);

    // Label and track are read at each change, not captured, so a rename followed after opening
    // reaches the cue under its new name.
    content->onChange = [this] (const juce::String& text)
    {
        if (onScriptChanged)
            onScriptChanged (cueLabel, text, track);
    };
    viewContentInViewport().setScrollBarsShown (true, true, true, true);

    setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);
    showContent();
    setSize (600, 400);
    setBounds (800, 200, 600, 400);
    setVisible (true);
}

void CodeEditorWindow::setScript (const juce::String& label, const juce::String& script, const juce::String& trackToEdit)
{
    cueLabel = label;
    track = trackToEdit;

    // An empty script shows the example, loaded with no cue script behind it, so the example
    // reaches the cue only once the operator edits it.
    if (script.isNotEmpty())
        content->loadText (script);
    else
        content->showExample();
}

void CodeEditorWindow::followRenamedCue (const juce::String& oldLabel, const juce::String& oldTrack,
                                         const juce::String& newLabel, const juce::String& newTrack)
{
    // Cues are told apart by label and track without surrounding white space, as the store does.
    if (cueLabel.trim() != oldLabel.trim() || track.trim() != oldTrack.trim())
        return;
    cueLabel = newLabel;
    track = newTrack;
}

void CodeEditorWindow::resized()
{
    juce::DocumentWindow::resized();
    if (viewport != nullptr)
    {
        viewport->setBounds (0, 0, getWidth(), getHeight());
        content->setBounds (0, 0, getWidth(), getHeight());
    }
}
