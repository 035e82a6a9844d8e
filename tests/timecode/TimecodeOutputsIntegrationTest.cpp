// deck-sim plays a deck into a MainComponent in this process; its ArtTimeCode datagrams and OSC status
// messages are received on real sockets on 127.0.0.1, as a lighting desk would receive them.
#include "deckinput/DeckAssignments.h"
#include "app/MainComponent.h"
#include "app/Settings.h"
#include "cues/CueStore.h"
#include "cues/OffsetStore.h"
#include "support/StdoutCapture.h"
#include "support/ChildProgram.h"
#include "support/OscCapture.h"
#include "support/TcnetPeer.h"
#include "support/TestSupport.h"
#include "timecode/ArtTimeCodePacket.h"
#include "timecode/FrameRateTable.h"
#include "timecode/TimecodeLabel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testsupport::OscCapture;
using Received = OscCapture::Received;
using testsupport::TcnetPeer;

namespace
{
constexpr int deckPort = 3650;
constexpr int oscPort = 9000;
constexpr double messagesPerSecond = 100.0;
const char* const trackTitle = "Deck Sim Track";

struct ProgramSetup
{
    double fps = 25.0;
    bool sendArtNetTC = true;
    bool sendOSC = true;
    bool scriptingEnabled = false;
    bool fourDecks = false;
    double mainOffset = 0;
    int deck = 1; // the deck slot fed from 127.0.0.1
    bool sendTCNet = false;
};

/** A first run's files: deck input on 127.0.0.1, mixer and deck 1 fed from 127.0.0.1, Art-Net to
    127.0.0.1, OSC to 127.0.0.1:oscPort and TCNet on 127.0.0.1 as asked, every other output off. */
void writeProgramFiles (const ProgramSetup& setup)
{
    testsupport::clearTemporaryHome();

    Settings settings;
    settings.setDefaults();
    settings.fps = setup.fps;
    settings.ipAddress = "127.0.0.1";
    settings.listenMulticast = false;
    settings.port = (uint16_t) deckPort;
    settings.artnetIP = "127.0.0.1";
    settings.sendArtNetTC = setup.sendArtNetTC;
    settings.sendMIDITC = false;
    settings.sendOSC = setup.sendOSC;
    settings.oscIP = "127.0.0.1";
    settings.oscPort = (uint16_t) oscPort;
    settings.sendTCNet = setup.sendTCNet;
    settings.tcNetIP = "127.0.0.1";
    settings.ndiEnabled = false;
    settings.abletonlinkEnabled = false;
    settings.scriptingEnabled = setup.scriptingEnabled;
    settings.fourDecks = setup.fourDecks;
    settings.mainOffset = setup.mainOffset;
    ASSERT_TRUE (settings.save (Settings::getDefaultFile(), {}));

    DeckAssignments assignments;
    assignments.assign (DeckAssignments::controlKey, "127.0.0.1");
    assignments.assign (setup.deck, "127.0.0.1");
    ASSERT_TRUE (assignments.save (DeckAssignments::getDefaultFile()));
}

/** deck-sim playing a deck (1 unless extra names another) from the given position, count deck states
    at messagesPerSecond. */
void playDeck (double start, int count, const std::vector<std::string>& extra = {}, int deck = 1)
{
    std::vector<std::string> args { "--from", "127.0.0.1", "--to", "127.0.0.1", "--port", std::to_string (deckPort),
                                    "--deck", std::to_string (deck), "--title", trackTitle, "--start", std::to_string (start),
                                    "--rate", std::to_string ((int) messagesPerSecond), "--count",
                                    std::to_string (count) };
    args.insert (args.end(), extra.begin(), extra.end());

    testsupport::ChildProgram deckSim (testsupport::getDeckSimFile().getFullPathName().toStdString(), args);
    ASSERT_TRUE (deckSim.isStarted());
    EXPECT_EQ (deckSim.waitForExit (30s), 0) << deckSim.readOutput();
}

struct ArtTimeCode
{
    TimecodeLabel label;
    uint8_t type = 0;
    int senderPort = 0;

    bool operator== (const ArtTimeCode& other) const
    {
        return label == other.label && type == other.type && senderPort == other.senderPort;
    }

    friend void PrintTo (const ArtTimeCode& t, std::ostream* os)
    {
        *os << t.label.toString() << " type " << (int) t.type << " from port " << t.senderPort;
    }
};

/** A lighting desk's Art-Net port. */
class ArtNetListener
{
public:
    ArtNetListener() { EXPECT_TRUE (socket.bindToPort (ArtTimeCodePacket::port, "127.0.0.1")); }

    /** The next count ArtTimeCodes (fewer when one does not come within the wait). */
    std::vector<ArtTimeCode> receive (size_t count, std::chrono::milliseconds wait = 10s,
                                      std::vector<std::chrono::steady_clock::time_point>* arrivals = nullptr)
    {
        std::vector<ArtTimeCode> received;
        uint8_t buffer[1024];
        while (received.size() < count && socket.waitUntilReady (true, (int) wait.count()) == 1)
        {
            juce::String sender;
            ArtTimeCode t;
            const int n = socket.read (buffer, (int) sizeof (buffer), false, sender, t.senderPort);
            EXPECT_EQ (n, ArtTimeCodePacket::size);
            if (n != ArtTimeCodePacket::size)
                continue;
            EXPECT_EQ (std::string ((const char*) buffer, 8), std::string ("Art-Net\0", 8));
            EXPECT_EQ (buffer[8], 0x00);
            EXPECT_EQ (buffer[9], 0x97);
            t.label = { buffer[17], buffer[16], buffer[15], buffer[14] };
            t.type = buffer[18];
            received.push_back (t);
            if (arrivals != nullptr)
                arrivals->push_back (std::chrono::steady_clock::now());
        }
        return received;
    }

    bool hasPending() { return socket.waitUntilReady (true, 0) == 1; }

private:
    juce::DatagramSocket socket { false };
};

/** The program's content component, live, with deck 1 or no deck driving the timecode. */
struct LiveProgram
{
    explicit LiveProgram (bool withTimecodeDeck, uint8_t deck = 1)
    {
        if (withTimecodeDeck)
            program.setTimecodeDeck (deck);
        program.toggleLive();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    MainComponent program { {} };
};
} // namespace

TEST (TimecodeOutputs, OneArtTimeCodePerFrameChangeCountingOnWithoutGapOrRepeat)
{
    struct Case
    {
        double fps;
        double start;
        int messages;
    };
    // 29.97 crosses a minute whose labels skip frames 0 and 1; 24 crosses midnight, where hours wrap to 0.
    const Case cases[] = { { 25.0, 0.0, 200 }, { 29.97, 59.5, 200 }, { 24.0, 86399.5, 150 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fps);
        writeProgramFiles ({ c.fps, true, false });
        ArtNetListener desk;
        LiveProgram live (true);

        playDeck (c.start, c.messages);

        // deck-sim's positions follow its message count, so the frames it crosses are known.
        const auto first = (int64_t) std::floor (c.fps * c.start);
        const auto last = (int64_t) std::floor (c.fps * (c.start + (c.messages - 1) / messagesPerSecond));
        std::vector<ArtTimeCode> expected;
        for (int64_t n = first; n <= last; ++n)
            expected.push_back ({ TimecodeLabel::fromFrameIndex (n, labelsPerSecond (c.fps), isDropFrameRate (c.fps)),
                                  (uint8_t) artnetTimecodeType (c.fps), deckPort });
        EXPECT_EQ (desk.receive (expected.size()), expected);
        EXPECT_FALSE (desk.hasPending());
    }
}

TEST (TimecodeOutputs, OscStatusPerMixerMessageAndEventPerDeckEvent)
{
    writeProgramFiles ({});
    OscCapture lightingDesk (oscPort);
    ASSERT_EQ (lightingDesk.getPort(), oscPort);
    LiveProgram live (true);

    // deck-sim sends its mixer, the track, the events, then the deck states, and repeats mixer and
    // track after each second of deck states: the second burst knows the track and the beat.
    playDeck (0.0, 101, { "--event", "Play=1", "--event", "Cue=3" });

    const auto burst = [] (const juce::String& tc, const Received& meta, const Received& beat) {
        return std::vector<Received> { { "/control", "fff", { "1", "1", "0.5" } },
                                       { "/tc", "iiii", juce::StringArray::fromTokens (tc, false) },
                                       { "/cue", "is", { "0", "" } },
                                       meta,
                                       beat };
    };
    std::vector<Received> expected = burst ("0 0 0 0", { "/meta", "s", { "" } }, { "/beat", "i", { "0" } });
    expected.push_back ({ "/event", "si", { "Play", "1" } });
    expected.push_back ({ "/event", "si", { "Cue", "3" } });
    // The 101st deck state, just before: position 1 s, frame 25, beat 3 at 128 BPM.
    for (const auto& r : burst ("0 0 1 0", { "/meta", "s", { trackTitle } }, { "/beat", "i", { "3" } }))
        expected.push_back (r);

    EXPECT_EQ (lightingDesk.waitFor (expected.size()), expected);
}

TEST (TimecodeOutputs, WithoutTimecodeDeckMetaAndBeatCarryNoArguments)
{
    writeProgramFiles ({});
    OscCapture lightingDesk (oscPort);
    ArtNetListener desk;
    LiveProgram live (false);

    // The second mixer message comes after a second of deck states: none of them made timecode.
    playDeck (0.0, 101);

    const std::vector<Received> burst { { "/control", "fff", { "1", "1", "0.5" } },
                                        { "/tc", "iiii", { "0", "0", "0", "0" } },
                                        { "/cue", "is", { "0", "" } },
                                        { "/meta", "", {} },
                                        { "/beat", "", {} } };
    std::vector<Received> expected = burst;
    expected.insert (expected.end(), burst.begin(), burst.end());
    EXPECT_EQ (lightingDesk.waitFor (expected.size()), expected);
    EXPECT_FALSE (desk.hasPending());
}

TEST (TimecodeOutputs, OscOffSendsNoOsc)
{
    writeProgramFiles ({ 25.0, true, false });
    juce::DatagramSocket lightingDesk (false);
    ASSERT_TRUE (lightingDesk.bindToPort (oscPort, "127.0.0.1"));
    ArtNetListener desk;
    LiveProgram live (true);

    playDeck (0.0, 1, { "--event", "Play=1" });

    // The ArtTimeCode of the deck state comes after the mixer and the event on the one receiver
    // thread, so by the time it arrives any OSC they caused would be waiting too.
    EXPECT_EQ (desk.receive (1).size(), 1u);
    EXPECT_NE (lightingDesk.waitUntilReady (true, 0), 1);
}

TEST (TimecodeOutputs, CueScriptsFireAsTheTimecodeDeckPassesTheirCues)
{
    writeProgramFiles ({ 25.0, false, false, true });
    OscCapture showController (9500);
    ASSERT_EQ (showController.getPort(), 9500);
    {
        CueStore cues;
        ASSERT_TRUE (cues.addCue ("Half", 0.5f, trackTitle, "sendOSCDest(\"127.0.0.1\", 9500, \"/fired\", 1)"));
        ASSERT_TRUE (cues.addCue ("Late", 0.8f, trackTitle, "sendOSCDest(\"127.0.0.1\", 9500, \"/fired\", 2)"));
        ASSERT_TRUE (cues.addCue ("Elsewhere", 0.6f, "Another Track", "sendOSCDest(\"127.0.0.1\", 9500, \"/fired\", 3)"));
        ASSERT_TRUE (cues.saveToFile (CueStore::getDefaultFile()));
    }
    LiveProgram live (true);

    playDeck (0.0, 101);

    // The other track's cue never fires; scripts send their values as floats.
    const std::vector<Received> expected { { "/fired", "f", { "1" } }, { "/fired", "f", { "2" } } };
    EXPECT_EQ (showController.waitFor (expected.size()), expected);
}

TEST (TimecodeOutputs, TheTrackOffsetAndTheMainOffsetPutDeckThreeAheadOnArtNet)
{
    struct Case
    {
        double mainOffset;
        double ahead; // seconds the timecode runs ahead of the deck's position
    };
    for (const auto& c : { Case { 0.0, 12.5 }, Case { -2.0, 10.5 } })
    {
        SCOPED_TRACE (c.mainOffset);
        ProgramSetup setup;
        setup.sendOSC = false;
        setup.fourDecks = true;
        setup.mainOffset = c.mainOffset;
        setup.deck = 3;
        writeProgramFiles (setup);
        {
            OffsetStore setlist;
            setlist.setOffset (trackTitle, 12.5f);
            setlist.setOffset ("Another Track", 40.0f);
        } // saved as last_offsets.csv
        ArtNetListener desk;
        LiveProgram live (true, 3);

        playDeck (60.0, 20, {}, 3);

        const auto first = (int64_t) std::floor (25.0 * (60.0 + c.ahead));
        const auto last = (int64_t) std::floor (25.0 * (60.0 + c.ahead + 19 / messagesPerSecond));
        std::vector<ArtTimeCode> expected;
        for (int64_t n = first; n <= last; ++n)
            expected.push_back ({ TimecodeLabel::fromFrameIndex (n, 25, false), (uint8_t) artnetTimecodeType (25.0), deckPort });
        EXPECT_EQ (desk.receive (expected.size()), expected);
    }
}

TEST (TimecodeOutputs, CueCarriesTheCountdownAndNameOfTheNextCueOnTheTimecodeDecksTrack)
{
    writeProgramFiles ({ 25.0, false, true });
    {
        CueStore cues;
        ASSERT_TRUE (cues.addCue ("Intro", 0.5f, trackTitle, ""));
        ASSERT_TRUE (cues.addCue ("Drop", 3.25f, trackTitle, ""));
        ASSERT_TRUE (cues.addCue ("Elsewhere", 2.0f, "Another Track", ""));
    } // saved as last_cues.csv
    OscCapture lightingDesk (oscPort);
    LiveProgram live (true);

    // The mixer message after a second of deck states: position 1 s, past "Intro", 2.25 s before
    // "Drop": the countdown is the distance plus one, truncated.
    playDeck (0.0, 101);

    const auto received = lightingDesk.waitUntil ([] (const std::vector<Received>& r)
    {
        return std::count_if (r.begin(), r.end(), [] (const Received& m) { return m.address == "/cue"; }) >= 2;
    });
    std::vector<Received> cues;
    for (const auto& r : received)
        if (r.address == "/cue")
            cues.push_back (r);
    ASSERT_GE (cues.size(), 2u);
    EXPECT_EQ (cues[1], (Received { "/cue", "is", { "3", "Drop" } }));
}

TEST (TimecodeOutputs, ACueScriptRunningItsWholeBudgetHoldsUpNoArtNetFrame)
{
    testsupport::StdoutCapture output;
    writeProgramFiles ({ 25.0, true, false, true });
    {
        CueStore cues;
        ASSERT_TRUE (cues.addCue ("Busy", 0.2f, trackTitle, "while true do end"));
    }
    ArtNetListener desk;
    LiveProgram live (true);

    // Two seconds of deck states while the script spins for its three-second budget.
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    std::thread deckSim ([] { playDeck (0.0, 200); });
    const auto frames = desk.receive (50, 10s, &arrivals);
    deckSim.join();

    ASSERT_EQ (frames.size(), 50u);
    for (size_t i = 1; i < arrivals.size(); ++i)
        EXPECT_LT (arrivals[i] - arrivals[i - 1], 500ms) << "frame " << i; // 40 ms apart when on time
    EXPECT_TRUE (output.waitFor ("script stopped: it ran longer than 3000 ms")) << output.getText();
}

TEST (TimecodeOutputs, TcnetAnnouncesTellsAPeerOfTheTrackAndSendsATimePerFrameChange)
{
    ProgramSetup setup;
    setup.sendArtNetTC = false;
    setup.sendOSC = false;
    setup.sendTCNet = true;
    writeProgramFiles (setup);
    TcnetPeer announcements { TcnetPackets::broadcastPort }, times { TcnetPackets::timePort }, source, announced;
    LiveProgram live (true);

    // A peer that announces itself before the deck plays hears of the track.
    source.send (TcnetPackets::listenerPort, TcnetPeer::optIn (announced.getPort()));
    source.expect (13, 30);
    announced.expect (5, 300);

    playDeck (10.0, 100);

    const auto metadata = announced.expect (200, 547);
    EXPECT_EQ (metadata.bytes[25], 1);
    const std::string title (trackTitle);
    for (size_t i = 0; i < title.size(); ++i)
        EXPECT_EQ (metadata.bytes[285 + 2 * i], (uint8_t) title[i]) << i;
    const auto metrics = announced.expect (200, 119);
    EXPECT_EQ (metrics.bytes[25], 1);
    EXPECT_EQ (metrics.u32 (115), metadata.u32 (543));

    // At 25 fps, one second from 10 s crosses frames 250 to 274: one Time each, carrying the
    // position of the deck state that made the frame (deck-sim's advance 10 ms per message).
    for (int frame = 0; frame < 25; ++frame)
    {
        const auto time = times.expect (254, 162);
        if (time.bytes.size() != 162)
            break;
        // The first deck state in the frame, not the one before it: within 10 ms after the frame's start.
        const auto frameStartMs = 10000u + 40u * (uint32_t) frame;
        EXPECT_GE (time.u32 (24) + 1, frameStartMs) << frame;
        EXPECT_LE (time.u32 (24), frameStartMs + 10) << frame;
        EXPECT_EQ (time.u32 (56), 240000u);
    }
    EXPECT_TRUE (times.staysQuiet());

    // The keep-alive announces once a second.
    announcements.expect (2, 68);
    announcements.expect (5, 300);

    // Switched off, the node falls silent.
    auto edited = live.program.getSettings();
    edited.sendTCNet = false;
    live.program.saveSettings (edited);
    while (announcements.receive (0).has_value())
        ;
    EXPECT_FALSE (announcements.receive (1300).has_value());
    source.send (TcnetPackets::listenerPort, TcnetPeer::optIn (announced.getPort()));
    EXPECT_TRUE (source.staysQuiet());
}
