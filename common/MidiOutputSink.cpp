#include "common/MidiOutputSink.h"

MidiOutputSink::~MidiOutputSink()
{
    if (followedManager != nullptr)
        followedManager->removeChangeListener (this);
}

void MidiOutputSink::followDefaultOutputOf (juce::AudioDeviceManager& manager)
{
    if (followedManager != nullptr)
        followedManager->removeChangeListener (this);

    followedManager = &manager;
    manager.addChangeListener (this);
    takeManagersOutput();
}

void MidiOutputSink::beginOutputChange()
{
    changing = true;
    setOutput (nullptr);
}

void MidiOutputSink::endOutputChange()
{
    changing = false;
    takeManagersOutput();
}

void MidiOutputSink::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The manager reports a change of its default output while the old device is still open, so
    // following it here is safe too; during an announced change the sink stays without an output.
    if (! changing)
        takeManagersOutput();
}

void MidiOutputSink::takeManagersOutput()
{
    if (followedManager == nullptr)
        return;

    auto* device = followedManager->getDefaultMidiOutput();
    std::lock_guard<std::mutex> guard (outputLock);
    deviceOutput.device = device;
    output = device != nullptr ? &deviceOutput : nullptr;
}

void MidiOutputSink::sendMessageNow (const juce::MidiMessage& message)
{
    std::lock_guard<std::mutex> guard (outputLock);
    if (output != nullptr)
        output->sendMessageNow (message);
}

void MidiOutputSink::setOutput (Output* newOutput)
{
    // Taking the lock waits for a send in flight on the old output.
    std::lock_guard<std::mutex> guard (outputLock);
    output = newOutput;
    deviceOutput.device = nullptr;
}

bool MidiOutputSink::hasOutput() const
{
    std::lock_guard<std::mutex> guard (outputLock);
    return output != nullptr;
}
