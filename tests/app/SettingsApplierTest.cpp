/*
 * Runs SettingsApplier against a RecordingProgram whose hooks append named steps to a log instead
 * of driving network, NDI, LTC, TCNet or Link parts. Some step texts include the live record's
 * frame rate or the broadcast address as they are when the hook runs. That lets the expected lists
 * pin both the call order and the moment the live record is replaced: stopNetwork still sees the
 * old rate, while startNetwork and setupLtcEncoder see the new one. The second test checks which
 * live fields come from the applied settings and which from the open devices, and that the derived
 * offset and broadcast address follow the new record.
 */
#include "app/SettingsApplier.h"

#include "common/BroadcastAddress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The running parts as a log of what the applier asked of them, each step with what the live record
// held at that moment.
struct RecordingProgram
{
    // A known starting record: two decks, 25 fps, an Art-Net IP, and device strings marked "old"
    // so any replacement shows.
    RecordingProgram()
    {
        live.setDefaults();
        live.fourDecks = false;
        live.fps = 25.0;
        live.artnetIP = "10.0.0.7";
        live.audioDevice = "old audio";
        live.midiDevice = "old midi";
    }

    // The applier gets this object's live record, lock, broadcast address and shift offset. The
    // tests read those fields back after apply, so the applier's changes must land here.
    SettingsApplier makeApplier()
    {
        SettingsApplier::Hooks hooks;
        // Each hook captures `this` through this lambda, so a RecordingProgram must outlive any
        // applier it made.
        auto step = [this] (std::string name) { log.push_back (name); };
        // fps() is read when the hook runs, not when it is built. That is why stopNetwork logs 25
        // while a later startNetwork can log 30.
        hooks.stopNetwork = [=] { step ("stopNetwork with fps " + fps()); };
        hooks.startNetwork = [=] { step ("startNetwork with fps " + fps() + " to " + artnetBroadcastAddress.toStdString()); };
        hooks.stopNdi = [=] { step ("stopNdi"); };
        hooks.startNdi = [=] { step ("startNdi"); };
        // The two queries return the flags set by the test and log nothing, so they never appear
        // in the expected steps.
        hooks.isNdiRunning = [this] { return ndiRunning; };
        hooks.showDeckCount = [=] (bool four) { step (four ? "showDeckCount 4" : "showDeckCount 2"); };
        hooks.layOutDeckCount = [=] (bool four) { step (four ? "layOutDeckCount 4" : "layOutDeckCount 2"); };
        hooks.setupLtcEncoder = [=] { step ("setupLtcEncoder with fps " + fps()); };
        // Whatever this returns is what the live record's device fields end up holding; the second
        // test checks that.
        hooks.devicesToSave = [this] { return devices; };
        hooks.showFrameRate = [=] (double rate) { step ("showFrameRate " + juce::String (rate).toStdString()); };
        hooks.startTcnet = [=] (const juce::String& ip) { step ("startTcnet " + ip.toStdString()); };
        hooks.stopTcnet = [=] { step ("stopTcnet"); };
        hooks.isLinkEnabled = [this] { return linkEnabled; };
        hooks.setLinkEnabled = [=] (bool on) { step (on ? "setLinkEnabled on" : "setLinkEnabled off"); };
        hooks.setLinkTempo = [=] (double bpm) { step ("setLinkTempo " + juce::String (bpm).toStdString()); };
        hooks.applyScriptEngineSettings = [=] { step ("applyScriptEngineSettings to " + artnetBroadcastAddress.toStdString()); };
        return { { live, audioLock, artnetBroadcastAddress, deckShiftOffset }, hooks };
    }

    // juce::String of 25.0 prints "25" and of 29.97 prints "29.97", which is the form the expected
    // step texts use.
    std::string fps() const { return juce::String (live.fps.load()).toStdString(); }

    Settings live;
    juce::CriticalSection audioLock;
    juce::String artnetBroadcastAddress;
    // Starts at 0 so the second test can see that apply set it to something else.
    uint8_t deckShiftOffset = 0;
    bool ndiRunning = false, linkEnabled = false;
    Settings::SavedDevices devices;
    std::vector<std::string> log;
};

TEST (SettingsApplier, StopsWhatReadsTheRecordThenReplacesItThenStartsAndFollows)
{
    struct Case
    {
        const char* name;
        std::function<void (Settings&)> change;
        bool ndiRunning, linkEnabled;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        { "four decks, 30 fps, TCNet, NDI and Link on",
          [] (Settings& s)
          {
              // With NDI and Link off beforehand, NDI is stopped and the deck count shown before
              // the network stops, and the new layout follows. Link is enabled and then given
              // tempo 120.
              s.fourDecks = true;
              s.fps = 30.0;
              s.sendTCNet = true;
              s.tcNetIP = "127.0.0.5";
              s.ndiEnabled = true;
              s.abletonlinkEnabled = true;
              s.artnetIP = "192.168.1.20";
          },
          false, false,
          { "stopNdi", "showDeckCount 4", "stopNetwork with fps 25", "layOutDeckCount 4",
            "startNetwork with fps 30 to " + toBroadcastAddress ("192.168.1.20").toStdString(),
            "setupLtcEncoder with fps 30", "showFrameRate 30", "startTcnet 127.0.0.5", "startNdi",
            "setLinkEnabled on", "setLinkTempo 120",
            "applyScriptEngineSettings to " + toBroadcastAddress ("192.168.1.20").toStdString() } },
        { "the same deck count, everything off",
          [] (Settings& s)
          {
              // The deck count is unchanged, so no deck-count steps occur. Because NDI and Link
              // were running, they are stopped and Link disabled.
              s.sendTCNet = false;
              s.ndiEnabled = false;
              s.abletonlinkEnabled = false;
          },
          true, true,
          { "stopNetwork with fps 25", "startNetwork with fps 25 to " + toBroadcastAddress ("10.0.0.7").toStdString(),
            "setupLtcEncoder with fps 25", "showFrameRate 25", "stopTcnet", "stopNdi", "setLinkEnabled off",
            "applyScriptEngineSettings to " + toBroadcastAddress ("10.0.0.7").toStdString() } },
        { "NDI running and Link joined already: neither starts again, the Link tempo stays",
          [] (Settings& s)
          {
              // Already running and enabled, so startNdi, setLinkEnabled and setLinkTempo are
              // absent. stopTcnet still appears because sendTCNet stays off.
              s.ndiEnabled = true;
              s.abletonlinkEnabled = true;
          },
          true, true,
          { "stopNetwork with fps 25", "startNetwork with fps 25 to " + toBroadcastAddress ("10.0.0.7").toStdString(),
            "setupLtcEncoder with fps 25", "showFrameRate 25", "stopTcnet",
            "applyScriptEngineSettings to " + toBroadcastAddress ("10.0.0.7").toStdString() } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecordingProgram program;
        program.ndiRunning = c.ndiRunning;
        program.linkEnabled = c.linkEnabled;
        auto applier = program.makeApplier();
        // A copy of the live record, so only the fields `change` sets differ from what is running.
        Settings saved = program.live;
        c.change (saved);

        applier.apply (saved);

        EXPECT_EQ (program.log, c.steps);
        // After apply, the live record holds the applied deck count and TCNet IP.
        EXPECT_EQ (program.live.fourDecks.load(), saved.fourDecks.load());
        EXPECT_EQ (program.live.tcNetIP, saved.tcNetIP);
    }
}

TEST (SettingsApplier, TheLiveRecordKeepsTheDeviceStatesOpenNowAndTheDerivedValuesFollowIt)
{
    RecordingProgram program;
    // The state the open audio device reports. It must win over the "from the window" value set on
    // the applied record below.
    program.devices.audioDevice = juce::String ("<DEVICESETUP deviceType=\"JACK\"/>");
    auto applier = program.makeApplier();
    Settings saved = program.live;
    saved.deckShift = true;
    saved.fourDecks = true;
    saved.audioDevice = "from the window";

    applier.apply (saved);

    // The open audio device's state; no MIDI output open, so the record's stays.
    EXPECT_EQ (program.live.audioDevice, "<DEVICESETUP deviceType=\"JACK\"/>");
    EXPECT_EQ (program.live.midiDevice, "old midi");
    // The offset is taken from the new record; with deckShift and four decks, Settings gives 4
    // (see DeckShiftOffsetFollowsTheRecord).
    EXPECT_EQ (program.deckShiftOffset, program.live.getDeckShiftOffset());
    EXPECT_NE (program.deckShiftOffset, 0);
    EXPECT_EQ (program.artnetBroadcastAddress, toBroadcastAddress ("10.0.0.7"));
}
} // namespace
