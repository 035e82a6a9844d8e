#include "ui/CodeEditorComponent.h"

#include "ui/CourierNew.h"

const juce::String CodeEditorComponent::exampleScript = "-- Lua script example\n"
                                                        "-- This script will be executed when the cue is triggered\n"
                                                        "-- sendMidiNote(channel, noteNumber, velocity)\n"
                                                        "    \n"
                                                        "-- sendMidiCC(channel, controllerNumber, value)\n"
                                                        "    \n"
                                                        "-- sendOSC(address, arg1, arg2, ...)\n"
                                                        "    \n"
                                                        "-- To send Artnet pass in the universe, channel, and value\n"
                                                        "-- sendArtnet(1, 1, 255)\n"
                                                        "    ";

CodeEditorComponent::CodeEditorComponent()
{
    addAndMakeVisible (editor);
    editor.setTabSize (4, true);

    // The editor takes a scheme's colours by the tokeniser's token numbers, not by their names, so the
    // show colours are given per Lua token type: comments green, keywords orange, second-rank words
    // (numbers) yellow, strings red, operators cyan, the rest white on black.
    const juce::Colour white (0xffffffff), green (0xff008000), orange (0xffffa500), yellow (0xffffff00),
        red (0xffff0000), cyan (0xff00ffff);
    const std::pair<const char*, juce::Colour> tokenColours[] = {
        { "Error", white },     { "Comment", green }, { "Keyword", orange }, { "Operator", cyan },
        { "Identifier", white }, { "Integer", yellow }, { "Float", yellow },  { "String", red },
        { "Bracket", cyan },     { "Punctuation", cyan },
    };
    static_assert (std::size (tokenColours) == juce::LuaTokeniser::tokenType_punctuation + 1);
    juce::CodeEditorComponent::ColourScheme scheme;
    for (const auto& [name, colour] : tokenColours)
        scheme.set (name, colour);
    editor.setColourScheme (scheme);
    editor.setColour (juce::CodeEditorComponent::backgroundColourId, juce::Colour (0xff000000));
    editor.setColour (juce::CodeEditorComponent::defaultTextColourId, white);
    editor.setColour (juce::CodeEditorComponent::lineNumberTextId, juce::Colour (0xff808080));

    document.addListener (this);
    editor.setFont (CourierNew::font (18.0f));
}

CodeEditorComponent::~CodeEditorComponent()
{
    document.removeListener (this);
}

void CodeEditorComponent::load (const juce::String& text, const juce::String& cueScript)
{
    loadedScript = cueScript;
    {
        const juce::ScopedValueSetter<bool> quiet (ignoreChanges, true);
        document.replaceAllContent (text);
    }
    document.clearUndoHistory();
    document.setSavePoint();
    editor.moveCaretToTop (false);
    // The editor repaints only the lines that changed; the tail of a long line of the old text,
    // where the scroll bar had been, would stay on screen.
    editor.repaint();
}

void CodeEditorComponent::resized()
{
    editor.setBounds (getLocalBounds());
}

void CodeEditorComponent::codeDocumentTextInserted (const juce::String&, int)
{
    reportChange();
}

void CodeEditorComponent::codeDocumentTextDeleted (int, int)
{
    reportChange();
}

void CodeEditorComponent::reportChange()
{
    if (! ignoreChanges && onChange)
        onChange (document.hasChangedSinceSavePoint() ? document.getAllContent() : loadedScript);
}
