#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

/** A Lua code editor on a text document that reports every change the operator makes at once: each
    insertion and each deletion hands the whole text to onChange. Loading a text is no such change and
    cannot be undone. Message thread. */
class CodeEditorComponent : public juce::Component,
                            private juce::CodeDocument::Listener
{
public:
    /** Shown for a cue without a script: comments only, so it does nothing when run. */
    static const juce::String exampleScript;

    std::function<void (const juce::String& text)> onChange;

    CodeEditorComponent();
    ~CodeEditorComponent() override;

    /** Shows another cue's script: the text is replaced without reporting it (the cue holds it
        already) and the undo history starts afresh, so undo never brings back what another cue held. */
    void loadText (const juce::String& text) { load (text, text); }
    /** Loads the example the same way, so a cue's empty script stays empty until typed into. */
    void showExample() { load (exampleScript, {}); }

    juce::String getText() const { return document.getAllContent(); }
    juce::CodeDocument& getDocument() { return document; }
    juce::CodeEditorComponent& getEditor() { return editor; }

    void resized() override;

private:
    void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override;
    void codeDocumentTextDeleted (int startIndex, int endIndex) override;
    void reportChange();
    void load (const juce::String& text, const juce::String& cueScript);

    bool ignoreChanges = false;
    juce::String loadedScript; // what the cue held when loaded: undone back to it, it holds that again
    juce::CodeDocument document;
    juce::LuaTokeniser tokeniser;
    juce::CodeEditorComponent editor { document, &tokeniser };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CodeEditorComponent)
};
