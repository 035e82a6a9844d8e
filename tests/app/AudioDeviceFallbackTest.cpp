// Opening an audio device when the saved one and its type's default will not open: the other types' defaults.
#include "app/AudioDeviceFallback.h"

#include "support/FakeAudioDeviceType.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

namespace
{
/** A device type whose one device is listed but never opens, as ALSA's "default" without a sound server. */
class UnopenableDeviceType : public juce::AudioIODeviceType
{
public:
    explicit UnopenableDeviceType (const char* name) : juce::AudioIODeviceType (name) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        // One output named "default" and no inputs, so the manager has an output device to try.
        return wantInputNames ? juce::StringArray() : juce::StringArray ("default");
    }
    // Index 0 makes that output the type's default; -1 means there is no default input.
    int getDefaultDeviceIndex (bool forInput) const override { return forInput ? -1 : 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    // Returning no device makes every attempt to open this type fail.
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return nullptr; }
};
} // namespace

TEST (AudioDeviceFallback, OpensTheFirstOtherTypesDefaultWhenTheFirstChoiceFails)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioDeviceManager manager;
    // Order matters: initialise tries the first type's default, which cannot open, leaving the
    // fake type to the fallback.
    manager.addAudioDeviceType (std::make_unique<UnopenableDeviceType> ("Unopenable"));
    manager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (2));

    manager.initialise (0, 2, nullptr, true);
    ASSERT_EQ (manager.getCurrentAudioDevice(), nullptr) << "the first type's default should fail here";

    EXPECT_TRUE (openAnyDefaultAudioDevice (manager));
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getTypeName(), FakeAudioDeviceType::typeName);
    // initialise asked for 2 output channels, so both should be active on the fallback device.
    EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), 2);
}

TEST (AudioDeviceFallback, WithNoDeviceThatOpensTheProgramRunsWithoutAudio)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<UnopenableDeviceType> ("Unopenable"));
    // Both types list a default that cannot open, so no fallback can succeed.
    manager.addAudioDeviceType (std::make_unique<UnopenableDeviceType> ("Also unopenable"));

    manager.initialise (0, 2, nullptr, true);
    // The failure is reported as false and leaves no device open.
    EXPECT_FALSE (openAnyDefaultAudioDevice (manager));
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
}

TEST (AudioDeviceFallback, AnOpenDeviceStays)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (2));
    // With the fake type first, initialise opens a device itself before the fallback runs.
    manager.addAudioDeviceType (std::make_unique<UnopenableDeviceType> ("Unopenable"));
    manager.initialise (0, 2, nullptr, true);
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);

    EXPECT_TRUE (openAnyDefaultAudioDevice (manager));
    // The same pointer shows the open device was kept rather than replaced.
    EXPECT_EQ (manager.getCurrentAudioDevice(), device);
}
