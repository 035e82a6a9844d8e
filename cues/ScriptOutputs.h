#pragma once

#include "common/MidiOutputSink.h"

#include <juce_core/juce_core.h>
#include <juce_osc/juce_osc.h>

/** What the script functions send through. Changed only under the script engine's luaLock, which
    every running script holds, so no function sees an output change during its call. */
struct ScriptOutputs
{
    juce::OSCSender oscSender;                    // sendOSC's destination, sendOSCDest's socket
    bool oscConnected = false;                    // oscSender has a socket and a destination
    MidiOutputSink* midiOutput = nullptr;         // not owned; null: MIDI functions send nothing
    juce::String artnetAddress;                   // sendArtnet's destination
    juce::DatagramSocket artnetSocket { true };   // unbound, broadcasting enabled
};
