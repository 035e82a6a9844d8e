#include "cues/ScriptEngine.h"

#include "common/FileRead.h"
#include "cues/ScriptFunctions.h"
#include "platform/DataFolder.h"

#include <cstdio>
#include <utility>

namespace
{
constexpr const char* cueChunkName = "chunk";

bool isBlank (const std::string& text)
{
    return text.find_first_not_of (" \t\r\n") == std::string::npos;
}

/** The text with its line breaks made spaces, so a report stays one line. */
std::string oneLine (std::string text)
{
    for (auto& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}
} // namespace

ScriptEngine::ScriptEngine() : ScriptEngine (platform::lookUpIPv4Address) {}

ScriptEngine::ScriptEngine (ScriptHostResolver::Lookup lookup) : outputs (std::move (lookup))
{
    lua.setTimeBudget (scriptTimeBudget);
    memoryCap = lua.getMemoryCap();
    ScriptFunctions::registerAll (lua, outputs);
    loadExtensions();
    triggerThread = std::thread ([this] { triggerLoop(); });
}

ScriptEngine::~ScriptEngine()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        running = false;
    }
    triggerWork.notify_all();
    lua.stopAll(); // a script still running ends at its next hook, so no join waits on it
    outputs.resolver.stopWaiting();
    triggerThread.join();

    for (auto& shot : oneShots)
        shot.thread.join();
    oneShots.clear();

    std::lock_guard<std::mutex> luaGuard (luaLock);
    std::lock_guard<std::mutex> guard (lock);
    for (const auto& entry : compiledScripts)
        lua.release (entry.second);
    compiledScripts.clear();
    uncompiledScripts.clear();
    scriptIdsByMd5.clear();
    // The outputs go next and the state last, in reverse declaration order.
}

void ScriptEngine::loadExtensions()
{
    const auto file = platform::getDataFolder().getChildFile ("extensions.lua");
    if (! file.existsAsFile())
        return;

    // Refused before it is read when larger than the cap.
    const auto read = FileRead::read (file);
    std::string error = "the file " + read.describeProblem().toStdString();
    int chunk = LuaState::noChunk;
    // Text only: LuaJIT does not check precompiled chunks, and a malformed one reads past its buffer
    // while it loads.
    if (read.isWhole())
        chunk = lua.compile (std::string (static_cast<const char*> (read.bytes.getData()), read.bytes.getSize()),
                             "@extensions.lua", "t", error);

    if (chunk == LuaState::noChunk)
    {
        std::printf ("Extension file not valid: %s\n", error.c_str());
        std::fflush (stdout);
        return;
    }

    // Compiled to check it, never run: nothing it would define reaches the cue scripts.
    lua.release (chunk);
}

void ScriptEngine::beginCompilePass()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        triggers.beginRebuild();
    }
    std::lock_guard<std::mutex> checkGuard (checkLock);
    failuresThisPass.clear();
}

int ScriptEngine::compileCueScript (const std::string& script, double time, const std::string& track,
                                    const std::string& label)
{
    const auto key = scriptCacheKey (script);

    int id = 0;
    {
        std::lock_guard<std::mutex> guard (lock);
        if (const auto found = scriptIdsByMd5.find (key); found != scriptIdsByMd5.end())
            id = found->second;
    }

    if (id == 0)
    {
        // Checked in a state no script runs in, so a running script never holds this up; the trigger
        // thread compiles it into the running state between scripts.
        std::string error;
        {
            std::lock_guard<std::mutex> checkGuard (checkLock);
            const int chunk = checker.compile (script, cueChunkName, "t", error);
            if (chunk == LuaState::noChunk)
            {
                reportCompileFailure (label, track, key, error);
                return 0;
            }
            checker.release (chunk);
        }

        {
            std::lock_guard<std::mutex> guard (lock);
            if (const auto found = scriptIdsByMd5.find (key); found != scriptIdsByMd5.end())
            {
                id = found->second;
            }
            else
            {
                id = nextScriptId++;
                scriptIdsByMd5[key] = id;
                uncompiledScripts[id] = script;
            }
        }
        triggerWork.notify_one();
    }

    if (! track.empty() && ! isBlank (script))
    {
        std::lock_guard<std::mutex> guard (lock);
        triggers.add (track, { time, id });
    }
    return id;
}

void ScriptEngine::endCompilePass()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        triggers.finishRebuild();
        ++compilePassCount;
    }
    std::lock_guard<std::mutex> checkGuard (checkLock);
    reportedFailures = std::move (failuresThisPass);
    failuresThisPass.clear();
}

// With checkLock held.
void ScriptEngine::reportCompileFailure (const std::string& label, const std::string& track,
                                         const std::string& scriptKey, const std::string& error)
{
    // Every compile pass sees the same cues again: a cue is reported when its failing text is new.
    auto failure = label + '\n' + track + '\n' + scriptKey;
    const bool reported = reportedFailures.count (failure) != 0 || failuresThisPass.count (failure) != 0;
    failuresThisPass.insert (std::move (failure));
    if (reported)
        return;

    std::printf ("Cue \"%s\" on track \"%s\" not compiled: %s\n", oneLine (label).c_str(), oneLine (track).c_str(),
                 oneLine (error).c_str());
    std::fflush (stdout);
}

void ScriptEngine::selectTrack (const juce::String& title)
{
    const auto utf8 = title.toStdString();
    std::lock_guard<std::mutex> guard (lock);
    triggers.selectTrack (utf8);
}

// Receiver thread.
void ScriptEngine::updatePosition (double position, double position2)
{
    if (! enabled)
        return;

    {
        std::lock_guard<std::mutex> guard (lock);
        const auto fired = triggers.check (cuesFollowBeat ? position2 : position);
        if (! fired.has_value())
            return;

        if (firedCount == firedScripts.size())
        {
            ++droppedCues; // reported by the trigger thread, off this one
            return;
        }
        firedScripts[(firstFired + firedCount++) % firedScripts.size()] = fired->scriptId;
    }
    triggerWork.notify_one();
}

// Trigger thread: sleeps until a cue fires or a new script waits to be compiled.
void ScriptEngine::triggerLoop()
{
    juce::Thread::setCurrentThreadName ("Cue triggers");
    for (;;)
    {
        int id = 0, dropped = 0;
        {
            std::unique_lock<std::mutex> guard (lock);
            triggerWork.wait (guard, [this] { return ! running || firedCount > 0 || ! uncompiledScripts.empty(); });
            if (! running)
                return;
            if (firedCount > 0)
            {
                id = firedScripts[firstFired];
                firstFired = (firstFired + 1) % firedScripts.size();
                --firedCount;
                dropped = std::exchange (droppedCues, 0);
            }
        }

        if (dropped > 0)
        {
            std::printf ("Cues dropped: %d passed while %d others waited for a running script\n", dropped,
                         (int) maxWaitingCues);
            std::fflush (stdout);
        }

        if (id != 0)
            runCompiledScript (id);
        else
            compileWaitingScripts();
    }
}

// Trigger thread.
void ScriptEngine::runCompiledScript (int id)
{
    if (! enabled || ! running)
        return;

    std::lock_guard<std::mutex> luaGuard (luaLock);
    const int chunk = compiledChunk (id);
    if (chunk == LuaState::noChunk)
        return;

    applyLimits();
    std::string error;
    if (! lua.call (chunk, error))
        reportLuaError (error);
}

// Trigger thread, while no cue waits: compiles the checked texts into the running state, so that a
// cue that fires later starts at once.
void ScriptEngine::compileWaitingScripts()
{
    std::lock_guard<std::mutex> luaGuard (luaLock);
    for (;;)
    {
        int id = 0;
        {
            std::lock_guard<std::mutex> guard (lock);
            if (uncompiledScripts.empty() || firedCount > 0 || ! running)
                return;
            id = uncompiledScripts.begin()->first;
        }
        compiledChunk (id);
    }
}

// With luaLock held: the chunk of a script id, compiled now when it has not been yet.
int ScriptEngine::compiledChunk (int id)
{
    if (const auto found = compiledScripts.find (id); found != compiledScripts.end())
        return found->second;

    std::string text;
    {
        std::lock_guard<std::mutex> guard (lock);
        const auto waiting = uncompiledScripts.find (id);
        if (waiting == uncompiledScripts.end())
            return LuaState::noChunk;
        text = std::move (waiting->second);
        uncompiledScripts.erase (waiting);
    }

    // The check passed, so only a lack of memory can fail this.
    std::string error;
    const int chunk = lua.compile (text, cueChunkName, "t", error);
    if (chunk == LuaState::noChunk)
    {
        reportLuaError (error);
        return chunk;
    }
    compiledScripts[id] = chunk;
    return chunk;
}

// With luaLock held.
void ScriptEngine::applyLimits()
{
    lua.setTimeBudget (std::chrono::milliseconds (timeBudgetMs.load()));
    lua.setMemoryCap (memoryCap.load());
}

void ScriptEngine::runScriptNow (const juce::String& script)
{
    joinFinishedOneShots();

    auto text = script.toStdString();
    {
        std::lock_guard<std::mutex> checkGuard (checkLock);
        std::string error;
        const int chunk = checker.compile (text, cueChunkName, "t", error);
        if (chunk == LuaState::noChunk)
        {
            reportLuaError (error);
            return;
        }
        checker.release (chunk);
    }

    auto& shot = oneShots.emplace_back();
    shot.thread = std::thread ([this, text = std::move (text), &shot] {
        // One-shot thread: waits its turn for the running state, not the message thread.
        juce::Thread::setCurrentThreadName ("Cue script");
        {
            std::lock_guard<std::mutex> luaGuard (luaLock);
            std::string error;
            const int chunk = running ? lua.compile (text, cueChunkName, "t", error) : LuaState::noChunk;
            if (chunk != LuaState::noChunk)
            {
                applyLimits();
                if (! lua.call (chunk, error))
                    reportLuaError (error);
                lua.release (chunk);
            }
            else if (running)
            {
                reportLuaError (error);
            }
        }
        shot.finished = true;
    });
}

void ScriptEngine::joinFinishedOneShots()
{
    oneShots.remove_if ([] (OneShot& shot) {
        if (! shot.finished)
            return false;
        shot.thread.join();
        return true;
    });
}

void ScriptEngine::setEnabled (bool shouldBeEnabled)
{
    enabled = shouldBeEnabled;
}

void ScriptEngine::setCuesFollowBeat (bool shouldFollowBeat)
{
    cuesFollowBeat = shouldFollowBeat;
}

void ScriptEngine::setOscTarget (const juce::String& host, int port)
{
    {
        std::lock_guard<std::mutex> guard (outputs.networkLock);
        outputs.oscConnected = outputs.oscSender.connect (host, port);
        outputs.oscHost = host;
        outputs.oscPort = port;
    }
    outputs.resolver.prefetch (host.toStdString());
}

void ScriptEngine::setArtnetAddress (const juce::String& address)
{
    {
        std::lock_guard<std::mutex> guard (outputs.networkLock);
        outputs.artnetAddress = address;
    }
    outputs.resolver.prefetch (address.toStdString());
}

void ScriptEngine::setMidiOutput (MidiOutputSink* output)
{
    std::lock_guard<std::mutex> guard (outputs.midiLock);
    outputs.midiOutput = output;
}

void ScriptEngine::setScriptLimits (std::chrono::milliseconds timeBudget, size_t newMemoryCap)
{
    timeBudgetMs = timeBudget.count();
    memoryCap = newMemoryCap;
}

std::string ScriptEngine::scriptCacheKey (const std::string& text)
{
    return juce::MD5 (text.data(), text.size()).toHexString().toStdString();
}

void ScriptEngine::reportLuaError (const std::string& error)
{
    std::printf ("Lua error: %s\n", error.c_str());
    std::fflush (stdout);
}
