#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Message thread: when the manager has no device open (the saved one and its type's default would not
    open), opens the default device of each other device type that offers one, in the manager's order,
    until one opens. True when a device is open afterwards. */
bool openAnyDefaultAudioDevice (juce::AudioDeviceManager& manager);
