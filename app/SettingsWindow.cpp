/*
 * Builds the settings window around a SettingsWindowComponent and relays each saved record to the
 * window's own onSave. The content is wrapped in a viewport that scrolls vertically only and is
 * sized from the primary display's scale.
 */
#include "app/SettingsWindow.h"

SettingsWindow::SettingsWindow (const juce::String& title, juce::Colour backgroundColour, int requiredButtons,
                                const Settings* settings, juce::AudioDeviceManager* deviceManager,
                                MidiOutputSink* midiSink)
    : SecondaryWindow (title, backgroundColour, requiredButtons,
                       std::make_unique<SettingsWindowComponent> (settings, deviceManager, midiSink))
{
    setResizable (true, false);
    setResizeLimits (400, 400, 400, 1200);

    setBounds (500, 200, 400, 400);
    setSize (400, 500);
    setTitleBarHeight (30);

    content->setSize (400, 1300);
    // The content keeps its own onSave, and this lambda forwards to the window's. While the
    // window's onSave is unset, a save does nothing.
    content->onSave = [this] (Settings saved)
    {
        if (onSave)
            onSave (saved);
    };

    auto& scroller = viewContentInViewport();
    scroller.setScrollBarsShown (true, false, false, false);

    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const double scale = display != nullptr ? display->scale : 1.0;
    // With no primary display the scale is 1. At a scale of 1.5 the viewport becomes 600 by 1050
    // pixels.
    scroller.setBounds (0, 0, (int) std::floor (400 * scale), (int) std::floor (700 * scale));

    // Last: the window then takes the size the viewport was given above.
    showContent();

    setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);
    setVisible (true);
}
