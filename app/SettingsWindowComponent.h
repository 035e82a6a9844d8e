#pragma once

#include "app/Settings.h"
#include "common/MidiOutputSink.h"
#include "ui/ChannelSourceMatrix.h"
#include "ui/DesktopTooltips.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

/** The settings window's column of labelled controls: every user setting, the audio device selector
    and the channel routing matrix. Built from a settings record, which it never writes; "Save" hands
    a new record to onSave. Message thread. */
class SettingsWindowComponent : public juce::Component,
                                public juce::ChangeListener
{
public:
    /** The sink, when given, is handed no MIDI output while the selector changes the manager's
        default one, and the new output afterwards. */
    SettingsWindowComponent (const Settings* settings, juce::AudioDeviceManager* deviceManager,
                             MidiOutputSink* midiSink = nullptr);
    ~SettingsWindowComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The "Save" click: a new record from what the controls show. */
    void saveSettings();

    std::function<void (Settings)> onSave;

    /** A whole number 1 to 65535 and nothing else (blanks around it aside), or nothing: any other text
        is not applied. Frame rates, gains and the offset follow the rules of Settings (readFrameRate,
        readGain, readOffset). */
    static std::optional<uint16_t> parsePort (const juce::String& text);
    /** Why a deck port and an OSC port cannot be used together (the OSC input listens on the OSC port
        + 1), empty when they can. Save refuses the field that changed, with one line. */
    static juce::String portCollision (uint16_t port, uint16_t oscPort);

    /** What the fields say of the values they take. */
    static juce::String frameRateHint();
    static juce::String gainHint();
    static juce::String offsetHint();
    static juce::String portHint();
    static juce::String secretHint();

    /** The listen choices: 127.0.0.1, then the machine's IPv4 addresses, each once. */
    static juce::StringArray getAddressChoices();

    /** The toggles in member order, with the setting each shows. */
    struct Toggle
    {
        juce::ToggleButton& button;
        CopyableAtomic<bool> Settings::*setting;
    };

    // The controls, for tests.
    juce::ComboBox& getListenIpBox() { return listenIpBox; }
    juce::ComboBox& getTcNetIpBox() { return tcNetIpBox; }
    juce::ToggleButton& getMulticastToggle() { return multicastToggle; }
    juce::TextEditor& getPortEditor() { return portEditor; }
    juce::TextEditor& getFpsEditor() { return fpsEditor; }
    juce::TextEditor& getArtnetIpEditor() { return artnetIpEditor; }
    juce::TextEditor& getOscIpEditor() { return oscIpEditor; }
    juce::TextEditor& getOscPortEditor() { return oscPortEditor; }
    juce::TextEditor& getOffsetEditor() { return offsetEditor; }
    juce::TextEditor& getTcGainEditor() { return tcGainEditor; }
    juce::TextEditor& getMtGainEditor() { return mtGainEditor; }
    juce::TextEditor& getSecretEditor() { return secretEditor; }
    juce::TextButton& getSaveButton() { return saveButton; }
    ChannelSourceMatrix& getChannelMatrix() { return channelMatrix; }
    juce::Viewport& getMatrixViewport() { return matrixViewport; }
    juce::AudioDeviceSelectorComponent& getDeviceSelector() { return *deviceSelector; }
    juce::Label& getVersionLabel() { return versionLabel; }
    std::vector<Toggle> getToggles();

private:
    /** Prints one line naming the field and why its text is not applied; the field then shows shown,
        or kept when there is none. */
    static void refuseField (juce::TextEditor& editor, const char* field, const juce::String& why,
                             const juce::String& kept, std::optional<juce::String> shown = std::nullopt);
    void addLabelledEditor (juce::Label& label, const char* text, juce::TextEditor& editor, const juce::String& value,
                            const juce::String& hint = {});
    static void fillAddressBox (juce::ComboBox& box, const juce::StringArray& choices, const juce::String& current);
    void wrapMidiOutputChoice();

    std::unique_ptr<juce::AudioDeviceSelectorComponent> deviceSelector;
    juce::Label versionLabel { "1.0.0", "1.0.0" };
    juce::Label listenIpLabel { "IP Address" };
    juce::ComboBox listenIpBox;
    juce::ToggleButton multicastToggle { "Multicast Client" };
    juce::Label portLabel { "Port" };
    juce::TextEditor portEditor;
    juce::Label fpsLabel { "FPS" };
    juce::Label artnetIpLabel { "ArtNet IP" };
    juce::TextEditor artnetIpEditor;
    juce::Label oscIpLabel { "OSC IP" };
    juce::TextEditor oscIpEditor;
    juce::Label oscPortLabel { "OSC Port" };
    juce::TextEditor oscPortEditor;
    juce::Label tcNetIpLabel { "TCNet IP" };
    juce::ComboBox tcNetIpBox;
    juce::ToggleButton sendArtNetToggle, sendMidiToggle, sendOscToggle, sendTcNetToggle, ndiToggle, linkToggle,
        dualTcToggle, fourDecksToggle, deckShiftToggle, cuesFollowBeatToggle, hideCuesToggle, scriptingToggle;
    juce::Label offsetLabel { "Time Offsets (seconds)" };
    juce::TextEditor offsetEditor;
    juce::Label tcGainLabel { "TC Gain" };
    juce::TextEditor tcGainEditor;
    juce::Label mtGainLabel { "MT Gain" };
    juce::TextEditor mtGainEditor;
    juce::Label matrixLabel { "Channel Matrix" };
    juce::Viewport matrixViewport;
    ChannelSourceMatrix channelMatrix;
    juce::Label secretLabel { "Secret" };
    juce::TextEditor secretEditor;
    juce::AudioDeviceManager* deviceManager = nullptr;
    juce::TextEditor fpsEditor;
    juce::TextButton saveButton { "Save" };

    MidiOutputSink* midiSink = nullptr;
    // What the record held that no control shows, and the values a refused text falls back to: those
    // of the last save, at first those the window opened with.
    double sampleRate = 0.0;
    bool dualTCMode = false;
    uint16_t savedPort = 0, savedOscPort = 0;
    juce::String savedSecret;
    double savedFps = 30.0, savedOffset = 0.0, savedTcGain = 0.0, savedMtGain = 0.0;

    juce::SharedResourcePointer<DesktopTooltips> tooltips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindowComponent)
};
