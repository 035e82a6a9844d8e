#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <mutex>

/** The one MIDI output every sender goes through (timecode, script notes and controllers).
    Sends are serialised, and the output can be swapped while other threads send: no send ever
    reaches a closed output. Sends with no output are dropped.

    The sink never opens a device itself: it plays on the audio device manager's own default MIDI
    output, which the manager opens and closes. Around a change of that output (the settings
    window's selector) the sink holds no output: beginOutputChange before the manager closes the
    old one, endOutputChange after it has opened the new one. */
class MidiOutputSink : private juce::ChangeListener
{
public:
    /** Where the messages go: a MIDI device, or a stand-in in tests. */
    struct Output
    {
        virtual ~Output() = default;
        virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
    };

    MidiOutputSink() = default;
    ~MidiOutputSink() override;

    /** Any thread (the receiver thread and the script trigger thread among them). Holds outputLock for the send. */
    virtual void sendMessageNow (const juce::MidiMessage& message);

    /** Plays on the manager's default MIDI output, now and after each change the manager reports.
        The manager must outlive this sink. Message thread. */
    void followDefaultOutputOf (juce::AudioDeviceManager& manager);

    /** Message thread: before the followed manager's default output changes. Returns once no send
        uses the old output; until endOutputChange the sink has none. */
    void beginOutputChange();
    /** Message thread: after the change; the sink takes the manager's (new) default output. */
    void endOutputChange();

    /** Plays on this output (not owned; null for none). Returns once no send uses the old one. */
    void setOutput (Output* newOutput);

    bool hasOutput() const;

private:
    /** The manager's device, behind the Output interface. Changed only under outputLock. */
    struct DeviceOutput : Output
    {
        void sendMessageNow (const juce::MidiMessage& message) override { device->sendMessageNow (message); }
        juce::MidiOutput* device = nullptr;
    };

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void takeManagersOutput();

    juce::AudioDeviceManager* followedManager = nullptr;
    bool changing = false; // message thread only

    mutable std::mutex outputLock; // guards output and deviceOutput.device
    Output* output = nullptr;
    DeviceOutput deviceOutput;

    JUCE_DECLARE_NON_COPYABLE (MidiOutputSink)
};
