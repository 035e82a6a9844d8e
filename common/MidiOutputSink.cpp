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
    openDevice (manager.getDefaultMidiOutputIdentifier());
}

void MidiOutputSink::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (followedManager != nullptr)
        openDevice (followedManager->getDefaultMidiOutputIdentifier());
}

void MidiOutputSink::sendMessageNow (const juce::MidiMessage& message)
{
    std::lock_guard<std::mutex> guard (outputLock);
    if (output != nullptr)
        output->sendMessageNow (message);
}

void MidiOutputSink::openDevice (const juce::String& deviceIdentifier)
{
    if (deviceIdentifier.isEmpty())
    {
        setOutput (nullptr);
        return;
    }

    if (deviceIdentifier == getDeviceIdentifier())
        return;

    setOutput (juce::MidiOutput::openDevice (deviceIdentifier));
}

void MidiOutputSink::setOutput (std::unique_ptr<juce::MidiOutput> newOutput)
{
    std::unique_ptr<juce::MidiOutput> old;
    {
        std::lock_guard<std::mutex> guard (outputLock);
        old = std::exchange (output, std::move (newOutput));
    }
    // Closed outside the lock: no send can be using it any more.
}

bool MidiOutputSink::hasOutput() const
{
    std::lock_guard<std::mutex> guard (outputLock);
    return output != nullptr;
}

juce::String MidiOutputSink::getDeviceIdentifier() const
{
    std::lock_guard<std::mutex> guard (outputLock);
    return output != nullptr ? output->getIdentifier() : juce::String();
}
