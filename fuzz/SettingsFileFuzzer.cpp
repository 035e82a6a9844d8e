// Any bytes as settings.json: loading never faults, and once saved the settings load back and save
// again to the same file (the secret, sealed anew on every save, compared in clear).
#include "app/Settings.h"
#include "support/FuzzSupport.h"

namespace
{
juce::File scratch (const char* name)
{
    return fuzzsupport::getHome().getChildFile ("scratch").getChildFile (name);
}

Settings::SavedDevices devicesOf (const Settings& s)
{
    return { s.audioDevice, s.midiDevice };
}

juce::String withoutSecret (const Settings& s)
{
    auto json = s.toJson (devicesOf (s));
    json.getDynamicObject()->removeProperty ("secret");
    return juce::JSON::toString (json);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Settings first;
    first.setDefaults();
    if (! first.load (fuzzsupport::writeScratchFile ("settings.json", data, size)))
        return 0;

    FUZZ_EXPECT (first.save (scratch ("first.json"), devicesOf (first)));
    Settings second;
    FUZZ_EXPECT (second.load (scratch ("first.json")));
    FUZZ_EXPECT (second.save (scratch ("second.json"), devicesOf (second)));
    Settings third;
    FUZZ_EXPECT (third.load (scratch ("second.json")));

    FUZZ_EXPECT (withoutSecret (second) == withoutSecret (third));
    FUZZ_EXPECT (first.secret == second.secret && second.secret == third.secret);
    return 0;
}
