#include "cues/ScriptEngine.h"

#include "common/FileRead.h"
#include "cues/ScriptFunctions.h"
#include "platform/DataFolder.h"

#include <cstdio>

namespace
{
constexpr auto triggerPollInterval = std::chrono::milliseconds (8);
constexpr const char* cueChunkName = "chunk";

bool isBlank (const std::string& text)
{
    return text.find_first_not_of (" \t\r\n") == std::string::npos;
}
} // namespace

ScriptEngine::ScriptEngine()
{
    lua.setTimeBudget (scriptTimeBudget);
    ScriptFunctions::registerAll (lua, outputs);
    loadExtensions();
    triggerThread = std::thread ([this] { triggerLoop(); });
}

ScriptEngine::~ScriptEngine()
{
    running = false;
    lua.stopAll(); // a script still running ends at its next hook, so no join waits on it
    triggerThread.join();

    for (auto& shot : oneShots)
        shot.thread.join();
    oneShots.clear();

    std::lock_guard<std::mutex> luaGuard (luaLock);
    std::lock_guard<std::mutex> guard (lock);
    for (const auto& entry : compiledScripts)
        lua.release (entry.second);
    compiledScripts.clear();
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
    std::lock_guard<std::mutex> guard (lock);
    triggers.beginRebuild();
}

int ScriptEngine::compileCueScript (const std::string& script, double time, const std::string& track)
{
    const auto key = scriptCacheKey (script);

    std::lock_guard<std::mutex> luaGuard (luaLock);
    int id = 0;
    {
        std::lock_guard<std::mutex> guard (lock);
        if (const auto found = scriptIdsByMd5.find (key); found != scriptIdsByMd5.end())
            id = found->second;
    }

    if (id == 0)
    {
        std::string error;
        const int chunk = lua.compile (script, cueChunkName, "t", error);
        if (chunk == LuaState::noChunk)
            return 0;

        std::lock_guard<std::mutex> guard (lock);
        id = nextScriptId++;
        compiledScripts[id] = chunk;
        scriptIdsByMd5[key] = id;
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
    std::lock_guard<std::mutex> guard (lock);
    triggers.finishRebuild();
    ++compilePassCount;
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

    std::lock_guard<std::mutex> guard (lock);
    if (triggers.check (cuesFollowBeat ? position2 : position).has_value())
        pending = true;
}

// Trigger thread.
void ScriptEngine::triggerLoop()
{
    juce::Thread::setCurrentThreadName ("Cue triggers");
    while (running)
    {
        int id = 0;
        {
            std::lock_guard<std::mutex> guard (lock);
            if (pending.exchange (false))
                id = triggers.getLastFired().scriptId;
        }

        if (id != 0)
            runCompiledScript (id);

        std::this_thread::sleep_until (std::chrono::steady_clock::now() + triggerPollInterval);
    }
}

// Trigger thread.
void ScriptEngine::runCompiledScript (int id)
{
    if (! enabled || ! running || id == 0)
        return;

    std::lock_guard<std::mutex> luaGuard (luaLock);
    int chunk = LuaState::noChunk;
    {
        std::lock_guard<std::mutex> guard (lock);
        const auto found = compiledScripts.find (id);
        if (found == compiledScripts.end())
            return;
        chunk = found->second;
    }

    std::string error;
    if (! lua.call (chunk, error))
        reportLuaError (error);
}

void ScriptEngine::runScriptNow (const juce::String& script)
{
    joinFinishedOneShots();

    int chunk = LuaState::noChunk;
    {
        std::lock_guard<std::mutex> luaGuard (luaLock);
        std::string error;
        chunk = lua.compile (script.toStdString(), cueChunkName, "t", error);
        if (chunk == LuaState::noChunk)
        {
            reportLuaError (error);
            return;
        }
    }

    auto& shot = oneShots.emplace_back();
    shot.thread = std::thread ([this, chunk, &shot] {
        // One-shot thread.
        juce::Thread::setCurrentThreadName ("Cue script");
        {
            std::lock_guard<std::mutex> luaGuard (luaLock);
            std::string error;
            if (running && ! lua.call (chunk, error))
                reportLuaError (error);
            lua.release (chunk);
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
    std::lock_guard<std::mutex> luaGuard (luaLock);
    outputs.oscConnected = outputs.oscSender.connect (host, port);
}

void ScriptEngine::setArtnetAddress (const juce::String& address)
{
    std::lock_guard<std::mutex> luaGuard (luaLock);
    outputs.artnetAddress = address;
}

void ScriptEngine::setMidiOutput (MidiOutputSink* output)
{
    std::lock_guard<std::mutex> luaGuard (luaLock);
    outputs.midiOutput = output;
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
