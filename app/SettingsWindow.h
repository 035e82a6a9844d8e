#pragma once

#include "app/SettingsWindowComponent.h"
#include "ui/SecondaryWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The "Settings" window: a vertically scrolling view over the settings column. Its owner sets
    onSave, which gets each saved record, and onClose, which deletes the window. Message thread. */
class SettingsWindow : public SecondaryWindow<SettingsWindowComponent>
{
public:
    SettingsWindow (const juce::String& title, juce::Colour backgroundColour, int requiredButtons,
                    const Settings* settings, juce::AudioDeviceManager* deviceManager,
                    MidiOutputSink* midiSink = nullptr);

    juce::Viewport& getViewport() { return *viewport; }

    std::function<void (Settings)> onSave;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindow)
};
