#include "ui/CodeEditorWindow.h"

CodeEditorWindow::CodeEditorWindow (const juce::String& title, juce::Colour backgroundColour, int requiredButtons)
    : juce::DocumentWindow (title, backgroundColour, requiredButtons, true)
{
    setUsingNativeTitleBar (true);
    setResizable (true, true);

    viewport = std::make_unique<juce::Viewport>();
    editor = std::make_unique<CodeEditorComponent>();
    editor->onChange = [this] (const juce::String& text)
    {
        if (onScriptChanged)
            onScriptChanged (cueLabel, text, track);
    };
    viewport->setViewedComponent (editor.get(), false);
    viewport->setScrollBarsShown (true, true, true, true);

    setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);
    setContentNonOwned (viewport.get(), true);
    setSize (600, 400);
    setBounds (800, 200, 600, 400);
    setVisible (true);
}

CodeEditorWindow::~CodeEditorWindow()
{
    clearContentComponent();
    editor.reset();
    viewport.reset();
}

void CodeEditorWindow::setScript (const juce::String& label, const juce::String& script, const juce::String& trackToEdit)
{
    cueLabel = label;
    track = trackToEdit;

    if (script.isNotEmpty())
        editor->loadText (script);
    else
        editor->showExample();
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

void CodeEditorWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
}

void CodeEditorWindow::resized()
{
    juce::DocumentWindow::resized();
    if (viewport != nullptr && editor != nullptr)
    {
        viewport->setBounds (0, 0, getWidth(), getHeight());
        editor->setBounds (0, 0, getWidth(), getHeight());
    }
}
