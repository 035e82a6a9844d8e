#include "app/AudioDeviceFallback.h"

bool openAnyDefaultAudioDevice (juce::AudioDeviceManager& manager)
{
    if (manager.getCurrentAudioDevice() != nullptr)
        return true;

    const auto failedType = manager.getCurrentAudioDeviceType();
    juce::StringArray types;
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() != failedType && !type->getDeviceNames (false).isEmpty())
            types.add (type->getTypeName());

    // With no device open, switching the type opens that type's default device at once.
    for (const auto& type : types)
    {
        manager.setCurrentAudioDeviceType (type, true);
        if (manager.getCurrentAudioDevice() != nullptr)
            return true;
    }
    return false;
}
