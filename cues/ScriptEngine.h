#pragma once

#include "common/MidiOutputSink.h"
#include "cues/CueTriggerTable.h"
#include "cues/LuaState.h"
#include "cues/ScriptOutputs.h"

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

/** Runs the cues' Lua scripts. One sandboxed Lua state holds the compiled scripts and the globals
    they share; a cue fires when the timecode deck passes it, and its script runs on the trigger
    thread. Scripts run one at a time; the cues passed while one runs wait in a queue, in order, and
    run after it.

    Who waits for what:
    - No call but the destructor ever waits for a running script. A compile is checked at once in a
      state of its own and compiled into the running state by the trigger thread between scripts.
    - updatePosition and selectTrack take only the short trigger lock.
    - setOscTarget and setArtnetAddress wait at most for one datagram being written, setMidiOutput
      for one MIDI message being sent (so that the old output is unused once it returns).
    - The destructor ends a running script at its next instruction check; a script function it is in
      returns within the host name bound of ScriptFunctions.

    Locks: `lock` guards the compile cache, the trigger data and the queue of fired cues and is held
    only for bookkeeping; `luaLock` guards the running state and is held for a script's whole run;
    `checkLock` guards the checking state. When luaLock and another are needed, luaLock comes first. */
class ScriptEngine
{
public:
    static constexpr int firstScriptId = 100;

    /** A script that runs longer than this is ended with a Lua error. */
    static constexpr std::chrono::milliseconds scriptTimeBudget { 3000 };

    /** Cues passed while scripts run that can wait for their turn; beyond this they are dropped,
        with one line. */
    static constexpr size_t maxWaitingCues = 64;

    /** Builds the state with the script functions, compiles extensions.lua (if any) and starts the
        trigger thread. Disabled, with no scripts. Host names are looked up with lookup. */
    ScriptEngine();
    explicit ScriptEngine (ScriptHostResolver::Lookup lookup);

    /** Ends a script still running, waits for every thread and closes the state. */
    ~ScriptEngine();

    /** A compile pass: beginCompilePass, compileCueScript for every cue of the cue list, then
        endCompilePass, which makes the triggers of this pass replace all earlier ones. */
    void beginCompilePass();

    /** Compiles a cue's script (text only; an earlier compile of the same text is reused) and, when
        track is not empty and the script is not blank, adds a trigger at time for this pass.
        Returns the script id, 0 when the script does not compile; that is reported in one line
        naming the cue's label and track, once for as long as the cue keeps that text. */
    int compileCueScript (const std::string& script, double time, const std::string& track,
                          const std::string& label = {});

    void endCompilePass();
    /** How many compile passes have ended: each is a whole recompile, which callers want rare. */
    int getCompilePassCount() const { return compilePassCount.load(); }

    /** Activates the triggers of the track with this title. Any thread, the receiver thread on a new
        track: takes only the trigger lock; the title's UTF-8 copy allocates. */
    void selectTrack (const juce::String& title);

    /** The trigger check, once per timecode frame change, with the timecode deck's Position (seconds)
        and Position2. It compares Position2 while cues follow the beat, else the seconds. A cue it
        passes wakes the trigger thread, which otherwise sleeps.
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

    /** How long one script may run and how much memory the scripts may hold, from the next script
        on (scriptTimeBudget and LuaState's cap by default). */
    void setScriptLimits (std::chrono::milliseconds timeBudget, size_t memoryCap);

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
    void compileWaitingScripts();
    int compiledChunk (int id);
    void applyLimits();
    void joinFinishedOneShots();
    void reportCompileFailure (const std::string& label, const std::string& track,
                               const std::string& scriptKey, const std::string& error);
    static void reportLuaError (const std::string& error);

    std::mutex lock;
    std::mutex luaLock;
    std::mutex checkLock;
    std::condition_variable triggerWork; // with lock: a cue fired, a script waits to be compiled, or the end
    std::atomic<bool> enabled { false };
    std::atomic<bool> cuesFollowBeat { false };
    int nextScriptId = firstScriptId;
    LuaState lua;     // runs the scripts; luaLock
    LuaState checker; // compiles to check, never runs; checkLock
    ScriptOutputs outputs;
    std::atomic<bool> running { true };
    std::atomic<long long> timeBudgetMs { scriptTimeBudget.count() };
    std::atomic<size_t> memoryCap;
    std::thread triggerThread;
    std::unordered_map<int, int> compiledScripts;           // script id -> chunk of `lua`; luaLock
    std::unordered_map<int, std::string> uncompiledScripts; // checked, not yet in `lua`; lock
    std::unordered_map<std::string, int> scriptIdsByMd5;    // the compile cache; lock
    CueTriggerTable triggers;
    std::atomic<int> compilePassCount { 0 };
    std::array<int, maxWaitingCues> firedScripts {};        // a ring of the fired cues' script ids; lock
    size_t firstFired = 0, firedCount = 0;
    int droppedCues = 0;                                    // since the last line about them; lock
    // Compile failures (label, track and text) reported in the last pass and in this one; checkLock.
    std::unordered_set<std::string> reportedFailures, failuresThisPass;
    std::list<OneShot> oneShots;                            // runScriptNow's threads; message thread only

    JUCE_DECLARE_NON_COPYABLE (ScriptEngine)
};
