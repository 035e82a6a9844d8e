#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

/** A Lua code editor on a text document that reports every change of the text at once: each
    insertion and each deletion hands the whole text to onChange. Message thread. */
class CodeEditorComponent : public juce::Component,
                            private juce::CodeDocument::Listener
{
public:
    /** Shown for a cue without a script: comments only, so it does nothing when run. */
    static const juce::String exampleScript;

    std::function<void (const juce::String& text)> onChange;

    CodeEditorComponent();
    ~CodeEditorComponent() override;

    /** Replaces the whole text as undoable steps; the changes are reported as usual. */
    void replaceText (const juce::String& text);
    /** Shows the example without reporting it, so a cue's empty script stays empty until typed into. */
    void showExample();

    juce::String getText() const { return document.getAllContent(); }
    juce::CodeDocument& getDocument() { return document; }
    juce::CodeEditorComponent& getEditor() { return editor; }

    void resized() override;

private:
    void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override;
    void codeDocumentTextDeleted (int startIndex, int endIndex) override;
    void reportChange();

    bool ignoreChanges = false;
    juce::CodeDocument document;
    juce::LuaTokeniser tokeniser;
    juce::CodeEditorComponent editor { document, &tokeniser };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CodeEditorComponent)
};
