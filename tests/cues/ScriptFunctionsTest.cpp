/*
 * Checks the script functions that ScriptFunctions::registerAll adds to a LuaState, using a
 * recording MIDI sink and no network target. A fixture runs each script and reduces its outcome to
 * the first error line, so tests can compare the MIDI bytes sent, the error texts and what reaches
 * stderr. Cases cover how MIDI values outside their range are handled, argument errors that stop a
 * script before anything is sent, OSC address errors, and the channel mapping on its own.
 */
#include "cues/ScriptFunctions.h"

#include "support/RecordingMidiSink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<std::vector<uint8_t>>;

class ScriptFunctionsTest : public testing::Test
{
protected:
    ScriptFunctionsTest()
    {
        // The pointer is set before registration but read at call time: clearing it later, as
        // NoMidiOutputSendsNothing does, stops the sends.
        outputs.midiOutput = &sink;
        ScriptFunctions::registerAll (lua, outputs);
    }

    /** Runs the script; the first line of its error, empty on success. */
    std::string run (const std::string& script)
    {
        std::string error;
        const int chunk = lua.compile (script, "chunk", "t", error);
        // A compile failure is marked with a "compile: " prefix so it cannot pass for a runtime
        // error.
        if (chunk == LuaState::noChunk)
            return "compile: " + error;
        const bool ok = lua.call (chunk, error);
        // The chunk is released on both outcomes, so failed cases leave no chunk behind.
        lua.release (chunk);
        // Only the first line is kept, dropping any traceback, so cases compare the bare message.
        return ok ? std::string() : error.substr (0, error.find ('\n'));
    }

    LuaState lua;
    ScriptOutputs outputs;
    RecordingMidiSink sink;
};
} // namespace

TEST_F (ScriptFunctionsTest, MidiBytes)
{
    struct Case
    {
        const char* call;
        Bytes bytes;
    };
    // Each note sends a note-on, then a velocity-0 note-off. The channel is cut to a byte and then
    // mapped by midiChannelNibble, so 256 becomes 0 and lands on channel 1. Velocity is likewise
    // cut to a byte and capped at 127, so 200 gives 0x7f and 256 gives 0. The note number, CC
    // number and CC value keep only seven bits, so 200 gives 0x48 and 128 gives 0.
    const Case cases[] = {
        { "sendMidiNote(1, 60, 100)", { { 0x90, 0x3c, 0x64 }, { 0x80, 0x3c, 0x00 } } },
        { "sendMidiNote(0, 60, 100)", { { 0x90, 0x3c, 0x64 }, { 0x80, 0x3c, 0x00 } } },
        { "sendMidiNote(16, 60, 100)", { { 0x9f, 0x3c, 0x64 }, { 0x8f, 0x3c, 0x00 } } },
        { "sendMidiNote(17, 60, 100)", { { 0x9f, 0x3c, 0x64 }, { 0x8f, 0x3c, 0x00 } } },
        { "sendMidiNote(200, 60, 100)", { { 0x9f, 0x3c, 0x64 }, { 0x8f, 0x3c, 0x00 } } },
        { "sendMidiNote(256, 60, 100)", { { 0x90, 0x3c, 0x64 }, { 0x80, 0x3c, 0x00 } } },
        { "sendMidiNote(1, 60, 127)", { { 0x90, 0x3c, 0x7f }, { 0x80, 0x3c, 0x00 } } },
        { "sendMidiNote(1, 60, 200)", { { 0x90, 0x3c, 0x7f }, { 0x80, 0x3c, 0x00 } } },
        { "sendMidiNote(1, 60, 256)", { { 0x90, 0x3c, 0x00 }, { 0x80, 0x3c, 0x00 } } },
        { "sendMidiNote(1, 200, 100)", { { 0x90, 0x48, 0x64 }, { 0x80, 0x48, 0x00 } } },
        { "sendMidiCC(2, 7, 200)", { { 0xb1, 0x07, 0x48 } } },
        { "sendMidiCC(1, 128, 127)", { { 0xb0, 0x00, 0x7f } } },
        { "sendMidiCC(3, 1, 1) sendMidiNote(3, 2, 3)", { { 0xb2, 1, 1 }, { 0x92, 2, 3 }, { 0x82, 2, 0 } } },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (run (c.call), "") << c.call;
        EXPECT_EQ (sink.takeMessages(), c.bytes) << c.call;
    }
}

TEST_F (ScriptFunctionsTest, NoMidiOutputSendsNothing)
{
    outputs.midiOutput = nullptr;
    EXPECT_EQ (run ("sendMidiNote(1, 60, 100) sendMidiCC(1, 1, 1)"), "");
    EXPECT_TRUE (sink.takeMessages().empty());
}

// A wrong argument ends the script before anything is sent.
TEST_F (ScriptFunctionsTest, WrongArgumentsRaiseErrorsAndSendNothing)
{
    struct Case
    {
        const char* call;
        const char* error;
    };
    // String arguments are not turned into numbers, and fractions, infinity, NaN and 2^40 are all
    // refused. The sendMidiCC appended to each call would reach the sink if the script went on.
    const Case cases[] = {
        { "sendMidiNote(1, 60.5, 100)",
          "stack index 2, expected number, received number: not a numeric type or numeric string (bad argument into 'sendMidiNote')" },
        { "sendMidiNote('1', 60, 100)",
          "stack index 1, expected number, received string: not a numeric type (bad argument into 'sendMidiNote')" },
        { "sendMidiNote(1, 60)",
          "stack index 3, expected number, received no value: not a numeric type (bad argument into 'sendMidiNote')" },
        { "sendMidiCC(1, 7, 1/0)",
          "stack index 3, expected number, received number: not a numeric type or numeric string (bad argument into 'sendMidiCC')" },
        { "sendMidiCC(2^40, 7, 1)",
          "stack index 1, expected number, received number: not a numeric type or numeric string (bad argument into 'sendMidiCC')" },
        { "sendArtnet(0, 0/0, 1)",
          "stack index 2, expected number, received number: not a numeric type or numeric string (bad argument into 'sendArtnet')" },
        { "sendOSC(5)", "stack index 1, expected string, received number (bad argument into 'sendOSC')" },
        { "sendOSCDest(127, 9000, '/x')", "stack index 1, expected string, received number (bad argument into 'sendOSCDest')" },
        { "sendOSCDest('127.0.0.1', '9000', '/x')",
          "stack index 2, expected number, received string: not a numeric type (bad argument into 'sendOSCDest')" },
        { "sendOSCDest('127.0.0.1', 9000, nil)", "stack index 3, expected string, received nil (bad argument into 'sendOSCDest')" },
    };

    for (const auto& c : cases)
    {
        testing::internal::CaptureStderr();
        EXPECT_EQ (run (std::string (c.call) + " sendMidiCC(1, 1, 1)"), c.error) << c.call;
        // These errors come from argument checks and print nothing, unlike the OSC exceptions
        // below.
        EXPECT_EQ (testing::internal::GetCapturedStderr(), "") << c.call;
        EXPECT_TRUE (sink.takeMessages().empty()) << c.call;
    }
}

TEST_F (ScriptFunctionsTest, InvalidOscAddressesRaiseJuceTextAndReportTheException)
{
    struct Case
    {
        const char* call;
        const char* error;
    };
    // The error texts are JUCE's OSC format errors, raised as exceptions and turned into Lua
    // errors.
    const Case cases[] = {
        { "sendOSC('x', 1)", "OSC format error: address string must start with a forward slash." },
        { "sendOSC('')", "OSC format error: address string cannot be empty." },
        { "sendOSC('/a b')", "OSC format error: encountered characters not allowed in address string." },
        { "sendOSCDest('127.0.0.1', 9000, 'x')", "OSC format error: address string must start with a forward slash." },
        // The address is checked before the count of values.
        { "sendOSC('x', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)", "OSC format error: address string must start with a forward slash." },
    };

    for (const auto& c : cases)
    {
        testing::internal::CaptureStderr();
        EXPECT_EQ (run (c.call), c.error) << c.call;
        // Debug builds of JUCE write a line of their own before ours.
        EXPECT_THAT (testing::internal::GetCapturedStderr(),
                     testing::EndsWith (std::string ("[sol2] An exception occurred: ") + c.error + "\n"))
            << c.call;
    }
}

TEST_F (ScriptFunctionsTest, IllFormedUtf8InStringsIsRefusedOrReplacedNeverTrusted)
{
    // Kept as they were, such bytes made JUCE's address parser copy a negative length, and copies of
    // the strings write past their buffers.
    EXPECT_EQ (run ("sendOSC('/dec/ksKl/c\\175ksel/s', 1)"),
               "OSC format error: encountered characters not allowed in address string.");
    // The same bytes in sendOSCDest's address are refused alike, while in a value string they
    // raise no error.
    EXPECT_EQ (run ("sendOSCDest('127.0.0.1', 9000, '/a/c\\175ksel/s')"),
               "OSC format error: encountered characters not allowed in address string.");
    EXPECT_EQ (run ("sendOSC('/x', 'a\\128\\144\\175b')"), "");
}

TEST_F (ScriptFunctionsTest, UnconnectedOutputsSendNothingSilently)
{
    testing::internal::CaptureStderr();
    // The fixture sets no OSC or Art-Net target, so these calls, the out-of-range slot 512
    // included, return without error or output.
    EXPECT_EQ (run ("sendOSC('/x', 1) sendOSCDest('127.0.0.1', 9000, '/x') sendArtnet(0, 0, 1) sendArtnet(0, 512, 1)"), "");
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
}

TEST (ScriptFunctions, MidiChannelNibble)
{
    // Channels are 1-based: 0 is taken as 1 and anything above 16 as 16, giving nibbles 0 to 15.
    const std::pair<int, int> cases[] = { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 16, 15 }, { 17, 15 }, { 255, 15 } };
    for (const auto& [channel, nibble] : cases)
        EXPECT_EQ (ScriptFunctions::midiChannelNibble ((uint8_t) channel), nibble) << channel;
}
