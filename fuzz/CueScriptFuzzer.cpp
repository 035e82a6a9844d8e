// Any text as a cue script: it compiles or is refused, and when it runs, the script functions take
// whatever arguments it passes without fault, within the time budget, and send only well-formed
// MIDI. The state is set up as the script engine sets up its own, anew for every script.
#include "common/MidiOutputSink.h"
#include "cues/LuaState.h"
#include "cues/ScriptFunctions.h"
#include "cues/ScriptOutputs.h"
#include "support/FuzzSupport.h"

#include <dlfcn.h>
#include <netdb.h>

// The fuzzer has no name service: a host that is not a numeric address fails at once, instead of each
// try waiting out the resolver's timeouts.
extern "C" int getaddrinfo (const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    using Function = int (*) (const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Function> (dlsym (RTLD_NEXT, "getaddrinfo"));
    addrinfo numeric = hints != nullptr ? *hints : addrinfo {};
    numeric.ai_flags |= AI_NUMERICHOST;
    return real (node, service, &numeric, result);
}

namespace
{
struct CheckingMidiSink : MidiOutputSink
{
    void sendMessageNow (const juce::MidiMessage& message) override
    {
        const auto* bytes = message.getRawData();
        FUZZ_EXPECT (message.getRawDataSize() == 3 && (bytes[0] & 0x80) != 0);
        FUZZ_EXPECT ((bytes[1] & 0x80) == 0 && (bytes[2] & 0x80) == 0);
    }
};

ScriptOutputs* outputs = nullptr; // lives for the whole run
CheckingMidiSink midi;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    outputs = new ScriptOutputs();
    outputs->oscConnected = outputs->oscSender.connect ("127.0.0.1", 9);
    outputs->artnetAddress = "127.0.0.1";
    outputs->midiOutput = &midi;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    LuaState lua;
    lua.setTimeBudget (std::chrono::milliseconds (20));
    ScriptFunctions::registerAll (lua, *outputs);

    std::string error;
    const int chunk = lua.compile (std::string (reinterpret_cast<const char*> (data), size), "chunk", "t", error);
    if (chunk == LuaState::noChunk)
    {
        FUZZ_EXPECT (! error.empty());
        return 0;
    }

    lua.call (chunk, error);
    lua.release (chunk);
    return 0;
}
