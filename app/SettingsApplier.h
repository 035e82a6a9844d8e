#pragma once

#include "app/Settings.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

/** Puts a new settings record into force in the running program: first what the change must stop
    (the NDI frames for a new deck count, the receiver thread, which reads the record unlocked), then
    the record itself under the audio callback's lock, then everything that starts again or follows it.
    The running parts are its owner's, reached through the hooks. Message thread. */
class SettingsApplier
{
public:
    /** The live record and the values that follow from it. */
    struct Live
    {
        Settings& settings;
        const juce::CriticalSection& audioCallbackLock; // the audio callback reads routing and the gains under it
        juce::String& artnetBroadcastAddress;
        uint8_t& deckShiftOffset;
    };

    struct Hooks
    {
        // The receiver thread with its sockets, and the OSC sender and receiver.
        std::function<void()> stopNetwork, startNetwork;
        // The NDI thread: its frames are laid out for the deck count.
        std::function<void()> stopNdi, startNdi;
        std::function<bool()> isNdiRunning;
        /** Before the new record: decks C and D and their source choosers shown or hidden. */
        std::function<void (bool fourDecks)> showDeckCount;
        /** After it: the window's size and layout for the deck count. */
        std::function<void (bool fourDecks)> layOutDeckCount;
        /** The LTC encoder for the device's rate and the new frame rate. */
        std::function<void()> setupLtcEncoder;
        /** The device states the open devices would save now. */
        std::function<Settings::SavedDevices()> devicesToSave;
        /** The frame rate to the deck views and an open monitor window. */
        std::function<void (double fps)> showFrameRate;
        std::function<void (const juce::String& localIp)> startTcnet;
        std::function<void()> stopTcnet;
        std::function<bool()> isLinkEnabled;
        std::function<void (bool enabled)> setLinkEnabled;
        std::function<void (double bpm)> setLinkTempo;
        /** The script engine's settings and outputs, from the live record. */
        std::function<void()> applyScriptEngineSettings;
    };

    SettingsApplier (Live live, Hooks hooks);

    /** The record saved a moment ago becomes the live one, and the program follows it. */
    void apply (const Settings& newSettings);

    /** The broadcast form of the Art-Net address and the deck shift, from the live record. */
    void updateDerivedValues();

private:
    Live live;
    Hooks hooks;
};
