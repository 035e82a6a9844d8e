#pragma once

#include "app/SettingsWindowComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The "Settings" window: a vertically scrolling view over the settings column. Its owner sets
    onSave, which gets each saved record, and onClose, which deletes the window. Message thread. */
class SettingsWindow : public juce::DocumentWindow
{
public:
    SettingsWindow (const juce::String& title, juce::Colour backgroundColour, int requiredButtons,
                    const Settings* settings, juce::AudioDeviceManager* deviceManager,
                    MidiOutputSink* midiSink = nullptr);
    ~SettingsWindow() override;

    void closeButtonPressed() override;

    SettingsWindowComponent& getContent() { return *content; }
    juce::Viewport& getViewport() { return *viewport; }

    std::function<void (Settings)> onSave;
    std::function<void()> onClose;

private:
    std::unique_ptr<juce::Viewport> viewport;
    std::unique_ptr<SettingsWindowComponent> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindow)
};
