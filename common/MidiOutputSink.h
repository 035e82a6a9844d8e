#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <mutex>

/** The one MIDI output every sender goes through (timecode, script notes and controllers).
    Sends are serialised, and the output can be swapped while other threads send: no send ever
    reaches a closed output. Sends with no output open are dropped. */
class MidiOutputSink : private juce::ChangeListener
{
public:
    MidiOutputSink() = default;
    ~MidiOutputSink() override;

    /** Plays on the device the manager names as its default MIDI output, now and after every change
        of it (the settings window's selector). The manager must outlive this sink. Message thread. */
    void followDefaultOutputOf (juce::AudioDeviceManager& manager);

    /** Any thread. */
    virtual void sendMessageNow (const juce::MidiMessage& message);

    /** Opens the output device with this identifier (an empty text closes the output). Message thread. */
    void openDevice (const juce::String& deviceIdentifier);

    /** Replaces the output; the old one is closed after every send in flight has finished. */
    void setOutput (std::unique_ptr<juce::MidiOutput> newOutput);

    bool hasOutput() const;
    juce::String getDeviceIdentifier() const;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::AudioDeviceManager* followedManager = nullptr;
    mutable std::mutex outputLock;
    std::unique_ptr<juce::MidiOutput> output;

    JUCE_DECLARE_NON_COPYABLE (MidiOutputSink)
};
