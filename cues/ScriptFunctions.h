#pragma once

#include "cues/LuaState.h"
#include "cues/ScriptOutputs.h"

/** The five functions a cue script can call: sendMidiNote, sendOSC, sendOSCDest, sendMidiCC and
    sendArtnet. They run on the thread that runs the script, with the engine's luaLock held.

    What they may wait for: the MIDI functions for the MIDI sink's own lock; sendOSC, sendOSCDest and
    sendArtnet for a host name's lookup, at most ScriptHostResolver::longestWait and never past the
    script's time budget (sendOSCDest then raises a Lua error naming the host and the reason; the
    other two, whose destination is a setting, send nothing, as for a failed write). A dotted IPv4
    address is never looked up. */
namespace ScriptFunctions
{
/** Sets the five as globals of the state, in that order; each sends through outputs, which must
    outlive every script the state runs. */
void registerAll (LuaState& lua, ScriptOutputs& outputs);

/** The 4-bit MIDI channel of a channel byte counted from 1: 0 and 1 give 0, 17 and above give 15. */
int midiChannelNibble (uint8_t channel) noexcept;
} // namespace ScriptFunctions
