/*
 * GoogleTest GUI tests build SettingsWindowComponent, SettingsWindow and MainComponent on a
 * Settings record and drive them through their controls. Each test types into editors, clicks
 * toggles, choosers and matrix cells, presses Save, and then checks three things: the record
 * handed to onSave, what each field shows afterwards, and anything printed to stdout. The fixture
 * holds one JUCE GUI initialiser for the whole suite and a device manager for each test. saveFrom
 * and expectEqual are the shared route for capturing and comparing saved records. Posted messages
 * are delivered after clicks and device changes so that asynchronous callbacks run before the
 * checks.
 */
#include "app/MainComponent.h"
#include "app/SettingsWindow.h"
#include "support/FakeAudioDeviceType.h"
#include "support/StdoutCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
/** The JSON form without the sealed secret, which differs with every sealing. */
juce::String comparable (const Settings& s)
{
    // Works on a copy so the caller's record keeps its secret, which expectEqual compares on its
    // own.
    auto copy = s;
    copy.secret = {};
    // Turning the JSON into one string lets a single EXPECT_EQ cover every field toJson writes.
    return juce::JSON::toString (copy.toJson ({}));
}

struct SettingsWindowTest : ::testing::Test
{
    // Components need the JUCE message system before they are built, so one GUI initialiser is
    // created before the first test and shared by all of them.
    static void SetUpTestSuite() { juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { juceInit.reset(); }

    /** Every field away from its default, so a control that shows or saves the wrong one shows. */
    static Settings distinctive()
    {
        Settings s;
        s.fps = 29.97;
        s.sampleRate = 44100;
        s.ipAddress = "127.0.0.1";
        s.listenMulticast = true;
        s.port = 3651;
        s.oscPort = 9100;
        s.sendArtNetTC = true;
        s.sendMIDITC = false;
        s.sendOSC = true;
        s.sendTCNet = false;
        s.ndiEnabled = true;
        s.abletonlinkEnabled = false;
        s.dualTCMode = true;
        s.fourDecks = true;
        s.deckShift = false;
        s.cuesFollowBeat = true;
        s.hideCues = false;
        s.scriptingEnabled = true;
        s.artnetIP = "10.0.0.7";
        s.oscIP = "10.0.0.8";
        s.tcNetIP = "127.0.0.1";
        s.midiDevice = "midi id";
        s.audioDevice = "<xml/>";
        // Exactly 32 characters of one byte each, the only length the secret field accepts.
        s.secret = "0123456789abcdef0123456789abcdef";
        s.tcGain = 0.5;
        s.mtGain = 1.25;
        s.mainOffset = -2.5;
        // Each pair maps an output channel to a code, and code n above zero ticks matrix row n -
        // 1. So channel 0 ticks row 0, channel 1 ticks row 1, and channel 2 with code 0 ticks
        // nothing.
        s.routing = { { 0, 1 }, { 1, 2 }, { 2, 0 } };
        return s;
    }

    /** Builds the column, presses "Save" and returns what it handed on. */
    static Settings saveFrom (SettingsWindowComponent& component)
    {
        Settings saved;
        int calls = 0;
        // The lambda captures locals by reference and replaces any earlier onSave, so it only
        // works while this call is running; that is why posted messages are delivered before
        // returning.
        component.onSave = [&] (Settings s)
        {
            saved = s;
            ++calls;
        };
        component.getSaveButton().triggerClick();
        testsupport::deliverPostedMessages();
        // Even a save with a refused field must hand on exactly one record; the refusal tests
        // below rely on this.
        EXPECT_EQ (calls, 1);
        return saved;
    }

    static void expectEqual (const Settings& a, const Settings& b, const std::string& context)
    {
        // A mismatch is tagged with the context string so the failing edit or toggle can be
        // identified.
        EXPECT_EQ (comparable (a), comparable (b)) << context;
        EXPECT_EQ (a.secret, b.secret) << context;
        EXPECT_EQ (a.routing, b.routing) << context;
        // These fields are atomics and are compared by their loaded values, alongside the JSON
        // text.
        EXPECT_EQ (a.sampleRate.load(), b.sampleRate.load()) << context;
        EXPECT_EQ (a.dualTCMode.load(), b.dualTCMode.load()) << context;
    }

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
    // A fresh device manager that is never opened, so the matrix count comes only from the
    // routing; tests that need an open device build their own.
    juce::AudioDeviceManager deviceManager;
};

} // namespace

TEST_F (SettingsWindowTest, EveryControlShowsItsSettingUnderItsCaption)
{
    const auto settings = distinctive();
    // No setSize is called, so these checks see the controls exactly as the constructor filled
    // them.
    SettingsWindowComponent component (&settings, &deviceManager);

    struct Row
    {
        const char* caption;
        juce::String shown, expected;
    };
    const std::vector<Row> rows {
        { "Port", component.getPortEditor().getText(), "3651" },
        { "FPS", component.getFpsEditor().getText(), "29.97" },
        { "Artnet Network IP", component.getArtnetIpEditor().getText(), "10.0.0.7" },
        { "OSC Destination IP", component.getOscIpEditor().getText(), "10.0.0.8" },
        { "OSC Port", component.getOscPortEditor().getText(), "9100" },
        { "Global Offset Time (S)", component.getOffsetEditor().getText(), "-2.5" },
        { "Timecode Gain", component.getTcGainEditor().getText(), "0.5" },
        { "Metronome Gain", component.getMtGainEditor().getText(), "1.25" },
        { "Listen Network IP", component.getListenIpBox().getText(), "127.0.0.1" },
        { "TCNet Network IP", component.getTcNetIpBox().getText(), "127.0.0.1" },
        { "Multicast Client", component.getMulticastToggle().getToggleState() ? "on" : "off", "on" },
        { "Version", component.getVersionLabel().getText(), "1.0.0" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (row.shown, row.expected) << row.caption;

    // Every caption is on the column, shown.
    juce::StringArray captions;
    // Only visible labels that are direct children count, so a hidden or nested caption fails the
    // check below.
    for (auto* child : component.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isVisible())
            captions.add (label->getText());
    // The version text is included because it is shown by a Label child like the captions.
    for (const auto* caption : { "Listen Network IP", "Port", "FPS", "Artnet Network IP", "OSC Destination IP",
                                 "OSC Port", "TCNet Network IP", "Global Offset Time (S)", "Timecode Gain",
                                 "Metronome Gain", "Channel Matrix", "Encryption Secret (32 Characters)", "1.0.0" })
        EXPECT_TRUE (captions.contains (caption)) << caption;

    // The order must match getToggles, since the entries are compared by index.
    const std::vector<std::pair<const char*, bool>> toggles {
        { "Send ArtNet TC", true },     { "Send MIDI TC", false },     { "Send OSC", true },
        { "Send TCNet", false },        { "Enable NDI", true },        { "Enable Link", false },
        { "Dual TC Mode", true },       { "Enable Four Decks", true }, { "Enable Deck Shift", false },
        { "Cues Follow Beat", true },   { "Hide Cues on Output", false }, { "Enable Scripting", true },
    };
    const auto shownToggles = component.getToggles();
    // ASSERT rather than EXPECT, because the loop below indexes both vectors.
    ASSERT_EQ (shownToggles.size(), toggles.size());
    for (size_t i = 0; i < toggles.size(); ++i)
    {
        const auto& button = shownToggles[i].button;
        EXPECT_EQ (button.getButtonText(), toggles[i].first);
        EXPECT_EQ (button.getToggleState(), toggles[i].second) << toggles[i].first;
        EXPECT_EQ (button.isVisible(), i != 6) << toggles[i].first; // dualTCMode is kept, never shown
    }

    // Three routing entries give three channel columns; channels 0 and 1 carry codes 1 and 2, so
    // they tick rows 0 and 1.
    EXPECT_EQ (component.getChannelMatrix().getNumChannels(), 3);
    EXPECT_TRUE (component.getChannelMatrix().isTicked (0, 0));
    EXPECT_TRUE (component.getChannelMatrix().isTicked (1, 1));
}

TEST_F (SettingsWindowTest, SaveHandsOnARecordEqualToTheEditedOne)
{
    const auto settings = distinctive();
    SettingsWindowComponent component (&settings, &deviceManager);

    // expected is changed alongside every later edit, so each save is checked against all edits
    // made so far, not just the latest one.
    auto expected = distinctive();
    // Saving hands on no audio or MIDI device state, so both are cleared here.
    expected.audioDevice = {};
    expected.midiDevice = {};

    // Untouched: the live record, less the device states.
    expectEqual (saveFrom (component), expected, "untouched");

    // Each toggle flipped on its own comes back flipped, the others as they were.
    for (auto& [button, setting] : component.getToggles())
    {
        // The hidden dual TC toggle is skipped; clicking it would test a control the operator
        // cannot reach.
        if (! button.isVisible())
            continue;
        button.triggerClick();
        testsupport::deliverPostedMessages();
        // setting points to an atomic member of Settings, so the expected value is read and
        // flipped through that pointer.
        expected.*setting = ! (expected.*setting).load();
        expectEqual (saveFrom (component), expected, button.getButtonText().toStdString());
    }

    // Each text field.
    struct Edit
    {
        juce::TextEditor& editor;
        const char* text;
        std::function<void (Settings&)> apply;
    };
    // IP fields are saved exactly as typed, surrounding spaces and non-address text included,
    // unlike the number fields tested below.
    const std::vector<Edit> edits {
        { component.getPortEditor(), "4000", [] (Settings& s) { s.port = 4000; } },
        { component.getOscPortEditor(), "7001", [] (Settings& s) { s.oscPort = 7001; } },
        { component.getFpsEditor(), "24", [] (Settings& s) { s.fps = 24.0; } },
        { component.getArtnetIpEditor(), " 192.168.1.20 ", [] (Settings& s) { s.artnetIP = " 192.168.1.20 "; } },
        { component.getOscIpEditor(), "not an address", [] (Settings& s) { s.oscIP = "not an address"; } },
        { component.getOffsetEditor(), "1.5", [] (Settings& s) { s.mainOffset = 1.5; } },
        { component.getTcGainEditor(), "0.25", [] (Settings& s) { s.tcGain = 0.25; } },
        { component.getMtGainEditor(), "2", [] (Settings& s) { s.mtGain = 2.0; } },
        { component.getSecretEditor(), "ZYXWVUTSRQPONMLKJIHGFEDCBAzyxwvu", [] (Settings& s) { s.secret = "ZYXWVUTSRQPONMLKJIHGFEDCBAzyxwvu"; } },
        { component.getSecretEditor(), "", [] (Settings& s) { s.secret = ""; } },
    };
    for (const auto& edit : edits)
    {
        // The second argument sends change notifications, as typing would.
        edit.editor.setText (edit.text, true);
        edit.apply (expected);
        expectEqual (saveFrom (component), expected, edit.text);
    }

    // The two address choosers, with 127.0.0.1 in them, and a matrix click.
    component.getListenIpBox().setSelectedId (1, juce::sendNotificationSync);
    component.getTcNetIpBox().setSelectedId (1, juce::sendNotificationSync);
    component.getChannelMatrix().clickCell (0, 2);
    // Clicking row 0 in column 2 sets channel 2 to code 1 (row + 1), replacing its earlier 0.
    expected.routing[2] = 1;
    const auto saved = saveFrom (component);
    expectEqual (saved, expected, "choosers and matrix");
    EXPECT_EQ (saved.ipAddress, "127.0.0.1");
    EXPECT_EQ (saved.tcNetIP, "127.0.0.1");
}

// Each port case gets a fresh window, so every refusal falls back to the port the window opened
// with.
TEST_F (SettingsWindowTest, APortFieldTakesAWholeNumberFrom1To65535ThatCollidesWithNeitherInputPort)
{
    // The window opens with the deck port 3651 and the OSC port 9100 (its input on 9101).
    struct PortCase
    {
        bool oscField;
        const char* text;
        // A null reason marks a port that is taken; the refusal cases are grouped first by format,
        // then by clash.
        const char* why; // nullptr: taken; else the line's reason, and the field shows its saved port again
    };
    const char* const notAPort = "is not a whole number from 1 to 65535";
    // Worked cases: " 4001 " is trimmed and taken as 4001, but "+4001", "36.5" and "3650abc" are
    // refused. An OSC port of 65535 is refused because its input port would be 65535 + 1.
    const std::vector<PortCase> ports {
        { false, "4000", nullptr }, { false, " 4001 ", nullptr }, { false, "65535", nullptr }, { false, "1", nullptr },
        { true, "7001", nullptr },  { true, "65534", nullptr },
        { false, "3650abc", notAPort }, { false, "+4001", notAPort }, { false, "0", notAPort }, { false, "", notAPort },
        { false, "abc", notAPort },     { false, "-1", notAPort },    { false, "65536", notAPort }, { false, "70000", notAPort },
        { false, "36.5", notAPort },    { false, "99999999999999999999", notAPort }, { true, "9000x", notAPort },
        { false, "9101", "the deck port 9101 is the OSC input port (OSC port + 1)" },
        { false, "9100", "the OSC port 9100 is the deck port" },
        { true, "3650", "the deck port 3651 is the OSC input port (OSC port + 1)" },
        { true, "3651", "the OSC port 3651 is the deck port" },
        { true, "65535", "the OSC input would need port 65536" },
    };
    const auto settings = distinctive();
    for (const auto& c : ports)
    {
        SettingsWindowComponent component (&settings, &deviceManager);
        auto& editor = c.oscField ? component.getOscPortEditor() : component.getPortEditor();
        editor.setText (c.text);
        // The capture starts after setText, so only what the save prints is recorded.
        testsupport::StdoutCapture capture;
        const auto saved = saveFrom (component);
        const auto printed = capture.getText();

        const int savedPort = c.oscField ? 9100 : 3651;
        // For a taken port the expected value is the trimmed text as an int; for a refused one it
        // is the opened port.
        const int taken = c.why == nullptr ? juce::String (c.text).trim().getIntValue() : savedPort;
        EXPECT_EQ ((int) (c.oscField ? saved.oscPort : saved.port).load(), taken) << c.text;
        // Editing one port field never changes the other.
        EXPECT_EQ ((int) (c.oscField ? saved.port : saved.oscPort).load(), c.oscField ? 3651 : 9100) << c.text;
        if (c.why == nullptr)
        {
            // A taken port is not rewritten in its field, so " 4001 " still shows with its spaces.
            EXPECT_EQ (editor.getText(), c.text);
            EXPECT_EQ (printed, "");
        }
        else
        {
            EXPECT_EQ (editor.getText(), juce::String (savedPort)) << c.text;
            // A format refusal quotes the text. For "0" on the deck port the line is: Error: Port:
            // "0" is not a whole number from 1 to 65535; it keeps 3651.
            const auto reason = c.why == notAPort ? "\"" + juce::String (c.text) + "\" " + notAPort : juce::String (c.why);
            EXPECT_EQ (printed, ("Error: " + juce::String (c.oscField ? "OSC Port" : "Port") + ": " + reason + "; it keeps "
                                 + juce::String (savedPort) + "\n").toStdString());
        }
    }

    // A refused port falls back to the last port this window saved, not the one it opened with.
    SettingsWindowComponent component (&settings, &deviceManager);
    component.getPortEditor().setText ("5000");
    // Saving 5000 makes 5000 the fallback, so the refused "0" on the next save restores 5000
    // rather than the opened 3651.
    EXPECT_EQ (saveFrom (component).port.load(), 5000);
    component.getPortEditor().setText ("0");
    EXPECT_EQ (saveFrom (component).port.load(), 5000);
    EXPECT_EQ (component.getPortEditor().getText(), "5000");
}

TEST_F (SettingsWindowTest, ASecretThatIsNot32BytesIsRefusedAtSaveSayingTheChatNeeds32)
{
    const auto twoByte = juce::String::fromUTF8 ("\xc3\xa9"); // one character, two bytes
    struct SecretCase
    {
        juce::String text;
        int bytes; // -1: taken
    };
    // Length is counted in UTF-8 bytes, not characters. Sixteen two-byte characters make 32 bytes
    // and are taken; thirty-two of them make 64 bytes and are refused.
    const std::vector<SecretCase> secrets {
        { "ZYXWVUTSRQPONMLKJIHGFEDCBAzyxwvu", -1 }, { "", -1 }, { juce::String::repeatedString (twoByte, 16), -1 },
        { "short", 5 }, { "ZYXWVUTSRQPONMLKJIHGFEDCBAzyxwv", 31 }, { "ZYXWVUTSRQPONMLKJIHGFEDCBAzyxwvut", 33 },
        { juce::String::repeatedString (twoByte, 32), 64 }, // 32 characters, but not 32 bytes
    };
    const auto settings = distinctive();
    for (const auto& c : secrets)
    {
        SettingsWindowComponent component (&settings, &deviceManager);
        component.getSecretEditor().setText (c.text);
        testsupport::StdoutCapture capture;
        const auto saved = saveFrom (component);
        const auto printed = capture.getText();
        // A refused secret leaves the opened secret both in the saved record and in the field.
        EXPECT_EQ (saved.secret, c.bytes < 0 ? c.text : settings.secret) << c.text;
        EXPECT_EQ (component.getSecretEditor().getText(), c.bytes < 0 ? c.text : settings.secret) << c.text;
        EXPECT_EQ (printed, c.bytes < 0 ? std::string()
                                        : "Error: Secret: the chat needs a secret of exactly 32 bytes, and this one has "
                                              + std::to_string (c.bytes) + "; it keeps the one it had\n")
            << c.text;
        // Checks that the error line never echoes the typed secret. std::string::find with an
        // empty needle returns 0, which is why the empty case searches for a different needle.
        EXPECT_EQ (printed.find (c.text.toStdString().empty() ? "\x01" : c.text.toStdString()), std::string::npos);
    }
    SettingsWindowComponent component (&settings, &deviceManager);
    // The field's tooltip states the required length up front, before any refusal happens.
    EXPECT_TRUE (component.getSecretEditor().getTooltip().contains ("32 bytes"));
}

TEST_F (SettingsWindowTest, AFrameRateGainOrOffsetTheOutputsCannotUseIsNotAppliedAndItsFieldShowsTheSavedValue)
{
    enum Field
    {
        fps,
        tcGain,
        mtGain,
        offset
    };
    struct Case
    {
        Field field;
        const char* text;
        std::optional<double> applied; // nothing: refused, the saved value stays and shows again
    };
    // Frame rates are read leniently: " 25fps" gives 25 and "+30" gives 30. Only the five listed
    // rates are taken, so "29.9", "50" and "60" are refused. Gains accept 0 to 10 inclusive, so
    // "10" is taken and "10.001" refused. The offset accepts -86400 to 86400 inclusive.
    const std::vector<Case> cases {
        // The rates the outputs count in, read leniently.
        { fps, "24", 24.0 }, { fps, "25", 25.0 }, { fps, "29.97", 29.97 }, { fps, "30", 30.0 },
        { fps, "23.976", 23.976 }, { fps, " 25fps", 25.0 }, { fps, "+30", 30.0 },
        // Any other rate.
        { fps, "300", {} }, { fps, "23", {} }, { fps, "0", {} }, { fps, "", {} }, { fps, "fast", {} },
        { fps, "1e999", {} }, { fps, "nan", {} }, { fps, "inf", {} }, { fps, "-25", {} }, { fps, "29.9", {} },
        { fps, "50", {} }, { fps, "60", {} },
        // Gains: 0 to 10, finite.
        { tcGain, "0", 0.0 }, { tcGain, "0.25", 0.25 }, { tcGain, "10", 10.0 }, { mtGain, "2", 2.0 },
        { mtGain, ".5", 0.5 },
        { tcGain, "1e39", {} }, { tcGain, "1e999", {} }, { tcGain, "-1e999", {} }, { tcGain, "nan", {} },
        { tcGain, "NaN", {} }, { tcGain, "inf", {} }, { tcGain, "infinity", {} }, { tcGain, "-0.5", {} },
        { tcGain, "10.001", {} }, { tcGain, "", {} }, { tcGain, "abc", {} },
        { mtGain, "-5", {} }, { mtGain, "1e39", {} }, { mtGain, "nan", {} }, { mtGain, "11", {} },
        // The offset: within 24 hours either way.
        { offset, "1.5", 1.5 }, { offset, "-86400", -86400.0 }, { offset, "86400", 86400.0 }, { offset, "0", 0.0 },
        { offset, "86400.5", {} }, { offset, "-1e39", {} }, { offset, "nan", {} }, { offset, "inf", {} },
        { offset, "", {} }, { offset, "x", {} },
    };

    const auto settings = distinctive(); // fps 29.97, tcGain 0.5, mtGain 1.25, mainOffset -2.5
    for (const auto& c : cases)
    {
        SettingsWindowComponent component (&settings, &deviceManager);
        // The array order follows the Field enumerators, so c.field picks the matching editor.
        juce::TextEditor* editors[] = { &component.getFpsEditor(), &component.getTcGainEditor(),
                                        &component.getMtGainEditor(), &component.getOffsetEditor() };
        auto& editor = *editors[c.field];
        editor.setText (c.text);

        const auto saved = saveFrom (component);
        const double values[] = { saved.fps.load(), saved.tcGain.load(), saved.mtGain.load(), saved.mainOffset.load() };
        // These match distinctive's fps, gains and offset, and are the values a refusal falls back
        // to.
        const double before[] = { 29.97, 0.5, 1.25, -2.5 };
        const double expected = c.applied.value_or (before[c.field]);
        EXPECT_EQ (values[c.field], expected) << c.text;
        // A taken value shows as typed, for example " 25fps"; a refused one shows the saved value
        // as text, for example "29.97".
        EXPECT_EQ (editor.getText(), c.applied.has_value() ? juce::String (c.text) : juce::String (before[c.field])) << c.text;

        // The other values stay as they were.
        for (int other = fps; other <= offset; ++other)
        {
            if (other != c.field)
            {
                EXPECT_EQ (values[other], before[other]) << c.text << " field " << other;
            }
        }
    }

    // A refused value falls back to the last value this window saved, not the one it opened with.
    SettingsWindowComponent component (&settings, &deviceManager);
    component.getTcGainEditor().setText ("2.5");
    component.getFpsEditor().setText ("24");
    // The first save makes 2.5 and 24 the values any later refusal falls back to.
    EXPECT_EQ (saveFrom (component).tcGain.load(), 2.5);
    component.getTcGainEditor().setText ("1e39");
    component.getFpsEditor().setText ("300");
    const auto saved = saveFrom (component);
    // Both the refused gain and the refused rate fall back to the last saved values, not to the
    // opened 0.5 and 29.97.
    EXPECT_EQ (saved.tcGain.load(), 2.5);
    EXPECT_EQ (saved.fps.load(), 24.0);
    EXPECT_EQ (component.getTcGainEditor().getText(), "2.5");
    EXPECT_EQ (component.getFpsEditor().getText(), "24");
}

TEST_F (SettingsWindowTest, TheFieldsOfRefusableValuesStateTheirRange)
{
    const auto settings = distinctive();
    SettingsWindowComponent component (&settings, &deviceManager);
    // The tooltip is streamed on failure so the actual wording is visible.
    EXPECT_TRUE (component.getTcGainEditor().getTooltip().contains ("0 to 10")) << component.getTcGainEditor().getTooltip();
    EXPECT_TRUE (component.getMtGainEditor().getTooltip().contains ("0 to 10"));
    EXPECT_TRUE (component.getOffsetEditor().getTooltip().contains ("-86400 to 86400"));
    EXPECT_TRUE (component.getFpsEditor().getTooltip().contains ("23.976, 24, 25, 29.97 or 30"));
    EXPECT_TRUE (component.getPortEditor().getTooltip().contains ("1 to 65535"));
}

TEST_F (SettingsWindowTest, AnUntouchedSaveDiffersFromTheLiveRecordOnlyWhereItMust)
{
    auto live = distinctive();
    // 23 is not an accepted rate; the untouched save below hands on 30 instead.
    live.fps = 23.0;
    // An address no adapter holds cannot be selected in a chooser, so the chooser falls back to
    // its loopback entry.
    live.ipAddress = "203.0.113.9"; // no adapter of this machine has it
    live.tcNetIP = "203.0.113.10";
    live.routing = { { 0, 2 }, { 200, 7 } }; // two entries: two columns, channel 201's entry dropped
    SettingsWindowComponent component (&live, &deviceManager);
    // The choosers show the fallback before any save, so the operator sees what will be saved.
    EXPECT_EQ (component.getListenIpBox().getText(), "127.0.0.1");
    EXPECT_EQ (component.getTcNetIpBox().getText(), "127.0.0.1");

    const auto saved = saveFrom (component);
    EXPECT_EQ (saved.fps.load(), 30.0);
    EXPECT_EQ (saved.ipAddress, "127.0.0.1");
    EXPECT_EQ (saved.tcNetIP, "127.0.0.1");
    EXPECT_TRUE (saved.audioDevice.isEmpty());
    EXPECT_TRUE (saved.midiDevice.isEmpty());
    // Two entries give two columns: channel 0 keeps code 2, and channel 1 has no entry and so gets
    // code 0.
    EXPECT_EQ (saved.routing, (ChannelSourceMatrix::Routing { { 0, 2 }, { 1, 0 } }));

    auto expected = live;
    expected.fps = 30.0;
    expected.ipAddress = "127.0.0.1";
    expected.tcNetIP = "127.0.0.1";
    expected.audioDevice = {};
    expected.midiDevice = {};
    // Routing is taken from the save itself; its exact value was already checked just above.
    expected.routing = saved.routing;
    EXPECT_EQ (comparable (saved), comparable (expected));
    EXPECT_EQ (saved.secret, expected.secret);
}

TEST_F (SettingsWindowTest, TheSecretIsShownMaskedWhateverItIs)
{
    auto one = distinctive();
    auto other = distinctive();
    // Equal length means masking alone can make the two fields look the same.
    other.secret = "ZYXWVUTSRQPONMLKJIHGFEDCBAzyxwvu"; // same length, every character different
    SettingsWindowComponent a (&one, &deviceManager), b (&other, &deviceManager);
    // Sizing the components lays out the secret editor, so the snapshots have real bounds.
    for (auto* c : { &a, &b })
        c->setSize (400, 1780);

    // A non-zero password character means the editor draws masked text.
    EXPECT_NE (a.getSecretEditor().getPasswordCharacter(), 0u);
    const auto area = a.getSecretEditor().getLocalBounds();
    const auto imageA = a.getSecretEditor().createComponentSnapshot (area);
    const auto imageB = b.getSecretEditor().createComponentSnapshot (area);
    bool differs = false;
    // Pixel-by-pixel comparison stops at the first difference.
    for (int y = 0; y < area.getHeight() && ! differs; ++y)
        for (int x = 0; x < area.getWidth() && ! differs; ++x)
            differs = imageA.getPixelAt (x, y) != imageB.getPixelAt (x, y);
    EXPECT_FALSE (differs) << "the two secrets look different on screen";
    EXPECT_EQ (a.getSecretEditor().getText(), one.secret); // typed in clear, held in clear
}

TEST_F (SettingsWindowTest, TheColumnSettlesAt1780AndTheMatrixAtItsGrid)
{
    const auto settings = distinctive();
    // The start heights lie below, around and above 1780, and each must end at 1780.
    for (int startHeight : { 1300, 500, 1779, 1781, 3000 })
    {
        SettingsWindowComponent component (&settings, &deviceManager);
        component.setSize (400, startHeight);
        EXPECT_EQ (component.getHeight(), 1780) << startHeight;
        // The device selector sits below the Save button, which ends at y 1230 (1200 + 30).
        EXPECT_EQ (component.getDeviceSelector().getBounds().getPosition(), juce::Point<int> (20, 1230));
        EXPECT_EQ (component.getMatrixViewport().getBounds(), juce::Rectangle<int> (20, 1020, 360, 100));
        EXPECT_EQ (component.getSaveButton().getBounds(), juce::Rectangle<int> (20, 1200, 360, 30));
        EXPECT_EQ (component.getVersionLabel().getBounds(), juce::Rectangle<int> (0, 1740, 400, 20));
        // The matrix is 80 plus 60 per channel wide, and 24 plus 30 per source row high, so three
        // channels and two rows give 260 by 84.
        EXPECT_EQ (component.getChannelMatrix().getBounds().getWidth(), 80 + 60 * 3);
        EXPECT_EQ (component.getChannelMatrix().getBounds().getHeight(), 24 + 30 * 2);
    }
}

TEST_F (SettingsWindowTest, TheMatrixFollowsTheActiveOutputChannelsOfTheDevice)
{
    juce::AudioDeviceManager manager;
    // A fake device type keeps the test free of real audio hardware; later the test enables eight
    // outputs on it.
    manager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (8));
    manager.setCurrentAudioDeviceType (FakeAudioDeviceType::typeName, true);

    auto settings = distinctive();
    settings.routing = { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 }, { 5, 1 } };
    SettingsWindowComponent component (&settings, &manager);
    component.setSize (400, 1780);
    // Before any device opens, the six routing entries alone set six columns.
    ASSERT_EQ (component.getChannelMatrix().getNumChannels(), 6);

    // Opening with two outputs shrinks the matrix to two columns once the posted change message
    // has been delivered.
    ASSERT_EQ (manager.initialise (0, 2, nullptr, false), juce::String());
    testsupport::deliverPostedMessages();
    EXPECT_EQ (component.getChannelMatrix().getNumChannels(), 2);
    EXPECT_EQ (component.getChannelMatrix().getWidth(), 80 + 60 * 2);

    auto setup = manager.getAudioDeviceSetup();
    setup.useDefaultOutputChannels = false;
    // Selecting all eight outputs by hand regrows the matrix to eight columns.
    setup.outputChannels.setRange (0, 8, true);
    ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
    testsupport::deliverPostedMessages();
    EXPECT_EQ (component.getChannelMatrix().getNumChannels(), 8);
    EXPECT_FALSE (component.getChannelMatrix().isTicked (0, 5)); // lost when the count went to 2

    component.getChannelMatrix().clickCell (1, 7);
    // Channel 5 lost its code 1 when the count dropped to two, so it comes back as 0. Channels 6
    // and 7 are new, and clicking row 1 in column 7 gives channel 7 code 2.
    EXPECT_EQ (saveFrom (component).routing, (ChannelSourceMatrix::Routing {
                                                 { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 }, { 5, 0 }, { 6, 0 }, { 7, 2 } }));

    // Without a device the count stays.
    manager.closeAudioDevice();
    testsupport::deliverPostedMessages();
    EXPECT_EQ (component.getChannelMatrix().getNumChannels(), 8);
}

TEST_F (SettingsWindowTest, OpenedOnAnOpenDeviceTheMatrixShowsItsOutputsAndKeepsEverySavedRoute)
{
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (8));
    manager.setCurrentAudioDeviceType (FakeAudioDeviceType::typeName, true);
    ASSERT_EQ (manager.initialise (0, 2, nullptr, false), juce::String());

    struct Case
    {
        const char* name;
        ChannelSourceMatrix::Routing routing;
        int columns;
    };
    // With two open outputs, the columns are whichever is larger, the output count or the number
    // of routing entries: an empty routing or one entry gives 2, and six entries give 6.
    const Case cases[] = {
        { "a first start, nothing routed yet", {}, 2 },
        { "fewer routes than outputs", { { 0, 1 } }, 2 },
        { "routes beyond the outputs", { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 }, { 5, 1 } }, 6 },
    };
    for (const auto& c : cases)
    {
        auto settings = distinctive();
        settings.routing = c.routing;
        SettingsWindowComponent component (&settings, &manager);
        component.setSize (400, 1780);
        EXPECT_EQ (component.getChannelMatrix().getNumChannels(), c.columns) << c.name;
        for (const auto& [channel, code] : c.routing)
            EXPECT_EQ (component.getChannelMatrix().isTicked (0, channel), code == 1) << c.name;
    }
}

TEST_F (SettingsWindowTest, TheWindowScrollsOverTheColumnAndItsCloseButtonCallsOnClose)
{
    const auto settings = distinctive();
    // The window is visible as soon as it is constructed, without a separate call to show it.
    auto window = std::make_unique<SettingsWindow> ("Settings", juce::Colour (0xffd3d3d3),
                                                    juce::DocumentWindow::allButtons, &settings, &deviceManager);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getName(), "Settings");
    EXPECT_EQ (window->getWidth(), 400);
    EXPECT_EQ (window->getContent().getHeight(), 1780);
    // The 1780-high column is taller than the 1200 maximum height, so it scrolls vertically; the
    // fixed 400 width needs no horizontal bar.
    EXPECT_TRUE (window->getViewport().isVerticalScrollBarShown());
    EXPECT_FALSE (window->getViewport().isHorizontalScrollBarShown());
    EXPECT_EQ (window->getConstrainer()->getMinimumWidth(), 400);
    EXPECT_EQ (window->getConstrainer()->getMaximumHeight(), 1200);

    Settings handedOn;
    window->onSave = [&] (Settings s) { handedOn = s; };
    window->getContent().getOscIpEditor().setText ("10.9.9.9");
    window->getContent().getSaveButton().triggerClick();
    testsupport::deliverPostedMessages();
    EXPECT_EQ (handedOn.oscIP, "10.9.9.9");
    EXPECT_TRUE (window->isVisible()); // the window stays open after a save

    int closes = 0;
    window->onClose = [&] { ++closes; };
    // closeButtonPressed only calls onClose here; this window is not deleted by it.
    window->closeButtonPressed();
    EXPECT_EQ (closes, 1);
    window->onClose = nullptr;
    // With no callback set, pressing close must not fail.
    window->closeButtonPressed(); // nothing without a callback
}

// The operator's path: "Settings" opens the window once, "Save" changes what the program does, the
// close button deletes the window.
TEST_F (SettingsWindowTest, SaveInTheProgramsWindowAppliesTheSettingsAndKeepsTheSocketsOnAGoodPort)
{
    // The program saves to a settings file under the temporary home, so clearing it first keeps
    // earlier tests' files from being loaded.
    testsupport::clearTemporaryHome();
    // MainComponent is built with an empty callback.
    auto main = std::make_unique<MainComponent> ([] {});
    main->getSettingsButton().triggerClick();
    testsupport::deliverPostedMessages();
    auto* window = main->getSettingsWindow();
    ASSERT_NE (window, nullptr);
    main->getSettingsButton().triggerClick(); // a second click brings the same window forward
    testsupport::deliverPostedMessages();
    EXPECT_EQ (main->getSettingsWindow(), window);

    auto& content = window->getContent();
    content.getArtnetIpEditor().setText ("10.20.30.40");
    // "0" is refused, so the port stays at the one main started with, which the checks below show
    // as 3650.
    content.getPortEditor().setText ("0");
    content.getOscPortEditor().setText ("9200");
    for (auto& [button, setting] : content.getToggles())
        if (button.getButtonText() == "Send ArtNet TC")
            button.setToggleState (true, juce::sendNotificationSync);
    content.getSaveButton().triggerClick();
    testsupport::deliverPostedMessages();

    // The broadcast address is the ArtNet IP with its last octet set to 255.
    EXPECT_EQ (main->getArtnetBroadcastAddress(), "10.20.30.255");
    EXPECT_TRUE (main->getSettings().sendArtNetTC.load());
    EXPECT_EQ (main->getSettings().port.load(), 3650); // "0" was not applied
    EXPECT_EQ (main->getSettings().oscPort.load(), 9200);
    EXPECT_EQ (content.getPortEditor().getText(), "3650");
    // The save also writes the settings file, which is reread here to check the stored values.
    const auto json = juce::JSON::parse (Settings::getDefaultFile().loadFileAsString());
    EXPECT_EQ (json["artnetIP"].toString(), "10.20.30.40");
    EXPECT_EQ ((int) json["port"], 3650);
    EXPECT_EQ ((int) json["oscPort"], 9200);

    window->closeButtonPressed();
    // Closing from inside the program clears its pointer to the window, so the next Settings click
    // would open a new one.
    EXPECT_EQ (main->getSettingsWindow(), nullptr);
}
