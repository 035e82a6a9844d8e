/*
 * Tests Settings: reading and writing settings.json in the temporary home, the defaults, and the
 * static rules for usable gains, offsets, frame rates and leading decimals. The fixture clears the
 * home for each test and points `file` at Settings::getDefaultFile. loadText writes text there and
 * expects load to accept it. The cases cover files load refuses, missing keys, conversion of
 * values through their text form, clamping of gains and the offset with one printed line, routing
 * members, key order on save, the protected secret and its file mode, and a failed save that
 * leaves the old file untouched. One test renders LTC and clicks through LtcShow at the highest
 * gain to check that every sample stays finite.
 */
#include "app/Settings.h"
#include "platform/SecretProtection.h"
#include "support/LtcShow.h"
#include "support/StdoutCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>
#include <sys/stat.h>

namespace
{
class SettingsTest : public ::testing::Test
{
protected:
    // Each test starts with no settings file and the same path.
    void SetUp() override
    {
        testsupport::clearTemporaryHome();
        file = Settings::getDefaultFile();
    }

    // Expects load to succeed, so this helper is only for texts load accepts; refused files are
    // tested on their own below.
    Settings loadText (const juce::String& text)
    {
        EXPECT_TRUE (file.replaceWithText (text));
        Settings s;
        EXPECT_TRUE (s.load (file)) << text;
        return s;
    }

    juce::File file;
};

// 32 one-byte characters, so 32 bytes: the secret length the chat requires.
const juce::String secret32 = "0123456789abcdef0123456789ABCDEF";

// Every field is set away from its default. A save and load that dropped or swapped any field
// would then show up in expectSameSettings.
Settings makeEveryFieldDiffer()
{
    Settings s;
    s.fps = 29.97;
    s.sampleRate = 44100.0;
    s.ipAddress = "192.168.1.20";
    s.listenMulticast = true;
    s.port = 4000;
    s.oscPort = 9100;
    s.sendArtNetTC = true;
    s.sendMIDITC = true;
    s.sendOSC = true;
    s.sendTCNet = true;
    s.ndiEnabled = true;
    s.abletonlinkEnabled = true;
    s.dualTCMode = true;
    s.fourDecks = true;
    s.deckShift = true;
    s.cuesFollowBeat = true;
    s.hideCues = true;
    s.scriptingEnabled = true;
    s.artnetIP = "10.0.0.7";
    s.oscIP = "10.0.0.8";
    s.tcNetIP = "10.0.0.9";
    s.midiDevice = "midi-id";
    s.audioDevice = "<DEVICESETUP/>";
    s.secret = secret32;
    s.tcGain = 0.125;
    s.mtGain = 2.5;
    s.mainOffset = -1.0 / 3.0;
    // Includes channel 255, the largest key an 8-bit channel can hold.
    s.routing = { { 0, 1 }, { 1, 2 }, { 255, 0 } };
    return s;
}

// Compares each field; the atomic fields are compared through load().
void expectSameSettings (const Settings& a, const Settings& b)
{
    EXPECT_EQ (a.fps.load(), b.fps.load());
    EXPECT_EQ (a.sampleRate.load(), b.sampleRate.load());
    EXPECT_EQ (a.ipAddress, b.ipAddress);
    EXPECT_EQ (a.listenMulticast.load(), b.listenMulticast.load());
    EXPECT_EQ (a.port.load(), b.port.load());
    EXPECT_EQ (a.oscPort.load(), b.oscPort.load());
    EXPECT_EQ (a.sendArtNetTC.load(), b.sendArtNetTC.load());
    EXPECT_EQ (a.sendMIDITC.load(), b.sendMIDITC.load());
    EXPECT_EQ (a.sendOSC.load(), b.sendOSC.load());
    EXPECT_EQ (a.sendTCNet.load(), b.sendTCNet.load());
    EXPECT_EQ (a.ndiEnabled.load(), b.ndiEnabled.load());
    EXPECT_EQ (a.abletonlinkEnabled.load(), b.abletonlinkEnabled.load());
    EXPECT_EQ (a.dualTCMode.load(), b.dualTCMode.load());
    EXPECT_EQ (a.fourDecks.load(), b.fourDecks.load());
    EXPECT_EQ (a.deckShift.load(), b.deckShift.load());
    EXPECT_EQ (a.cuesFollowBeat.load(), b.cuesFollowBeat.load());
    EXPECT_EQ (a.hideCues.load(), b.hideCues.load());
    EXPECT_EQ (a.scriptingEnabled.load(), b.scriptingEnabled.load());
    EXPECT_EQ (a.artnetIP, b.artnetIP);
    EXPECT_EQ (a.oscIP, b.oscIP);
    EXPECT_EQ (a.tcNetIP, b.tcNetIP);
    EXPECT_EQ (a.midiDevice, b.midiDevice);
    EXPECT_EQ (a.audioDevice, b.audioDevice);
    EXPECT_EQ (a.secret, b.secret);
    EXPECT_EQ (a.tcGain.load(), b.tcGain.load());
    EXPECT_EQ (a.mtGain.load(), b.mtGain.load());
    EXPECT_EQ (a.mainOffset.load(), b.mainOffset.load());
    EXPECT_EQ (a.routing, b.routing);
}
} // namespace

TEST_F (SettingsTest, UnusableFilesAreNotReadAndLeaveTheRecordAlone)
{
    struct Case
    {
        const char* what;
        const char* text; // nullptr: no file
    };

    // For each of these, load must return false and the preset 50 fps must survive, showing that a
    // refused file changes nothing in the record.
    const Case cases[] = {
        { "no file", nullptr },
        { "array", R"([{"fps": 30}])" },
        { "bare string", R"("fps")" },
        { "broken JSON", R"({"fps": 30)" },
        { "empty file", "" },
    };

    for (const auto& c : cases)
    {
        file.deleteRecursively();
        if (c.text != nullptr)
        {
            ASSERT_TRUE (file.replaceWithText (c.text));
        }

        Settings s;
        s.fps = 50.0;
        EXPECT_FALSE (s.load (file)) << c.what;
        EXPECT_EQ (s.fps.load(), 50.0) << c.what;
    }

    file.deleteFile();
    // Creates a child inside the settings path, which makes that path a directory; load must
    // refuse it like a missing file.
    ASSERT_TRUE (file.getChildFile ("inside").createDirectory()); // a directory in the file's place
    Settings s;
    EXPECT_FALSE (s.load (file));
}

TEST_F (SettingsTest, MissingKeysReadAsZeroFalseOrEmptyNotAsDefaults)
{
    // Only fps is present. Integers, rates and the offset read 0, flags false, strings and routing
    // empty, while the two gains read 1.
    auto s = loadText (R"({"fps": 30})");
    EXPECT_EQ (s.fps.load(), 30.0);
    EXPECT_EQ (s.port.load(), 0);
    EXPECT_EQ (s.oscPort.load(), 0);
    EXPECT_EQ (s.tcGain.load(), 1.0); // a gain is 0 only when set to 0
    EXPECT_EQ (s.mtGain.load(), 1.0);
    EXPECT_EQ (s.mainOffset.load(), 0.0);
    EXPECT_EQ (s.sampleRate.load(), 0.0);
    EXPECT_FALSE (s.sendOSC.load());
    EXPECT_TRUE (s.ipAddress.isEmpty());
    EXPECT_TRUE (s.artnetIP.isEmpty());
    EXPECT_TRUE (s.secret.isEmpty());
    EXPECT_TRUE (s.audioDevice.isEmpty());
    EXPECT_TRUE (s.routing.empty());
}

TEST_F (SettingsTest, ValuesAreReadThroughTheirTextForm)
{
    struct Case
    {
        const char* json;
        int port;
        bool sendOSC;
        double fps;
        const char* ipAddress;
    };

    // Each value goes through its text. Port 70000 gives 70000 − 65536 = 4464, -1 gives 65535, and
    // " 3651abc" gives its leading 3651. The 20-digit port minus 2^64 (18446744073709551616) gives
    // 3416. A flag is true when the leading integer is nonzero: "true" and 0.5 read false, "-3"
    // reads true. JSON true reads as "1", which is no frame rate, so fps is 0. Objects and arrays
    // read as empty text.
    const Case cases[] = {
        { R"({"port": 70000, "sendOSC": "true", "fps": "29.97", "ipAddress": 5})", 4464, false, 29.97, "5" },
        { R"({"port": -1, "sendOSC": 2, "fps": true, "ipAddress": true})", 65535, true, 0.0, "1" }, // 1 is no rate
        { R"({"port": " 3651abc", "sendOSC": "1", "fps": " 24x", "ipAddress": "10.0.0.1"})", 3651, true, 24.0, "10.0.0.1" },
        { R"({"port": 30.9, "sendOSC": 0.5, "fps": 1e999, "ipAddress": {"a": 1}})", 30, false, 0.0, "" },
        { R"({"port": "abc", "sendOSC": "-3", "fps": "", "ipAddress": [1]})", 0, true, 0.0, "" },
        { R"({"port": "18446744073709555032", "sendOSC": "00000000000000000000000000000001", "fps": null})", 3416, true, 0.0, "" },
    };

    for (const auto& c : cases)
    {
        const auto s = loadText (c.json);
        EXPECT_EQ (s.port.load(), c.port) << c.json;
        EXPECT_EQ (s.sendOSC.load(), c.sendOSC) << c.json;
        EXPECT_DOUBLE_EQ (s.fps.load(), c.fps) << c.json;
        EXPECT_EQ (s.ipAddress, c.ipAddress) << c.json;
    }
}

TEST_F (SettingsTest, AFrameRateTheOutputsCannotUseReadsAsAMissingOneDoes)
{
    struct Case
    {
        const char* value; // the JSON value
        double read;
    };
    // Only 23.976, 24, 25, 29.97 and 30 are kept, whether written as numbers or as text. Any other
    // value, including 23, 60, 300, negatives, infinity and the text "nan" or "inf", reads as 0,
    // the same as a missing fps.
    for (const auto& c : { Case { "23.976", 23.976 }, Case { "24", 24.0 }, Case { "25", 25.0 }, Case { "29.97", 29.97 },
                           Case { "30", 30.0 }, Case { "\"25\"", 25.0 }, Case { "300", 0.0 }, Case { "23", 0.0 },
                           Case { "60", 0.0 }, Case { "-25", 0.0 }, Case { "1e999", 0.0 }, Case { "\"nan\"", 0.0 },
                           Case { "\"inf\"", 0.0 } })
    {
        const auto json = juce::String ("{\"fps\": ") + c.value + "}";
        EXPECT_EQ (loadText (json).fps.load(), c.read) << json;
    }
}

// A gain or offset outside its range is brought to the nearer bound, one that is no number to its
// default, each with one line naming the key and both values: no value in the file mutes an output.
TEST_F (SettingsTest, GainsAndTheOffsetOutsideTheirRangesAreBroughtIntoThemWithOneLine)
{
    struct Case
    {
        const char* key;
        const char* value; // the JSON value; nullptr for a missing key
        double read;
        const char* line;  // what follows "Error: settings.json: ", nullptr for none
    };
    // Gains are clamped to 0..10 and the offset to −86400..86400, with an infinite value going to
    // the nearer bound. Text that is not a number, including "NaN", takes the default, and the
    // printed line quotes the raw JSON value. A missing offset reads 0 silently, but a missing
    // gain prints a line.
    const Case cases[] = {
        // Kept, silently.
        { "tcGain", "0", 0.0, nullptr }, { "tcGain", "1", 1.0, nullptr }, { "tcGain", "10", 10.0, nullptr },
        { "mtGain", "0.5", 0.5, nullptr }, { "tcGain", "\"2.5\"", 2.5, nullptr },
        { "mainOffset", "-86400", -86400.0, nullptr }, { "mainOffset", "86400", 86400.0, nullptr },
        { "mainOffset", "-2.5", -2.5, nullptr }, { "mainOffset", nullptr, 0.0, nullptr },
        // Brought into range.
        { "tcGain", "12", 10.0, "tcGain 12 is outside 0 to 10; it reads as 10" },
        { "tcGain", "10.5", 10.0, "tcGain 10.5 is outside 0 to 10; it reads as 10" },
        { "tcGain", "-0.5", 0.0, "tcGain -0.5 is outside 0 to 10; it reads as 0" },
        { "mtGain", "100", 10.0, "mtGain 100 is outside 0 to 10; it reads as 10" },
        { "mtGain", "-5", 0.0, "mtGain -5 is outside 0 to 10; it reads as 0" },
        { "tcGain", "1e999", 10.0, "tcGain inf is outside 0 to 10; it reads as 10" },
        { "tcGain", "-1e999", 0.0, "tcGain -inf is outside 0 to 10; it reads as 0" },
        { "mainOffset", "86401", 86400.0, "mainOffset 86401 is outside -86400 to 86400; it reads as 86400" },
        { "mainOffset", "-100000", -86400.0, "mainOffset -100000 is outside -86400 to 86400; it reads as -86400" },
        // No number: the default.
        { "tcGain", nullptr, 1.0, "tcGain is missing; it reads as 1" },
        { "mtGain", "\"loud\"", 1.0, "mtGain \"loud\" is not a number; it reads as 1" },
        { "tcGain", "\"NaN\"", 1.0, "tcGain \"NaN\" is not a number; it reads as 1" },
        { "mainOffset", "\"nan\"", 0.0, "mainOffset \"nan\" is not a number; it reads as 0" },
    };

    for (const auto& c : cases)
    {
        // Every other checked key gets a usable value, so the only error line printed can come
        // from the key under test.
        auto object = std::make_unique<juce::DynamicObject>();
        for (const auto* key : { "fps", "tcGain", "mtGain", "mainOffset" })
            object->setProperty (key, juce::String (key) == "fps" ? 25.0 : 1.0);
        object->removeProperty (c.key);
        auto json = juce::JSON::toString (juce::var (object.release()), true);
        if (c.value != nullptr)
            json = json.replace ("}", juce::String (", \"") + c.key + "\": " + c.value + "}");

        testsupport::StdoutCapture capture;
        const auto s = loadText (json);
        const double read = juce::String (c.key) == "tcGain"   ? s.tcGain.load()
                            : juce::String (c.key) == "mtGain" ? s.mtGain.load()
                                                               : s.mainOffset.load();
        EXPECT_EQ (read, c.read) << json;
        // Drops the first printed line, which load prints before any error, so `printed` holds
        // either nothing or exactly one error line.
        auto printed = juce::String (capture.getText()).fromFirstOccurrenceOf ("\n", false, false); // after "Loading..."
        EXPECT_EQ (printed, c.line == nullptr ? juce::String() : "Error: settings.json: " + juce::String (c.line) + "\n")
            << json;
    }
}

TEST_F (SettingsTest, TheRulesForUsableValues)
{
    // Both bounds are inclusive: 0 and maxGain pass, while the next double above maxGain fails.
    EXPECT_TRUE (Settings::isUsableGain (0.0));
    EXPECT_TRUE (Settings::isUsableGain (Settings::maxGain));
    EXPECT_FALSE (Settings::isUsableGain (std::nextafter (Settings::maxGain, 11.0)));
    EXPECT_FALSE (Settings::isUsableGain (-0.001));
    EXPECT_FALSE (Settings::isUsableGain (std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE (Settings::isUsableGain (std::numeric_limits<double>::infinity()));
    EXPECT_TRUE (Settings::isUsableOffset (-Settings::maxOffsetSeconds));
    EXPECT_FALSE (Settings::isUsableOffset (-std::numeric_limits<double>::infinity()));
    EXPECT_FALSE (Settings::isUsableFrameRate (300.0));
    EXPECT_FALSE (Settings::isUsableFrameRate (0.0));

    // The loudest LTC or click sample the outputs make at the highest gain stays finite in a float.
    EXPECT_TRUE (std::isfinite ((float) (1.0 * Settings::maxGain)));

    // A number at the start is read after optional spaces and sign, and trailing text is ignored
    // ("3abc" gives 3). Empty text, a lone sign or dot, NaN, infinity and an overflowing 1e999
    // give no value.
    for (const auto& [text, value] : std::vector<std::pair<const char*, std::optional<double>>> {
             { "1.5", 1.5 }, { " -2", -2.0 }, { "+.5", 0.5 }, { "3abc", 3.0 }, { "1e3", 1000.0 },
             { "", {} }, { "abc", {} }, { ".", {} }, { "-", {} }, { "nan", {} }, { "inf", {} }, { "1e999", {} } })
        EXPECT_EQ (Settings::readLeadingDecimal (text), value) << text;
}

// Rendered, not reasoned: at the highest gain the window and the file take, every LTC and click sample
// the audio thread writes is finite, and LTC still decodes.
TEST (SettingsGain, AtTheHighestGainEveryLtcAndClickSampleStaysFinite)
{
    // liveAfter 0 with three output channels and both gains at the highest value the settings
    // accept.
    testsupport::LtcShowConfig config;
    config.liveAfter = 0.0;
    config.outputChannels = 3;
    testsupport::LtcShow show (config);
    show.routing = { { 0, 1 }, { 1, 2 }, { 2, 1 } };
    show.tcGain = Settings::maxGain;
    show.mtGain = Settings::maxGain;

    float loudest[3] {};
    for (int block = 0; block < 200; ++block) // about 2 s, a click every 20 blocks
    {
        // Beat numbers cycle through 1 to 4: block 0 queues 1, block 20 queues 2, block 60 queues
        // 4, and block 80 queues 1 again.
        if (block % 20 == 0)
            show.beatQueue.tryEnqueue ((uint8_t) (block / 20 % 4 + 1));
        show.renderBlock (512);
        for (int channel = 0; channel < 3; ++channel)
            for (int i = 0; i < 512; ++i)
            {
                const float sample = show.output.getSample (channel, i);
                ASSERT_TRUE (std::isfinite (sample))
                    << "channel " << channel << ", block " << block << ", sample " << i;
                loudest[channel] = std::max (loudest[channel], std::abs (sample));
            }
    }
    // Peaks above 1 show that the gain was applied, and peaks at or below maxGain show it was
    // applied no more than once.
    EXPECT_GT (loudest[0], 1.0f); // the gain did apply
    EXPECT_GT (loudest[1], 1.0f);
    EXPECT_LE (loudest[0], (float) Settings::maxGain);
    EXPECT_LE (loudest[1], (float) Settings::maxGain);
    EXPECT_GE (show.decoded().size(), 40u);
}

TEST_F (SettingsTest, RoutingMembersAreAddedOrOverwrittenByLeadingInteger)
{
    // Routing keys are read by their leading integer and cut to 8 bits; values are read the same
    // way, with true as 1 and an object as 0.
    ASSERT_TRUE (file.replaceWithText (R"({"routing": {"0": 1, "1": "2", "257": 3, "x": 2, " 4": true, "5": 2.9, "6": {"a": 1}}})"));

    Settings s;
    // Members present before load are kept unless the file overwrites them. Here 7 stays; 0 is set
    // by "0" to 1 and then by "x" to 2. "257" cuts to 1 and overwrites the 2 from "1".
    s.routing = { { 7, 1 }, { 0, 2 } };
    ASSERT_TRUE (s.load (file));

    // "257" is channel 1 after the cut to 8 bits and overwrites it; "x" reads as channel 0.
    const std::unordered_map<uint8_t, int> expected { { 0, 2 }, { 1, 3 }, { 4, 1 }, { 5, 2 }, { 6, 0 }, { 7, 1 } };
    EXPECT_EQ (s.routing, expected);

    // A routing that is not an object adds no members; this load starts from a fresh record, so
    // routing stays empty.
    const auto notAnObject = loadText (R"({"routing": [1, 2]})");
    EXPECT_TRUE (notAnObject.routing.empty());
}

TEST_F (SettingsTest, WritesEveryKeyInItsOrderAndReadsBackTheSameRecord)
{
    auto original = makeEveryFieldDiffer(); // a save records the secret's stored form
    // The second argument supplies the audio and MIDI device strings that are written to the file.
    ASSERT_TRUE (original.save (file, { juce::String ("<DEVICESETUP/>"), juce::String ("midi-id") }));

    const auto json = juce::JSON::parse (file.loadFileAsString());
    juce::StringArray keys;
    for (const auto& property : json.getDynamicObject()->getProperties())
        keys.add (property.name.toString());

    EXPECT_EQ (keys.joinIntoString (","),
               "fps,sampleRate,ipAddress,listenMulticast,port,artnetIP,oscIP,oscPort,tcNetIP,sendArtNetTC,"
               "sendMIDITC,sendOSC,sendTCNet,ndiEnabled,abletonlinkEnabled,dualTCMode,fourDecks,deckShift,"
               "cuesFollowBeat,hideCues,scriptingEnabled,mainOffset,tcGain,mtGain,secret,audioDevice,midiDevice,"
               "routing");
    // Numbers and flags are written as JSON ints and bools, not as text.
    EXPECT_TRUE (json["port"].isInt());
    EXPECT_TRUE (json["fourDecks"].isBool());
    // Routing keys are written as decimal strings, in ascending channel order here.
    EXPECT_EQ (juce::JSON::toString (json["routing"], true), R"({"0": 1, "1": 2, "255": 0})");

    Settings loaded;
    ASSERT_TRUE (loaded.load (file));
    expectSameSettings (loaded, original);

    // With no audio device open neither device key is written, and both read back empty.
    ASSERT_TRUE (original.save (file, {}));
    const auto withoutDevices = juce::JSON::parse (file.loadFileAsString());
    EXPECT_FALSE (withoutDevices.hasProperty ("audioDevice"));
    EXPECT_FALSE (withoutDevices.hasProperty ("midiDevice"));
    Settings reloaded;
    ASSERT_TRUE (reloaded.load (file));
    EXPECT_TRUE (reloaded.audioDevice.isEmpty());
    EXPECT_TRUE (reloaded.midiDevice.isEmpty());
}

TEST_F (SettingsTest, DefaultsKeepTheSecretDevicesAndRouting)
{
    auto s = makeEveryFieldDiffer();
    // Resets rates, ports, flags, addresses, gains and the offset, but keeps the secret, both
    // devices and routing.
    s.setDefaults();
    EXPECT_EQ (s.fps.load(), 25.0);
    EXPECT_EQ (s.sampleRate.load(), 48000.0);
    EXPECT_EQ (s.port.load(), 3650);
    EXPECT_EQ (s.oscPort.load(), 9000);
    EXPECT_FALSE (s.listenMulticast.load() || s.sendArtNetTC.load() || s.sendMIDITC.load() || s.sendOSC.load()
                  || s.sendTCNet.load() || s.ndiEnabled.load() || s.abletonlinkEnabled.load() || s.dualTCMode.load()
                  || s.fourDecks.load() || s.deckShift.load() || s.cuesFollowBeat.load() || s.hideCues.load()
                  || s.scriptingEnabled.load());
    for (const auto* address : { &s.ipAddress, &s.artnetIP, &s.oscIP, &s.tcNetIP })
        EXPECT_EQ (*address, "127.0.0.1");
    EXPECT_EQ (s.tcGain.load(), 1.0);
    EXPECT_EQ (s.mtGain.load(), 1.0);
    EXPECT_EQ (s.mainOffset.load(), 0.0);

    EXPECT_EQ (s.secret, secret32);
    EXPECT_EQ (s.audioDevice, "<DEVICESETUP/>");
    EXPECT_EQ (s.midiDevice, "midi-id");
    EXPECT_EQ (s.routing.size(), 3u);
}

TEST_F (SettingsTest, DeckShiftOffsetFollowsTheRecord)
{
    struct Case
    {
        bool deckShift, fourDecks;
        int offset;
    };

    // Without deckShift the offset is 0; with it, the offset is 2 for two decks and 4 for four.
    for (const auto& c : { Case { false, false, 0 }, Case { false, true, 0 }, Case { true, false, 2 }, Case { true, true, 4 } })
    {
        Settings s;
        s.deckShift = c.deckShift;
        s.fourDecks = c.fourDecks;
        EXPECT_EQ (s.getDeckShiftOffset(), c.offset);
    }
}

TEST_F (SettingsTest, TheSecretIsStoredOnlyProtectedAndInAPrivateFile)
{
    Settings s;
    s.secret = secret32;
    ASSERT_TRUE (s.save (file, {}));

    const auto text = file.loadFileAsString();
    // The file holds only the protected form, which platform::SecretProtection recognises, never
    // the 32 clear characters.
    EXPECT_FALSE (text.contains (secret32));
    const auto stored = juce::JSON::parse (text)["secret"].toString();
    EXPECT_TRUE (platform::SecretProtection::isProtected (stored));

    struct stat info {};
    ASSERT_EQ (stat (file.getFullPathName().toRawUTF8(), &info), 0);
    // Only the owner can read or write the file (mode 0600).
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    Settings loaded;
    ASSERT_TRUE (loaded.load (file));
    EXPECT_EQ (loaded.secret, secret32);

    // An empty secret is stored as an empty string.
    loaded.secret = {};
    ASSERT_TRUE (loaded.save (file, {}));
    EXPECT_EQ (juce::JSON::parse (file.loadFileAsString())["secret"].toString(), "");
}

TEST_F (SettingsTest, AClearSecretFromAnOlderFileIsProtectedAtTheNextSave)
{
    auto s = loadText (R"({"fps": 25, "secret": "an old secret in clear"})");
    EXPECT_EQ (s.secret, "an old secret in clear");

    ASSERT_TRUE (s.save (file, {}));
    EXPECT_FALSE (file.loadFileAsString().contains ("an old secret in clear"));
    EXPECT_EQ (loadText (file.loadFileAsString()).secret, "an old secret in clear");
}

TEST_F (SettingsTest, AProtectedSecretThatDoesNotOpenReadsAsEmpty)
{
    Settings s;
    s.secret = secret32;
    ASSERT_TRUE (s.save (file, {}));
    const auto stored = juce::JSON::parse (file.loadFileAsString())["secret"].toString();

    // One character changed in the sealed part, the blob cut short, text that is not base64.
    auto tampered = stored;
    // Changes the character six from the end to 'B' if it is 'A' and to 'A' otherwise, so the text
    // always differs from the stored form.
    const int at = tampered.length() - 6;
    tampered = tampered.replaceSection (at, 1, tampered[at] == 'A' ? "B" : "A");

    for (const auto& bad : { tampered, stored.substring (0, 20), juce::String ("SFZTRUFM!!!") })
    {
        // Load still succeeds for each bad form, but the secret reads as empty.
        const auto loaded = loadText (R"({"secret": ")" + bad + "\"}");
        EXPECT_TRUE (loaded.secret.isEmpty()) << bad;
    }
}

TEST_F (SettingsTest, ASaveThatCannotBeWrittenLeavesTheOldFileByteForByte)
{
    auto s = makeEveryFieldDiffer();
    ASSERT_TRUE (s.save (file, {}));
    const auto before = testsupport::readBytes (file);

    s.fps = 24.0;
    {
        // A 16-byte file size limit makes writing the new file fail partway; the limit is lifted
        // at the end of this scope.
        testsupport::ScopedFileSizeLimit limit (16);
        EXPECT_FALSE (s.save (file, {}));
    }

    EXPECT_EQ (testsupport::readBytes (file), before);
    // Exactly one file matching "settings*" remains, so the failed write left no partial file
    // beside the old one.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "settings*"), 1);
}
