#pragma once

#include "common/MidiOutputSink.h"
#include "cues/CueTriggerTable.h"
#include "cues/LuaState.h"
#include "cues/ScriptOutputs.h"

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

/** Runs the cues' Lua scripts. One sandboxed Lua state holds the compiled scripts; a cue fires when
    the timecode deck passes it, and its script runs on the trigger thread. Scripts run one at a time.

    Locks: `lock` guards the compile cache and the trigger data and is held only for bookkeeping, never
    while a script runs; `luaLock` guards the Lua state and the outputs and is held for a script's
    whole run. When both are needed luaLock comes first. */
class ScriptEngine
{
public:
    static constexpr int firstScriptId = 100;

    /** A script that runs longer than this is ended with a Lua error. */
    static constexpr std::chrono::milliseconds scriptTimeBudget { 3000 };

    /** Builds the state with the script functions, compiles extensions.lua (if any) and starts the
        trigger thread. Disabled, with no scripts. */
    ScriptEngine();

    /** Ends a script still running, waits for every thread and closes the state. */
    ~ScriptEngine();

    /** A compile pass: beginCompilePass, compileCueScript for every cue of the cue list, then
        endCompilePass, which makes the triggers of this pass replace all earlier ones. */
    void beginCompilePass();

    /** Compiles a cue's script (text only; an earlier compile of the same text is reused) and, when
        track is not empty and the script is not blank, adds a trigger at time for this pass.
        Returns the script id, 0 when the script does not compile. */
    int compileCueScript (const std::string& script, double time, const std::string& track);

    void endCompilePass();
    /** How many compile passes have ended: each is a whole recompile, which callers want rare. */
    int getCompilePassCount() const { return compilePassCount.load(); }

    /** Activates the triggers of the track with this title. Any thread, the receiver thread on a new
        track: takes only the trigger lock; the title's UTF-8 copy allocates. */
    void selectTrack (const juce::String& title);

    /** The trigger check, once per timecode frame change, with the timecode deck's Position (seconds)
        and Position2. It compares Position2 while cues follow the beat, else the seconds.
        Receiver thread; allocates nothing and never waits on a script. Takes the trigger lock briefly. */
    void updatePosition (double position, double position2);

    /** Compiles the text and runs it once on a thread of its own, enabled or not. A script that does
        not compile or fails is reported as "Lua error: %s\n". */
    void runScriptNow (const juce::String& script);

    void setEnabled (bool shouldBeEnabled);
    /** Whether cue positions are Position2 units (the cuesFollowBeat setting). */
    void setCuesFollowBeat (bool shouldFollowBeat);
    void setOscTarget (const juce::String& host, int port);
    void setArtnetAddress (const juce::String& address);
    /** The sink the MIDI script functions play on; null for none. Not owned: it must outlive the
        engine or be replaced first. */
    void setMidiOutput (MidiOutputSink* output);

    /** 32 lower-case hex digits of the MD5 of the text's bytes. */
    static std::string scriptCacheKey (const std::string& text);

private:
    struct OneShot
    {
        std::thread thread;
        std::atomic<bool> finished { false };
    };

    void loadExtensions();
    void triggerLoop();
    void runCompiledScript (int id);
    void joinFinishedOneShots();
    static void reportLuaError (const std::string& error);

    std::mutex lock;
    std::mutex luaLock;
    std::atomic<bool> enabled { false };
    std::atomic<bool> cuesFollowBeat { false };
    int nextScriptId = firstScriptId;
    LuaState lua;
    ScriptOutputs outputs;
    std::atomic<bool> running { true };
    std::thread triggerThread;
    std::unordered_map<int, int> compiledScripts;          // script id -> chunk of `lua`
    std::unordered_map<std::string, int> scriptIdsByMd5;   // the compile cache
    CueTriggerTable triggers;
    std::atomic<int> compilePassCount { 0 };
    std::atomic<bool> pending { false };                   // a trigger fired; its script has not started
    std::list<OneShot> oneShots;                           // runScriptNow's threads; message thread only

    JUCE_DECLARE_NON_COPYABLE (ScriptEngine)
};
