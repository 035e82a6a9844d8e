/*
 * Offers JUCE one output-only device under a single name, with a channel count fixed at
 * construction, so code that follows a device's channels runs without a sound card. createDevice
 * builds a Device only for that name. The Device reports fixed 48 kHz and 256-sample settings, and
 * its open keeps only the requested output bits that fit its channels. start and stop just set a
 * flag, so no audio callback ever runs.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** An audio device type of our own with one device of a chosen number of output channels, for tests
    of what follows a device's channels (these machines have no sound card). The device opens and
    starts, but never calls its callback. */
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "Fake";
    static constexpr const char* deviceName = "Fake Output";

    explicit FakeAudioDeviceType (int numOutputsToOffer) : juce::AudioIODeviceType (typeName), numOutputs (numOutputsToOffer) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : juce::StringArray (deviceName);
    }
    /* Inputs have no default (-1), and the default output is index 0, the only name offered. */
    int getDefaultDeviceIndex (bool forInput) const override { return forInput ? -1 : 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        /* Any non-null device counts as the single output at index 0, and inputs are never found. */
        return device != nullptr && ! asInput ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        /* Any other name, including an empty one, yields nullptr. */
        return outputName == deviceName ? new Device (numOutputs) : nullptr;
    }

private:
    struct Device : juce::AudioIODevice
    {
        explicit Device (int outputs) : juce::AudioIODevice (FakeAudioDeviceType::deviceName, FakeAudioDeviceType::typeName), numOutputs (outputs) {}

        juce::StringArray getOutputChannelNames() override
        {
            juce::StringArray names;
            /* Names run from "Out 1" to "Out N", and a count of zero gives none. */
            for (int i = 0; i < numOutputs; ++i)
                names.add ("Out " + juce::String (i + 1));
            return names;
        }
        juce::StringArray getInputChannelNames() override { return {}; }
        juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
        int getDefaultBufferSize() override { return 256; }
        juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override
        {
            active = outputs;
            /* Clears every requested bit at or above numOutputs. With 2 outputs and bits 0–3
               asked, the highest bit 3 gives setRange (2, 2), leaving bits 0 and 1. If no bit
               reaches numOutputs, the length clamps to 0 and nothing changes. */
            active.setRange (numOutputs, juce::jmax (0, active.getHighestBit() + 1 - numOutputs), false);
            opened = true;
            return {};
        }
        void close() override { opened = false; }
        bool isOpen() override { return opened; }
        /* The callback is not kept, so it is never called, and a null one leaves the device not
           playing. */
        void start (juce::AudioIODeviceCallback* callback) override { playing = callback != nullptr; }
        void stop() override { playing = false; }
        bool isPlaying() override { return playing; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return 256; }
        double getCurrentSampleRate() override { return 48000.0; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return active; }
        juce::BigInteger getActiveInputChannels() const override { return {}; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

        const int numOutputs;
        juce::BigInteger active;
        bool opened = false, playing = false;
    };

    const int numOutputs;
};
