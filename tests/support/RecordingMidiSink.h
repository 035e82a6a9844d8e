#pragma once

#include "common/MidiOutputSink.h"

#include <cstdint>
#include <mutex>
#include <vector>

/** A MIDI sink that records the bytes of every message sent, for tests. */
class RecordingMidiSink : public MidiOutputSink
{
public:
    void sendMessageNow (const juce::MidiMessage& message) override
    {
        std::lock_guard<std::mutex> guard (lock);
        messages.emplace_back (message.getRawData(), message.getRawData() + message.getRawDataSize());
    }

    std::vector<std::vector<uint8_t>> takeMessages()
    {
        std::lock_guard<std::mutex> guard (lock);
        return std::exchange (messages, {});
    }

private:
    std::mutex lock;
    std::vector<std::vector<uint8_t>> messages;
};
