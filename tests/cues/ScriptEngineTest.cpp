#include "cues/ScriptEngine.h"

#include "common/FileRead.h"
#include "platform/DataFolder.h"
#include "support/LuaBytecode.h"
#include "support/RecordingMidiSink.h"
#include "support/StdoutCapture.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Bytes = std::vector<std::vector<uint8_t>>;

struct CueSource
{
    std::string script;
    double time;
    std::string track;
};

class ScriptEngineTest : public testing::Test
{
protected:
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
        for (double position : positions)
            engine->updatePosition (position, 0);
    }

    /** Everything sent once at least count messages have arrived. */
    Bytes waitForMessages (size_t count)
    {
        testsupport::waitUntil ([&] {
            auto more = sink.takeMessages();
            received.insert (received.end(), more.begin(), more.end());
            return received.size() >= count;
        });
        return received;
    }

    RecordingMidiSink sink; // outlives the engine
    std::unique_ptr<ScriptEngine> engine = std::make_unique<ScriptEngine>();
    Bytes received;
};

const std::vector<uint8_t> cc (int controller, int value)
{
    return { 0xb0, (uint8_t) controller, (uint8_t) value };
}
} // namespace

TEST_F (ScriptEngineTest, ScriptIdsAndTheCompileCache)
{
    struct Case
    {
        std::string script;
        int id;
    };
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
    engine->runScriptNow (script);

    const auto messages = waitForMessages ((size_t) controller);
    ASSERT_EQ (messages.size(), (size_t) controller);
    for (int i = 0; i < controller; ++i)
        EXPECT_EQ (messages[(size_t) i], cc (i, 1)) << (i < (int) std::size (absent) ? absent[i] : present[i - std::size (absent)]);
}

TEST_F (ScriptEngineTest, FiredCueRunsItsScriptAndReportsItsErrors)
{
    testsupport::StdoutCapture output;
    compilePass ({ { "sendMidiCC(1, 10, 1)", 10, "Track" }, { "print('x')", 20, "Track" } });
    engine->selectTrack ("Track");
    engine->setEnabled (true);

    play ({ 9.96, 10.0, 10.04 });
    EXPECT_EQ (waitForMessages (1), Bytes { cc (10, 1) });

    play ({ 19.96, 20.0 });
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
        testsupport::waitUntil ([&] { return ! (messages = caseSink.takeMessages()).empty(); });
        EXPECT_EQ (messages, Bytes { cc (8, 1) }) << "follow beat " << c.followBeat;
    }
}

TEST_F (ScriptEngineTest, RunawayScriptsDoNotHoldUpTheDestructor)
{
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
            caseEngine->updatePosition (10, 0);
        }
        else
        {
            caseEngine->runScriptNow (runaway);
        }
        ASSERT_TRUE (testsupport::waitUntil ([&] { return ! caseSink.takeMessages().empty(); })) << triggered;

        caseEngine.reset(); // the running script is ended, not left to its time budget, and its thread joined
        EXPECT_EQ (output.getText(), "Lua error: [string \"chunk\"]:1: script stopped: the script engine is shutting down\n"
                                     "stack traceback:\n\t[string \"chunk\"]:1: in main chunk\n")
            << triggered;
    }
}

TEST_F (ScriptEngineTest, ScriptPastTheTimeBudgetIsEndedAndTheNextCueFires)
{
    testsupport::StdoutCapture output;
    compilePass ({ { "while true do end", 10, "Track" }, { "sendMidiCC(1, 20, 1)", 20, "Track" } });
    engine->selectTrack ("Track");
    engine->setEnabled (true);

    play ({ 9.96, 10.0 });
    EXPECT_TRUE (output.waitFor ("Lua error: [string \"chunk\"]:1: script stopped: it ran longer than 3000 ms\nstack traceback:"))
        << output.getText();

    play ({ 19.96, 20.0 });
    EXPECT_EQ (waitForMessages (1), Bytes { cc (20, 1) });
}

TEST_F (ScriptEngineTest, ScriptPastTheMemoryCapIsEndedAndTheNextCueFires)
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer slows the fill so much that the time budget, not the cap, stops the script when
    // tests run side by side. The cap holds no thread of its own: the other builds test it.
    GTEST_SKIP() << "filling 64 MiB under ThreadSanitizer outlasts the script time budget";
#endif
    testsupport::StdoutCapture output;
    compilePass ({ { "local s = 'x' for i = 1, 15 do s = s .. s end t = {} local i = 0\n"
                     // 32 KiB strings: quick to fill even under ThreadSanitizer, and small enough that the
                     // hook (every 1,000 instructions) sees the cap passed before the allocator refuses
                     "while true do i = i + 1 t[i] = s .. i end",
                     10, "Track" }, { "sendMidiCC(1, 20, 1)", 20, "Track" } });
    engine->selectTrack ("Track");
    engine->setEnabled (true);

    play ({ 9.96, 10.0 });
    EXPECT_TRUE (output.waitFor ("Lua error: [string \"chunk\"]:2: script stopped: it used more than 64 MiB of memory\n"
                                 "stack traceback:"))
        << output.getText();

    play ({ 19.96, 20.0 });
    EXPECT_EQ (waitForMessages (1), Bytes { cc (20, 1) });
}

TEST_F (ScriptEngineTest, RunScriptNowReportsErrors)
{
    testsupport::StdoutCapture output;
    engine->runScriptNow ("sendMidiCC(1, ");
    EXPECT_NE (output.getText().find ("Lua error: [string \"chunk\"]:1: unexpected symbol near '<eof>'\n"), std::string::npos)
        << output.getText();

    engine->runScriptNow ("sendMidiCC(1, 1.5, 1)");
    EXPECT_TRUE (output.waitFor ("Lua error: stack index 2, expected number, received number: not a numeric type or numeric "
                                 "string (bad argument into 'sendMidiCC')\nstack traceback:"))
        << output.getText();
}

TEST (ScriptEngineExtensions, CompiledAtStartAndNeverRun)
{
    const auto file = platform::getDataFolder().getChildFile ("extensions.lua");
    struct Case
    {
        std::string content;
        std::string output;
    };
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
        EXPECT_EQ (output.getText(), c.output);

        engine.setMidiOutput (&sink);
        engine.runScriptNow ("sendMidiCC(1, 1, 1)"); // would fail had the extension run
        EXPECT_TRUE (testsupport::waitUntil ([&] { return ! sink.takeMessages().empty(); }));
    }
    file.deleteFile();
}

TEST (ScriptEngineExtensions, AFileLargerThanTheCapIsRefusedBeforeItIsRead)
{
    const auto file = platform::getDataFolder().getChildFile ("extensions.lua");
    ASSERT_TRUE (testsupport::makeSparseFile (file, FileRead::maxSize + 1));
    testsupport::StdoutCapture output;
    ScriptEngine engine;
    EXPECT_EQ (output.getText(), "Extension file not valid: the file is larger than 64 MiB\n");
    file.deleteFile();
}
