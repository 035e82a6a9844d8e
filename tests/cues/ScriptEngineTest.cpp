/*
 * Tests ScriptEngine, which compiles cue scripts in passes into numbered ids, arms the cues of the
 * selected track, and runs a cue's script off the caller's thread once the deck position passes
 * its time, sending MIDI to a sink. The tests follow one order: setMidiOutput, beginCompilePass,
 * compileCueScript per cue, endCompilePass, selectTrack, setEnabled, then updatePosition calls.
 * Sent messages are gathered by polling a RecordingMidiSink. GateMidiSink holds a script inside
 * its first send, so tests can pass cues while a script runs and check queuing, dropping, and that
 * edits do not block. Other tests cover the functions a script can see, error reports, time and
 * memory limits, ending runaway scripts, the trigger thread's sleep and the extensions file.
 */
#include "cues/ScriptEngine.h"

#include "common/FileRead.h"
#include "platform/DataFolder.h"
#include "support/LuaBytecode.h"
#include "support/RecordingMidiSink.h"
#include "support/StdoutCapture.h"
#include "support/ThreadSleeps.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <memory>

namespace
{
using Bytes = std::vector<std::vector<uint8_t>>;

/** Adds what the sink received to received until it holds at least count messages (or time is up). */
void collect (RecordingMidiSink& sink, Bytes& received, size_t count)
{
    // takeMessages empties the sink on each poll, so each message is appended exactly once.
    // received may end up with more than count, or fewer if waitUntil gives up.
    testsupport::waitUntil ([&] {
        auto more = sink.takeMessages();
        received.insert (received.end(), more.begin(), more.end());
        return received.size() >= count;
    });
}

struct CueSource
{
    // Script text, the cue's time in cue-list units, and the track the cue belongs to.
    std::string script;
    double time;
    std::string track;
};

/** The cues compiled in one pass, their track selected and the engine on, playing on sink. */
void armCues (ScriptEngine& engine, MidiOutputSink& sink, const std::vector<CueSource>& cues)
{
    engine.setMidiOutput (&sink);
    engine.beginCompilePass();
    for (const auto& cue : cues)
        engine.compileCueScript (cue.script, cue.time, cue.track);
    engine.endCompilePass();
    // Only cues filed under "Track" are armed.
    engine.selectTrack ("Track");
    engine.setEnabled (true);
}

class ScriptEngineTest : public testing::Test
{
protected:
    // Built with the sink already attached, so every test's scripts send to it.
    ScriptEngineTest() { engine->setMidiOutput (&sink); }

    void compilePass (const std::vector<CueSource>& cues)
    {
        engine->beginCompilePass();
        for (const auto& cue : cues)
            engine->compileCueScript (cue.script, cue.time, cue.track);
        engine->endCompilePass();
    }

    void play (std::initializer_list<double> positions)
    {
        // The second argument is the beat position (see TriggerUnitsFollowTheCueMode). Held at 0
        // here, so cues fire by the first argument, which is what the engine follows unless told
        // to follow the beat.
        for (double position : positions)
            engine->updatePosition (position, 0);
    }

    /** Everything sent once at least count messages have arrived. */
    Bytes waitForMessages (size_t count)
    {
        // received builds up across calls, so a later wait returns earlier messages too, and its
        // count must include them.
        collect (sink, received, count);
        return received;
    }

    // Members are destroyed in reverse order, so the engine, declared after the sink, goes first.
    RecordingMidiSink sink; // outlives the engine
    std::unique_ptr<ScriptEngine> engine = std::make_unique<ScriptEngine>();
    Bytes received;
};

// Control change on MIDI channel 1 (status 0xb0), which is what sendMidiCC(1, controller, value)
// should produce.
const std::vector<uint8_t> cc (int controller, int value)
{
    return { 0xb0, (uint8_t) controller, (uint8_t) value };
}

/** A MIDI sink whose sends wait while it is closed: a script stays in its first send until the test
    opens it, as long as a script that runs long. */
class GateMidiSink : public RecordingMidiSink
{
public:
    // Counts itself as waiting and wakes waitForHeldSend, then blocks until the gate opens. The
    // real send happens only after the lock is released, so a slow recorder cannot hold up other
    // senders.
    void sendMessageNow (const juce::MidiMessage& message) override
    {
        {
            std::unique_lock<std::mutex> guard (gateLock);
            ++waiting;
            changed.notify_all();
            changed.wait (guard, [this] { return open; });
            --waiting;
        }
        RecordingMidiSink::sendMessageNow (message);
    }

    // True once some send is held at the gate, false if none arrives within 10 seconds.
    bool waitForHeldSend()
    {
        std::unique_lock<std::mutex> guard (gateLock);
        return changed.wait_for (guard, std::chrono::seconds (10), [this] { return waiting > 0; });
    }

    // The gate is never closed again, so every later send goes straight through.
    void openGate()
    {
        std::lock_guard<std::mutex> guard (gateLock);
        open = true;
        changed.notify_all();
    }

private:
    std::mutex gateLock;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
};

/** Positions from first to last at this many deck states a second of play. */
std::vector<double> positionsAt (int statesPerSecond, double first, double last)
{
    std::vector<double> positions;
    // Each position is computed from first rather than summed, so rounding does not build up. The
    // 1e-9 tolerance keeps last in the list: positionsAt (10, 0.9, 1.0) gives 0.9 and 1.0.
    for (int step = 0; first + step / (double) statesPerSecond <= last + 1e-9; ++step)
        positions.push_back (first + step / (double) statesPerSecond);
    return positions;
}

size_t countOf (const std::string& text, const std::string& part)
{
    size_t count = 0;
    // The search resumes one character past each match, so overlapping matches are counted too.
    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
        ++count;
    return count;
}

} // namespace

TEST_F (ScriptEngineTest, ScriptIdsAndTheCompileCache)
{
    struct Case
    {
        std::string script;
        int id;
    };
    // Ids start at 100, and the same text gets its cached id back. A syntax error, a precompiled
    // chunk and source starting with byte 27 each get 0 and use up no id, so the next new script
    // gets 102.
    const Case cases[] = {
        { "sendMidiCC(1, 1, 1)", 100 },
        { "sendMidiCC(1, 1, 2)", 101 },
        { "sendMidiCC(1, 1, 1)", 100 },
        { "sendMidiCC(1, 1, ", 0 },                                        // syntax error
        { testsupport::compileToBytecode ("sendMidiCC(1, 1, 3)"), 0 },     // precompiled: refused
        { std::string ("\x1b") + "sendMidiCC(1, 1, 4)", 0 },               // first byte 27
        { "sendMidiCC(1, 1, 5)", 102 },                                    // failures use up no id
    };

    engine->beginCompilePass();
    for (const auto& c : cases)
        EXPECT_EQ (engine->compileCueScript (c.script, 10, "Track"), c.id) << c.script;
    engine->endCompilePass();

    // Pins the cache key to a fixed 32-character lowercase hex digest of the text, so any change
    // in how keys are made shows up here.
    EXPECT_EQ (ScriptEngine::scriptCacheKey ("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F (ScriptEngineTest, ScriptsSeeOnlyTheFiveFunctions)
{
    const char* absent[] = { "print", "os", "io", "require", "load", "loadstring", "dofile", "string", "jit", "ffi",
                             "math", "pcall", "_G", "debug", "package", "collectgarbage", "setmetatable" };
    const char* present[] = { "sendMidiNote", "sendOSC", "sendOSCDest", "sendMidiCC", "sendArtnet" };

    std::string script;
    int controller = 0;
    for (const char* name : absent)
        script += "sendMidiCC(1, " + std::to_string (controller++) + ", " + name + " == nil and 1 or 0)\n";
    for (const char* name : present)
        script += "sendMidiCC(1, " + std::to_string (controller++) + ", type == nil and " + name + " ~= nil and 1 or 0)\n";
    // Runs the script at once, with no cue needed.
    engine->runScriptNow (script);

    const auto messages = waitForMessages ((size_t) controller);
    ASSERT_EQ (messages.size(), (size_t) controller);
    for (int i = 0; i < controller; ++i)
        EXPECT_EQ (messages[(size_t) i], cc (i, 1)) << (i < (int) std::size (absent) ? absent[i] : present[i - std::size (absent)]);
}

TEST_F (ScriptEngineTest, FiredCueRunsItsScriptAndReportsItsErrors)
{
    testsupport::StdoutCapture output;
    // print is hidden from scripts, so the cue at 20 fails with a call of a nil global.
    compilePass ({ { "sendMidiCC(1, 10, 1)", 10, "Track" }, { "print('x')", 20, "Track" } });
    engine->selectTrack ("Track");
    engine->setEnabled (true);

    // 9.96 → 10.0 passes the cue at 10; the step to 10.04 must not fire it again.
    play ({ 9.96, 10.0, 10.04 });
    EXPECT_EQ (waitForMessages (1), Bytes { cc (10, 1) });

    play ({ 19.96, 20.0 });
    // The report goes to standard output with its traceback; waitFor allows for the script running
    // on another thread.
    EXPECT_TRUE (output.waitFor ("Lua error: [string \"chunk\"]:1: attempt to call global 'print' (a nil value)\nstack traceback:"))
        << output.getText();
}

TEST_F (ScriptEngineTest, DisabledEngineChangesNothing)
{
    compilePass ({ { "sendMidiCC(1, 10, 1)", 10, "Track" } });
    engine->selectTrack ("Track");

    play ({ 9.96, 10.0, 10.04 }); // disabled: would have fired and moved the last position past the cue
    engine->setEnabled (true);
    play ({ 10.08 }); // the last position is still 0, so the passed cue fires now
    EXPECT_EQ (waitForMessages (1), Bytes { cc (10, 1) });
}

// One "GO" script on two cues: each cue fires.
TEST_F (ScriptEngineTest, CuesSharingAScriptEachFire)
{
    // The two cues share one compiled script yet each fires on its own passing.
    compilePass ({ { "sendMidiCC(1, 7, 1)", 10, "Track" }, { "sendMidiCC(1, 7, 1)", 20, "Track" } });
    engine->selectTrack ("Track");
    engine->setEnabled (true);

    play ({ 9.96, 10.0 });
    ASSERT_EQ (waitForMessages (1).size(), 1u);
    play ({ 19.96, 20.0 });
    EXPECT_EQ (waitForMessages (2), (Bytes { cc (7, 1), cc (7, 1) }));
}

// At most one cue fires per step: a cue without a script must not take the place of one with.
TEST_F (ScriptEngineTest, CuesWithoutAScriptFireNothing)
{
    // One step from 9.99 to 10.03 passes all three cues. Only the third has code, and it must be
    // the one that runs.
    compilePass ({ { "", 10, "Track" }, { " \n", 10.01, "Track" }, { "sendMidiCC(1, 10, 2)", 10.02, "Track" } });
    engine->selectTrack ("Track");
    engine->setEnabled (true);

    play ({ 9.99, 10.03 });
    EXPECT_EQ (waitForMessages (1), Bytes { cc (10, 2) });
}

// A later compile pass moves the triggers of the track already selected, with no new selectTrack.
TEST_F (ScriptEngineTest, CompilePassRefreshesTheSelectedTrack)
{
    compilePass ({ { "sendMidiCC(1, 10, 1)", 10, "Track" } });
    engine->selectTrack ("Track");
    engine->setEnabled (true);

    // The second pass replaces the first, so the cue at 10 no longer fires and the first message
    // comes from the cue at 20.
    compilePass ({ { "sendMidiCC(1, 20, 1)", 20, "Track" } });
    play ({ 9.96, 10.0, 10.04, 19.96, 20.0 });
    const auto messages = waitForMessages (1);
    ASSERT_FALSE (messages.empty());
    EXPECT_EQ (messages.front(), cc (20, 1));
}

TEST_F (ScriptEngineTest, TriggerUnitsFollowTheCueMode)
{
    struct Case
    {
        bool followBeat;
        // The two values go to updatePosition in order: seconds first, beat position second.
        double seconds[2], position2[2];
    };
    // The cue sits at 8; only the position in the cue list's units crosses it.
    const Case cases[] = {
        { true, { 100.0, 100.04 }, { 7.9, 8.0 } },
        { false, { 7.9, 8.0 }, { 100.0, 100.04 } },
    };

    for (const auto& c : cases)
    {
        RecordingMidiSink caseSink;
        ScriptEngine caseEngine;
        caseEngine.setMidiOutput (&caseSink);
        caseEngine.beginCompilePass();
        caseEngine.compileCueScript ("sendMidiCC(1, 8, 1)", 8, "Track");
        caseEngine.endCompilePass();
        caseEngine.selectTrack ("Track");
        caseEngine.setCuesFollowBeat (c.followBeat);
        caseEngine.setEnabled (true);

        caseEngine.updatePosition (c.seconds[0], c.position2[0]);
        caseEngine.updatePosition (c.seconds[1], c.position2[1]);
        Bytes messages;
        // Keeps the batch from the poll that found messages, since each poll empties the sink.
        testsupport::waitUntil ([&] { return ! (messages = caseSink.takeMessages()).empty(); });
        EXPECT_EQ (messages, Bytes { cc (8, 1) }) << "follow beat " << c.followBeat;
    }
}

TEST_F (ScriptEngineTest, RunawayScriptsDoNotHoldUpTheDestructor)
{
    // Sends once to show it has started, then loops until something ends it.
    const std::string runaway = "sendMidiCC(1, 1, 1) while true do end";
    for (const bool triggered : { true, false })
    {
        RecordingMidiSink caseSink;
        testsupport::StdoutCapture output;
        auto caseEngine = std::make_unique<ScriptEngine>();
        caseEngine->setMidiOutput (&caseSink);
        if (triggered)
        {
            caseEngine->beginCompilePass();
            caseEngine->compileCueScript (runaway, 10, "Track");
            caseEngine->endCompilePass();
            caseEngine->selectTrack ("Track");
            caseEngine->setEnabled (true);
            // From the initial position of 0, one update to 10 passes the cue at 10.
            caseEngine->updatePosition (10, 0);
        }
        else
        {
            caseEngine->runScriptNow (runaway);
        }
        // Waits for the send, so the reset below happens while the loop is running.
        ASSERT_TRUE (testsupport::waitUntil ([&] { return ! caseSink.takeMessages().empty(); })) << triggered;

        caseEngine.reset(); // the running script is ended, not left to its time budget, and its thread joined
        // Whether started by a cue or run at once, the script ends with the shutdown message and a
        // one-frame traceback.
        EXPECT_EQ (output.getText(), "Lua error: [string \"chunk\"]:1: script stopped: the script engine is shutting down\n"
                                     "stack traceback:\n\t[string \"chunk\"]:1: in main chunk\n")
            << triggered;
    }
}

TEST_F (ScriptEngineTest, ScriptPastTheTimeBudgetIsEndedAndTheNextCueFires)
{
    testsupport::StdoutCapture output;
    // A 200 ms budget and a 64 MiB cap; the cap is far from anything this loop uses.
    engine->setScriptLimits (std::chrono::milliseconds (200), size_t { 64 } << 20);
    compilePass ({ { "while true do end", 10, "Track" }, { "sendMidiCC(1, 20, 1)", 20, "Track" } });
    engine->selectTrack ("Track");
    engine->setEnabled (true);

    play ({ 9.96, 10.0 });
    EXPECT_TRUE (
        output.waitFor ("Lua error: [string \"chunk\"]:1: script stopped: it ran longer than 200 ms\nstack traceback:"))
        << output.getText();

    play ({ 19.96, 20.0 });
    // After the stopped script, the next cue still fires.
    EXPECT_EQ (waitForMessages (1), Bytes { cc (20, 1) });
}

TEST_F (ScriptEngineTest, ScriptPastTheMemoryCapIsEndedAndTheNextCueFires)
{
    testsupport::StdoutCapture output;
    // A budget no test run outlasts, so only the cap can end the script, however busy the machine.
    engine->setScriptLimits (std::chrono::minutes (30), size_t { 16 } << 20);
    compilePass ({ { "local s = 'x' for i = 1, 12 do s = s .. s end t = {} local i = 0\n"
                     // Small strings stay within the allocator's headroom past the cap, so the hook, not a refused allocation, ends it
                     "while true do i = i + 1 t[i] = s .. i end",
                     10, "Track" }, { "sendMidiCC(1, 20, 1)", 20, "Track" } });
    engine->selectTrack ("Track");
    engine->setEnabled (true);

    play ({ 9.96, 10.0 });
    EXPECT_TRUE (output.waitFor ("Lua error: [string \"chunk\"]:2: script stopped: it used more than 16 MiB of memory\n"
                                 "stack traceback:"))
        << output.getText();

    play ({ 19.96, 20.0 });
    EXPECT_EQ (waitForMessages (1), Bytes { cc (20, 1) });
}

// Three cues half a second apart passed while the first cue's script still runs: each runs after it,
// in order, whether that script ends of itself or is ended by its time budget.
TEST (ScriptEngineQueue, CuesPassedWhileAScriptRunsFireInOrderAfterIt)
{
    // Each pairing of deck rate and first-script kind is run separately, so all four combinations
    // must pass.
    for (const int statesPerSecond : { 10, 100 })
    {
        for (const bool overBudget : { false, true })
        {
            const auto name = std::to_string (statesPerSecond) + " states a second, "
                              + (overBudget ? "over budget" : "long send");
            testsupport::StdoutCapture output;
            GateMidiSink sink;
            ScriptEngine engine;
            engine.setScriptLimits (std::chrono::seconds (1), size_t { 64 } << 20);
            // In the long-send case the first script only sends and is held at the gate. In the
            // over-budget case the gate opens early and the script sends, then loops until the 1 s
            // budget ends it.
            std::vector<CueSource> cues { { overBudget ? "sendMidiCC(1, 1, 1) while true do end" : "sendMidiCC(1, 1, 1)",
                                            1.0, "Track" } };
            for (int cue = 2; cue <= 4; ++cue)
                cues.push_back ({ "sendMidiCC(1, " + std::to_string (cue) + ", 1)", 0.5 + cue * 0.5, "Track" });
            armCues (engine, sink, cues);
            if (overBudget)
                sink.openGate();

            // 0.9 → 1.0 passes the first cue.
            for (double position : positionsAt (statesPerSecond, 0.9, 1.0))
                engine.updatePosition (position, 0);
            // With the gate open, wait for the first send to arrive; otherwise wait until it is
            // held.
            const bool started = overBudget ? testsupport::waitUntil ([&] { return ! sink.takeMessages().empty(); })
                                            : sink.waitForHeldSend();
            ASSERT_TRUE (started) << name;

            // Passes cues 2 to 4 while the first script is still running, so they must queue.
            for (double position : positionsAt (statesPerSecond, 1.0, 3.0))
                engine.updatePosition (position, 0);
            sink.openGate();

            Bytes received;
            // In the over-budget case the first message was already taken while waiting, so three
            // remain.
            collect (sink, received, overBudget ? 3u : 4u);
            const Bytes expected = overBudget ? Bytes { cc (2, 1), cc (3, 1), cc (4, 1) }
                                              : Bytes { cc (1, 1), cc (2, 1), cc (3, 1), cc (4, 1) };
            EXPECT_EQ (received, expected) << name;
            // Three cues waiting is within the queue, so none may be dropped.
            EXPECT_EQ (output.getText().find ("Cues dropped"), std::string::npos) << name;
            if (overBudget)
            {
                EXPECT_NE (output.getText().find ("script stopped: it ran longer than 1000 ms"), std::string::npos)
                    << name;
            }
        }
    }
}

TEST (ScriptEngineQueue, CuesBeyondTheQueueAreDroppedWithOneLine)
{
    // Six more cues than the queue holds, at 2.0, 3.0 and onward, all passed while the first
    // script is held.
    constexpr int passed = (int) ScriptEngine::maxWaitingCues + 6;
    testsupport::StdoutCapture output;
    GateMidiSink sink;
    ScriptEngine engine;
    std::vector<CueSource> cues { { "sendMidiCC(1, 127, 1)", 1.0, "Track" } };
    for (int cue = 0; cue < passed; ++cue)
        cues.push_back ({ "sendMidiCC(1, " + std::to_string (cue) + ", 2)", 2.0 + cue, "Track" });
    cues.push_back ({ "sendMidiCC(1, 127, 3)", 200.0, "Track" });
    armCues (engine, sink, cues);

    engine.updatePosition (0.9, 0);
    engine.updatePosition (1.0, 0);
    ASSERT_TRUE (sink.waitForHeldSend());
    // One pass at 10 steps a second covers every numbered cue while the gate is shut.
    for (double position : positionsAt (10, 1.0, 2.0 + passed))
        engine.updatePosition (position, 0);
    sink.openGate();

    Bytes expected { cc (127, 1) };
    // Only the first maxWaitingCues cues run, in order, after the held script.
    for (int cue = 0; cue < (int) ScriptEngine::maxWaitingCues; ++cue)
        expected.push_back (cc (cue, 2));
    Bytes received;
    collect (sink, received, expected.size());

    // The engine goes on with the next cue passed; the dropped ones never run.
    engine.updatePosition (199.9, 0);
    engine.updatePosition (200.0, 0);
    expected.push_back (cc (127, 3));
    collect (sink, received, expected.size());
    EXPECT_EQ (received, expected);
    EXPECT_EQ (countOf (output.getText(), "Cues dropped"), 1u) << output.getText();
    // One line gives the 6 dropped and the 64 that were waiting.
    EXPECT_NE (output.getText().find ("Cues dropped: 6 passed while 64 others waited for a running script\n"),
               std::string::npos)
        << output.getText();
}

TEST_F (ScriptEngineTest, ScriptFunctionsCannotBeReplacedWhileOtherGlobalsAreShared)
{
    testsupport::StdoutCapture output;
    // Each cue tries to replace one script function. The first also sets counter to 1 before its
    // error, and that global must survive.
    const std::pair<std::string, std::string> attempts[] = {
        { "counter = 1 sendMidiCC = nil", "sendMidiCC" },
        { "sendOSCDest = nil", "sendOSCDest" },
        { "sendOSC = 1", "sendOSC" },
        { "function sendMidiNote() end", "sendMidiNote" },
        { "sendArtnet = sendMidiCC", "sendArtnet" },
    };
    std::vector<CueSource> cues;
    double time = 10;
    for (const auto& attempt : attempts)
        cues.push_back ({ attempt.first, time++, "Track" });
    // The last cue raises counter to 2, so it sends CC 2; the note call shows sendMidiNote still
    // works.
    cues.push_back ({ "counter = counter + 1 sendMidiCC(1, counter, 1) sendMidiNote(1, 60, 100)", time, "Track" });
    compilePass (cues);
    engine->selectTrack ("Track");
    engine->setEnabled (true);

    // 9.9 then 10, 11 … 15, so each of the six cues is passed once.
    play ({ 9.9 });
    for (double position = 10; position <= time; position += 1)
        play ({ position });

    // sendMidiNote gives a note-on (0x90) followed by a note-off (0x80) with velocity 0.
    EXPECT_EQ (waitForMessages (3), (Bytes { cc (2, 1), { 0x90, 60, 100 }, { 0x80, 60, 0 } }));
    for (const auto& attempt : attempts)
        EXPECT_TRUE (output.waitFor ("Lua error: [string \"chunk\"]:1: " + attempt.second
                                     + " is a script function and cannot be replaced\n"))
            << attempt.first << "\n"
            << output.getText();
}

TEST_F (ScriptEngineTest, ACueThatDoesNotCompileIsReportedOnceInOneLine)
{
    testsupport::StdoutCapture output;
    const std::string firstLine = "Cue \"Intro\" on track \"First Track\" not compiled: [string \"chunk\"]:1: "
                                  "unexpected symbol near '<eof>'\n";
    // The fourth argument names the cue. Outro is recompiled each pass too, so a report about
    // Intro comes from Intro alone.
    const auto compileIntro = [&] (const std::string& script) {
        engine->beginCompilePass();
        const int id = engine->compileCueScript (script, 10, "First Track", "Intro");
        engine->compileCueScript ("sendMidiCC(1, 1, 1)", 20, "First Track", "Outro");
        engine->endCompilePass();
        return id;
    };

    EXPECT_EQ (compileIntro ("sendMidiCC(1, "), 0);
    EXPECT_EQ (output.getText(), firstLine);

    // The same broken text on a later pass prints nothing new.
    compileIntro ("sendMidiCC(1, "); // the same cue, as every later pass sees it: said once
    EXPECT_EQ (output.getText(), firstLine);

    compileIntro ("sendMidiCC(1, 1, 1) end");
    const std::string secondLine = "Cue \"Intro\" on track \"First Track\" not compiled: [string \"chunk\"]:1: '<eof>' "
                                   "expected near 'end'\n";
    EXPECT_EQ (output.getText(), firstLine + secondLine);

    // A valid compile clears what was remembered, so the next break is reported again.
    EXPECT_NE (compileIntro ("sendMidiCC(1, 2, 1)"), 0);
    compileIntro ("sendMidiCC(1, "); // broken again after a fix: said again
    EXPECT_EQ (output.getText(), firstLine + secondLine + firstLine);
}

// A script holds the Lua state for its whole run; editing the cue list, the settings and the run
// action must not wait for it.
TEST (ScriptEngineWhileAScriptRuns, CompilesAndSettersDoNotWait)
{
    GateMidiSink sink;
    ScriptEngine engine;
    armCues (engine, sink, { { "sendMidiCC(1, 1, 1)", 1.0, "Track" } });
    engine.updatePosition (0.9, 0);
    engine.updatePosition (1.0, 0);
    ASSERT_TRUE (sink.waitForHeldSend());

    // Runs on its own thread so the main thread can time it out, instead of blocking forever if
    // the edits waited on the held script.
    auto edits = std::async (std::launch::async, [&] {
        engine.beginCompilePass();
        engine.compileCueScript ("sendMidiCC(1, 1, 1)", 1.0, "Track");
        const int id = engine.compileCueScript ("sendMidiCC(1, 2, 1)", 2.0, "Track");
        engine.compileCueScript ("sendMidiCC(1, ", 3.0, "Track");
        engine.endCompilePass();
        engine.selectTrack ("Track");
        engine.setOscTarget ("127.0.0.1", 9000);
        engine.setArtnetAddress ("127.0.0.255");
        engine.setScriptLimits (ScriptEngine::scriptTimeBudget, size_t { 64 } << 20);
        engine.setCuesFollowBeat (false);
        engine.runScriptNow ("sendMidiCC(1, 9, 1)");
        return id;
    });
    const bool done = edits.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    // Opened whether or not the edits finished.
    sink.openGate(); // lets a failing run end
    EXPECT_TRUE (done) << "the edits waited for the running script";
    EXPECT_NE (edits.get(), 0);

    // What was compiled meanwhile fires once the script has ended.
    engine.updatePosition (2.0, 0);
    Bytes received;
    collect (sink, received, 3);
    ASSERT_EQ (received.size(), 3u);
    EXPECT_EQ (received[0], cc (1, 1));
    EXPECT_TRUE ((Bytes { received[1], received[2] } == Bytes { cc (2, 1), cc (9, 1) })
                 || (Bytes { received[1], received[2] } == Bytes { cc (9, 1), cc (2, 1) }));
}

// The trigger thread sleeps while nothing can fire (no polling), and a passed cue wakes it.
TEST (ScriptEngineTriggerThread, SleepsUntilACueIsPassed)
{
    struct Case
    {
        const char* name;
        bool enabled;
        const char* track;
    };
    // Two ways of having nothing armed: scripting turned off, and a selected track with no cues.
    const Case cases[] = { { "scripting off", false, "Track" }, { "no cue armed", true, "Other Track" } };

    for (const auto& c : cases)
    {
        RecordingMidiSink sink;
        ScriptEngine engine;
        armCues (engine, sink, { { "sendMidiCC(1, 1, 1)", 10.0, "Track" } });
        engine.selectTrack (c.track);
        engine.setEnabled (c.enabled);

        // Settled: asleep, and no longer waking (the pass gave it a script to compile).
        long settled = -1;
        // Settled means two readings 50 ms apart are equal and not negative.
        ASSERT_TRUE (testsupport::waitUntil ([&] {
            const long before = testsupport::sleepsOfThread ("Cue triggers");
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            settled = testsupport::sleepsOfThread ("Cue triggers");
            return before >= 0 && before == settled;
        }))
            << c.name << ": the trigger thread keeps waking";

        // Two seconds of the deck at 100 states a second, passing the cue, played in about half a second.
        for (double position : positionsAt (100, 9.0, 11.0))
        {
            engine.updatePosition (position, 0);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        // Two hundred updates that pass the cue may wake the thread at most once.
        EXPECT_LE (testsupport::sleepsOfThread ("Cue triggers") - settled, 1) << c.name;
        // Nothing is armed, so nothing is sent.
        EXPECT_TRUE (sink.takeMessages().empty()) << c.name;

        engine.setEnabled (true);
        engine.selectTrack ("Track");
        engine.updatePosition (9.0, 0);
        engine.updatePosition (10.0, 0);
        // Once enabled on the right track, passing 10 fires the cue.
        EXPECT_TRUE (testsupport::waitUntil ([&] { return ! sink.takeMessages().empty(); })) << c.name;
    }
}

TEST_F (ScriptEngineTest, RunScriptNowReportsErrors)
{
    testsupport::StdoutCapture output;
    engine->runScriptNow ("sendMidiCC(1, ");
    // A syntax error is printed before runScriptNow returns, so no wait is needed.
    EXPECT_NE (output.getText().find ("Lua error: [string \"chunk\"]:1: unexpected symbol near '<eof>'\n"), std::string::npos)
        << output.getText();

    engine->runScriptNow ("sendMidiCC(1, 1.5, 1)");
    // A runtime error comes from the running script, so the test waits for it; 1.5 as the
    // controller (stack index 2) fails the integer check.
    EXPECT_TRUE (output.waitFor ("Lua error: stack index 2, expected number, received number: not a numeric type or numeric "
                                 "string (bad argument into 'sendMidiCC')\nstack traceback:"))
        << output.getText();
}

TEST (ScriptEngineExtensions, CompiledAtStartAndNeverRun)
{
    // The engine reads extensions.lua from the data folder when it is constructed.
    const auto file = platform::getDataFolder().getChildFile ("extensions.lua");
    struct Case
    {
        std::string content;
        std::string output;
    };
    // The extension only compiles: its nil assignment would break sendMidiCC if it ran. The second
    // byte string is another malformed binary chunk, refused by mode before it is parsed.
    const Case cases[] = {
        { "sendMidiCC = nil", "" },
        // Precompiled chunks are refused: found by fuzzing, this malformed one made LuaJIT read past its buffer.
        { testsupport::compileToBytecode ("sendMidiCC = nil"),
          "Extension file not valid: attempt to load chunk with wrong mode\n" },
        { std::string ("\x1bLJ\x02" + std::string (20, '\x09') + std::string ("\0\0\0\x08\0\0\0'\0\x02J[\0", 14)),
          "Extension file not valid: attempt to load chunk with wrong mode\n" },
        { "sendMidiCC(", "Extension file not valid: extensions.lua:1: unexpected symbol near '<eof>'\n" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithData (c.content.data(), c.content.size()));
        RecordingMidiSink sink;
        testsupport::StdoutCapture output;
        ScriptEngine engine;
        // Checked straight after construction, so any report is written while the engine is being
        // built.
        EXPECT_EQ (output.getText(), c.output);

        engine.setMidiOutput (&sink);
        // The CC arriving shows sendMidiCC is still defined, so the extension never ran.
        engine.runScriptNow ("sendMidiCC(1, 1, 1)"); // would fail had the extension run
        EXPECT_TRUE (testsupport::waitUntil ([&] { return ! sink.takeMessages().empty(); }));
    }
    file.deleteFile();
}

TEST (ScriptEngineExtensions, AFileLargerThanTheCapIsRefusedBeforeItIsRead)
{
    const auto file = platform::getDataFolder().getChildFile ("extensions.lua");
    // One byte over FileRead::maxSize, refused with the size message before the file is read.
    ASSERT_TRUE (testsupport::makeSparseFile (file, FileRead::maxSize + 1));
    testsupport::StdoutCapture output;
    ScriptEngine engine;
    EXPECT_EQ (output.getText(), "Extension file not valid: the file is larger than 64 MiB\n");
    file.deleteFile();
}
