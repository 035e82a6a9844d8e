#pragma once

#include "common/MidiOutputSink.h"
#include "cues/ScriptHostResolver.h"
#include "platform/HostLookup.h"

#include <juce_core/juce_core.h>
#include <juce_osc/juce_osc.h>

#include <mutex>

/** What the script functions send through. Each lock is held only for one send or one change, never
    for a script's run or a host name's lookup, so a setter waits at most for one send and never for
    a running script; and no send sees an output change in the middle. */
struct ScriptOutputs
{
    explicit ScriptOutputs (ScriptHostResolver::Lookup lookup = platform::lookUpIPv4Address)
        : resolver (std::move (lookup))
    {
    }

    std::mutex midiLock;                          // guards midiOutput, held for each MIDI send
    MidiOutputSink* midiOutput = nullptr;         // not owned; null: MIDI functions send nothing

    std::mutex networkLock;                       // guards what follows down to the resolver
    juce::OSCSender oscSender;                    // the socket of sendOSC and sendOSCDest
    bool oscConnected = false;                    // oscSender has a socket
    juce::String oscHost;                         // sendOSC's destination
    int oscPort = 0;
    juce::String artnetAddress;                   // sendArtnet's destination
    juce::DatagramSocket artnetSocket { true };   // unbound, broadcasting enabled

    ScriptHostResolver resolver;                  // thread-safe on its own
};
