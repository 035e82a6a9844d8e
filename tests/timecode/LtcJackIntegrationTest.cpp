// LTC and clicks on a real output device: a JACK server with the dummy back end, captured by jack_rec and
// the LTC read back with libltc's decoder.
#include "timecode/LtcAudioRenderer.h"

#include "app/MainComponent.h"
#include "app/Settings.h"
#include "deckinput/DeckAssignments.h"
#include "support/JackServer.h"
#include "support/LtcScenarios.h"
#include "support/LtcShow.h"
#include "support/TestSupport.h"
#include "tools/deck-sim/DeckSimMessages.h"

#include <gtest/gtest.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>

using namespace std::chrono_literals;

namespace
{
/** The renderer as a device's audio source, live at 25 fps, LTC on the first output and clicks on the second. */
struct RendererSource : juce::AudioSource
{
    explicit RendererSource (LtcAudioRenderer& r) : renderer (r) {}

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override
    {
        renderer.prepareToPlay (samplesPerBlockExpected, sampleRate, 25.0);
        prepared = true;
    }
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& block) override
    {
        renderer.renderNextBlock (block, { true, 1.0, 1.0, routing });
    }

    LtcAudioRenderer& renderer;
    const std::unordered_map<uint8_t, int> routing { { 0, 1 }, { 1, 2 } };
    std::atomic<bool> prepared { false };
};

/** A deck playing from 10 s at normal speed, sending 100 messages a second on a thread of its own. */
struct PlayingDeck
{
    PlayingDeck (TimecodeEngine& e, SpscQueue<uint8_t>& beats) : engine (e), beatQueue (beats) {}
    ~PlayingDeck() { stop(); }

    void start()
    {
        thread = std::thread ([this] {
            const auto start = std::chrono::steady_clock::now();
            while (running)
            {
                const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
                engine.update (10.0 + elapsed.count(), 0.0f, 0.0, 25.0);
                beatQueue.tryEnqueue (static_cast<uint8_t> (1 + static_cast<int> (elapsed.count() * 2.0) % 4));
                std::this_thread::sleep_for (10ms);
            }
        });
    }
    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    TimecodeEngine& engine;
    SpscQueue<uint8_t>& beatQueue;
    std::atomic<bool> running { true };
    std::thread thread;
};

/** JUCE counts a JACK port active once the server reports it connected, on the message thread. */
bool waitForBothOutputs (juce::AudioIODevice& device)
{
    return testsupport::pumpMessagesUntil ([&] { return device.getActiveOutputChannels().toInteger() == 3; }, 10s);
}

/** Both outputs of the JUCE client as jack_rec records them, keeping the message loop running meanwhile. */
juce::AudioBuffer<float> recordOutputs (int seconds)
{
    const juce::File capture = juce::File::createTempFile (".wav");
    testsupport::ChildProgram recorder ("/usr/bin/jack_rec",
                                        { "-f", capture.getFullPathName().toStdString(), "-d",
                                          std::to_string (seconds), "-b", "16", "JUCEJack:out_1", "JUCEJack:out_2" });
    testsupport::pumpMessagesUntil ([&] { return ! recorder.isRunning(); }, 30s);
    EXPECT_EQ (recorder.waitForExit (1s), std::optional<int> (0)) << recorder.readOutput();

    juce::AudioBuffer<float> captured;
    juce::WavAudioFormat wav;
    if (std::unique_ptr<juce::AudioFormatReader> reader { wav.createReaderFor (capture.createInputStream().release(), true) })
    {
        EXPECT_EQ (reader->numChannels, 2u);
        captured.setSize (2, static_cast<int> (reader->lengthInSamples));
        reader->read (&captured, 0, captured.getNumSamples(), 0, true, true);
    }
    capture.deleteFile();
    return captured;
}

std::vector<testsupport::DecodedLtcFrame> decode (const juce::AudioBuffer<float>& captured, int channel, double fps,
                                                  double sampleRate = 48000.0)
{
    testsupport::LtcReader reader (sampleRate, fps);
    reader.write (captured.getReadPointer (channel), captured.getNumSamples());
    return reader.frames;
}

TEST (LtcJack, CapturedOutputCarriesDecodableLtcAndClicks)
{
    testsupport::JackServer server ("halvaneltc");
    ASSERT_TRUE (server.waitUntilReady()) << server.jackd.readOutput();
    setenv ("JACK_DEFAULT_SERVER", server.name.c_str(), 1);

    CurrentTimecode published;
    SpscQueue<SMPTETimecode> ltcQueue (7);
    SpscQueue<uint8_t> beatQueue (1);
    TimecodeEngine engine (published, ltcQueue);
    MetronomePlayer metronome;
    ASSERT_TRUE (metronome.isReady());
    LtcAudioRenderer renderer (ltcQueue, beatQueue, metronome, published);
    RendererSource source (renderer);
    PlayingDeck deck (engine, beatQueue);

    juce::AudioBuffer<float> captured;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        juce::AudioDeviceManager devices;
        devices.getAvailableDeviceTypes();
        devices.setCurrentAudioDeviceType ("JACK", true);
        ASSERT_EQ (devices.initialise (0, 2, nullptr, false), juce::String());
        auto* device = devices.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_TRUE (waitForBothOutputs (*device));

        juce::AudioSourcePlayer player;
        player.setSource (&source);
        devices.addAudioCallback (&player);
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return source.prepared.load(); }, 10s));
        deck.start();
        captured = recordOutputs (3);
        deck.stop();
        devices.removeAudioCallback (&player);
        player.setSource (nullptr);
        devices.closeAudioDevice();
    }
    unsetenv ("JACK_DEFAULT_SERVER");
    ASSERT_GE (captured.getNumSamples(), 2 * 48000);

    const auto frames = decode (captured, 0, 25.0);
    ASSERT_GE (frames.size(), 40u) << "peaks " << captured.getMagnitude (0, 0, captured.getNumSamples()) << ", "
                                   << captured.getMagnitude (1, 0, captured.getNumSamples());

    // A loaded machine may make the dummy server or the recorder drop a period now and then, and the decoder
    // may then read a broken frame: the signal must still be a running timecode for most of the capture.
    const auto index = [] (const TimecodeLabel& l) { return ((l.hours * 60 + l.minutes) * 60 + l.seconds) * 25 + l.frames; };
    int steadySteps = 0;
    int run = 1;
    int longestRun = 1;
    for (size_t i = 1; i < frames.size(); ++i)
    {
        const bool steady = index (frames[i].label) - index (frames[i - 1].label) == 1;
        steadySteps += steady ? 1 : 0;
        run = steady ? run + 1 : 1;
        longestRun = std::max (longestRun, run);
    }
    EXPECT_GE (steadySteps, static_cast<int> (frames.size() * 3 / 5));
    EXPECT_GE (longestRun, 10) << "LTC does not run on";

    EXPECT_TRUE (decode (captured, 1, 25.0).empty());
    EXPECT_GT (captured.getMagnitude (1, 0, captured.getNumSamples()), 0.1f) << "no clicks";
}

/** Starts MainComponent with these saved settings on a JACK server of its own, once its device plays,
    and hands it to show. */
void runMainComponent (const std::string& serverName, double fps, const std::unordered_map<uint8_t, int>& routing,
                       const std::function<void (MainComponent&)>& show, testsupport::JackServer** serverOut = nullptr,
                       int sampleRate = 48000, int periodSamples = 256)
{
    testsupport::JackServer server (serverName, sampleRate, periodSamples);
    if (serverOut != nullptr)
        *serverOut = &server;
    ASSERT_TRUE (server.waitUntilReady()) << server.jackd.readOutput();
    setenv ("JACK_DEFAULT_SERVER", server.name.c_str(), 1);

    Settings saved;
    saved.setDefaults();
    saved.fps = fps;
    saved.routing = routing;
    // The JACK device by name, whatever other devices the machine offers first.
    ASSERT_TRUE (saved.save (Settings::getDefaultFile(), { testsupport::jackDeviceState(), {} }));
    DeckAssignments assignments;
    for (int key = 0; key < DeckAssignments::numKeys; ++key)
        assignments.assign (key, "127.0.0.1");
    ASSERT_TRUE (assignments.save (DeckAssignments::getDefaultFile()));
    {
        juce::ScopedJuceInitialiser_GUI gui;
        MainComponent content ({});
        auto* device = content.deviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getTypeName(), "JACK");
        EXPECT_TRUE (waitForBothOutputs (*device));
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return content.getPreparedSampleRate() > 0.0; }, 10s));
        show (content);
    }
    if (serverOut != nullptr)
        *serverOut = nullptr;
    unsetenv ("JACK_DEFAULT_SERVER");
}

TEST (LtcJack, MainComponentSendsLtcAtTheSavedRateOnTheRoutedChannelWhileLive)
{
    juce::AudioBuffer<float> notLive, live;
    // LTC on the second output only.
    runMainComponent ("halvaneltcmain", 30.0, { { 1, 1 } }, [&] (MainComponent& content) {
        notLive = recordOutputs (1);
        content.toggleLive();
        live = recordOutputs (2);
    });
    ASSERT_GT (notLive.getNumSamples(), 0);
    ASSERT_GT (live.getNumSamples(), 0);

    EXPECT_EQ (notLive.getMagnitude (0, notLive.getNumSamples()), 0.0f);
    EXPECT_EQ (live.getMagnitude (0, 0, live.getNumSamples()), 0.0f) << "nothing is routed to the first output";

    // No deck plays: LTC repeats the frame published when it went live, at the saved 30 fps.
    const auto frames = decode (live, 1, 30.0);
    ASSERT_GE (frames.size(), 30u);
    int atStart = 0;
    for (const auto& frame : frames)
        atStart += frame.label == TimecodeLabel {} ? 1 : 0;
    EXPECT_GE (atStart, static_cast<int> (frames.size() * 3 / 5));
    // The median frame length, since a dropped period lengthens the frame it falls into.
    std::vector<int64_t> spacings;
    for (size_t i = 1; i < frames.size(); ++i)
        spacings.push_back (frames[i].startSample - frames[i - 1].startSample);
    std::nth_element (spacings.begin(), spacings.begin() + static_cast<long> (spacings.size() / 2), spacings.end());
    EXPECT_NEAR (static_cast<double> (spacings[spacings.size() / 2]), 1600.0, 2.0);
}
TEST (LtcJack, SaveThatMakesTheFrameRateUsableStartsLtcOnTheOpenDevice)
{
    juce::AudioBuffer<float> before, after;
    // A saved frame rate of 0: the device opens, but no encoder can be made at that rate.
    runMainComponent ("halvaneltcfps", 0.0, { { 0, 1 } }, [&] (MainComponent& content) {
        content.toggleLive();
        before = recordOutputs (1);

        Settings fixed;
        fixed = content.getSettings();
        fixed.fps = 25.0;
        content.saveSettings (fixed);
        after = recordOutputs (2);
    });
    ASSERT_GT (before.getNumSamples(), 0);
    ASSERT_GT (after.getNumSamples(), 0);

    EXPECT_EQ (before.getMagnitude (0, 0, before.getNumSamples()), 0.0f);
    // The device was not restarted: the save alone made the encoder.
    EXPECT_GE (decode (after, 0, 25.0).size(), 30u);
}

/** Deck 1 as a sender plays it: deck states at a steady rate with up to 4 ms of jitter, the deck at
    positionAt (seconds since the sender started), on a thread of its own. A state for which sends says
    false is not sent (a silent sender). */
class DeckSender
{
public:
    DeckSender (double messagesPerSecondToUse, std::function<double (double)> positionAtToUse,
                std::function<bool (double)> sendsToUse = [] (double) { return true; })
        : messagesPerSecond (messagesPerSecondToUse),
          positionAt (std::move (positionAtToUse)),
          sends (std::move (sendsToUse)),
          thread ([this] { run(); })
    {
    }

    /** From 10 s at normal speed, standing at 15 s for a while when asked to (sending on, or silent). */
    DeckSender (double messagesPerSecondToUse, double stopAfter, double stopFor, bool silentWhileStopped)
        : DeckSender (
              messagesPerSecondToUse,
              [=] (double at) { return startPosition + at - std::clamp (at - stopAfter, 0.0, stopFor); },
              [=] (double at) { return ! silentWhileStopped || at < stopAfter || at >= stopAfter + stopFor; })
    {
    }

    ~DeckSender()
    {
        running = false;
        thread.join();
    }

    static constexpr double startPosition = 10.0;

private:
    // Sender thread.
    void run()
    {
        juce::DatagramSocket socket;
        socket.bindToPort (0, "127.0.0.1");
        std::mt19937 random (3);
        std::uniform_real_distribution<double> jitter (0.0, 0.004);
        const auto start = std::chrono::steady_clock::now();
        for (int64_t sent = 0; running; ++sent)
        {
            const double at = static_cast<double> (sent) / messagesPerSecond;
            const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                                         std::chrono::duration<double> (at + jitter (random)));
            std::this_thread::sleep_until (due);
            // A state this loaded machine could not send in time is not sent: arriving late, its position
            // would read as a jump back of the deck, which the deck never made.
            if (std::chrono::steady_clock::now() - due > std::chrono::milliseconds (40))
                continue;
            if (! sends (at))
                continue;
            decksim::Deck deck;
            deck.deck = 1;
            deck.position = positionAt (at);
            deck.position2 = deck.position * 2.0;
            const auto datagram = decksim::deckStateMessage (deck);
            socket.write ("127.0.0.1", 3650, datagram.data(), static_cast<int> (datagram.size()));
        }
    }

    const double messagesPerSecond;
    const std::function<double (double)> positionAt;
    const std::function<bool (double)> sends;
    std::atomic<bool> running { true };
    std::thread thread;
};

int64_t indexAt25 (const TimecodeLabel& l)
{
    return ((l.hours * 60 + l.minutes) * 60 + l.seconds) * 25 + l.frames;
}

/** Without the frames a period dropped by a loaded machine broke: a label no frame at 25 fps carries, or
    one out of line with its neighbours while they are in line with each other (also while they hold one
    label). The first and the last frame, which have neighbours on one side only, are held to the two there:
    a capture that starts or ends in a dropped period misreads them too. */
std::vector<testsupport::DecodedLtcFrame> withoutMisreadFrames (const std::vector<testsupport::DecodedLtcFrame>& frames)
{
    // In line: one frame apart or a few (a frame lost between), or the same label held.
    const auto inLine = [] (int64_t before, int64_t after) { return after - before >= 0 && after - before <= 6; };
    std::vector<testsupport::DecodedLtcFrame> kept;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const auto& label = frames[i].label;
        if (label.frames >= 25 || label.seconds >= 60 || label.minutes >= 60)
            continue;
        const auto here = indexAt25 (label);
        const auto at = [&] (size_t j) { return indexAt25 (frames[j].label); };
        if (i > 0 && i + 1 < frames.size())
        {
            if (inLine (at (i - 1), at (i + 1)) && (here < at (i - 1) || here > at (i + 1)))
                continue;
        }
        else if (frames.size() >= 3)
        {
            const bool first = i == 0;
            const auto near = first ? at (1) : at (i - 1), far = first ? at (2) : at (i - 2);
            if (first ? inLine (near, far) && ! inLine (here, near) : inLine (far, near) && ! inLine (near, here))
                continue;
        }
        kept.push_back (frames[i]);
    }
    return kept;
}

/** How far a label runs ahead of the steady line of a deck at normal speed, in frames: the label less the
    frames played since the capture began, against the median of that over the second either side (so the
    device's latency and the labels a stalled server rightly skips do not count). */
int64_t mostAheadOfTheLine (const std::vector<testsupport::DecodedLtcFrame>& frames, double samplesPerFrame = 1920.0,
                            bool eitherWay = false)
{
    std::vector<double> offsets;
    for (const auto& frame : frames)
        offsets.push_back (static_cast<double> (indexAt25 (frame.label))
                           - static_cast<double> (frame.startSample) / samplesPerFrame);
    double most = 0.0;
    constexpr size_t halfWindow = 25;
    for (size_t i = 0; i < offsets.size(); ++i)
    {
        const size_t from = i > halfWindow ? i - halfWindow : 0, to = std::min (offsets.size(), i + halfWindow + 1);
        std::vector<double> window (offsets.begin() + static_cast<long> (from), offsets.begin() + static_cast<long> (to));
        std::nth_element (window.begin(), window.begin() + static_cast<long> (window.size() / 2), window.end());
        const double off = offsets[i] - window[window.size() / 2];
        most = std::max (most, eitherWay ? std::abs (off) : off);
    }
    return static_cast<int64_t> (std::lround (most));
}

/** The steps between consecutive labels of a capture. Only steps among frames of about one frame's length
    count: a longer one lost samples in the recording (a period the loaded machine dropped), not in what the
    program sent. */
struct CapturedSteps
{
    int backwards = 0, repeats = 0, skipped = 0, brokenFrames = 0;
    std::string backSteps; // each step back with the labels around it
    std::vector<int64_t> backStepSizes;
};

CapturedSteps countSteps (const std::vector<testsupport::DecodedLtcFrame>& frames, double samplesPerFrame)
{
    const auto wholeAt = [&] (size_t i)
    {
        const auto length = static_cast<double> (frames[i].startSample - frames[i - 1].startSample);
        return length >= samplesPerFrame * 0.85 && length <= samplesPerFrame * 1.15;
    };
    CapturedSteps result;
    for (size_t i = 1; i < frames.size(); ++i)
    {
        if (! wholeAt (i))
        {
            ++result.brokenFrames;
            continue;
        }
        const auto step = indexAt25 (frames[i].label) - indexAt25 (frames[i - 1].label);
        const bool wholeAround = (i < 2 || wholeAt (i - 1)) && (i + 1 >= frames.size() || wholeAt (i + 1));
        if (step < 0 && wholeAround)
        {
            ++result.backwards;
            result.backStepSizes.push_back (step);
            result.backSteps += "\n  a step back, labels at their first samples:";
            for (size_t j = i > 4 ? i - 4 : 0; j < std::min (frames.size(), i + 5); ++j)
                result.backSteps += (j == i ? " >" : " ") + frames[j].label.toString().toStdString() + "@"
                                    + std::to_string (frames[j].startSample);
        }
        result.repeats += step == 0 ? 1 : 0;
        result.skipped += step > 1 ? static_cast<int> (std::min<int64_t> (step - 1, 1000)) : 0;
    }
    return result;
}

// The deck through the whole device path (deck datagrams, the receiver, the engine, the audio device's
// callback) as a lighting desk reads it: by frames, so a loaded machine that drops a period now and then
// does not decide the outcome. Each case prints its row of figures.
TEST (LtcJack, MainComponentFollowsTheDeckOnTheDevice)
{
    std::printf ("%-20s %7s %8s %6s %7s %7s %6s %5s %6s %6s\n", "case", "seconds", "labels/s", "back", "repeats",
                 "skipped", "ahead", "past", "xruns", "stalls");
    struct Case
    {
        const char* name;
        double messagesPerSecond;
        double stopAfter, stopFor;
        bool silentWhileStopped;
        bool stallTheServer; // paused for 60 ms every 1.5 s
    };
    const Case cases[] = {
        { "10 a second", 10.0, 1e9, 0.0, false, false },
        { "15 a second", 15.0, 1e9, 0.0, false, false },
        { "stop, sender on", 10.0, 4.0, 3.0, false, false },
        { "stop, sender silent", 10.0, 4.0, 3.0, true, false },
        { "server paused", 10.0, 1e9, 0.0, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioBuffer<float> captured;
        int stalls = 0, xruns = 0;
        testsupport::JackServer* stalledServer = nullptr;
        runMainComponent ("halvaneltcdeck", 25.0, { { 0, 1 } }, [&] (MainComponent& content) {
            content.setTimecodeDeck (1);
            content.toggleLive();
            DeckSender sender (c.messagesPerSecond, c.stopAfter, c.stopFor, c.silentWhileStopped);
            testsupport::pumpMessages (1s);
            std::atomic<bool> recording { true };
            std::thread staller;
            if (c.stallTheServer)
                staller = std::thread ([&] {
                    while (recording)
                    {
                        std::this_thread::sleep_for (1500ms);
                        if (! recording || stalledServer == nullptr)
                            break;
                        stalledServer->jackd.sendSignal (SIGSTOP);
                        std::this_thread::sleep_for (60ms);
                        stalledServer->jackd.sendSignal (SIGCONT);
                        ++stalls;
                    }
                });
            auto* device = content.deviceManager.getCurrentAudioDevice();
            const int xrunsBefore = device->getXRunCount();
            captured = recordOutputs (8);
            recording = false;
            // Each block the loaded machine made late is a label or two LTC rightly skips, and a broken frame.
            xruns = std::max (0, device->getXRunCount() - xrunsBefore);
            if (staller.joinable())
                staller.join();
        }, &stalledServer);
        ASSERT_GE (captured.getNumSamples(), 6 * 48000);

        const auto frames = withoutMisreadFrames (decode (captured, 0, 25.0));
        const double seconds = captured.getNumSamples() / 48000.0;
        // Labels come at the frame rate: never about twice as many, as when late messages looked like a fast deck.
        EXPECT_LE (static_cast<double> (frames.size()), seconds * 25.0 * 1.1 + 5.0);
        EXPECT_GE (static_cast<double> (frames.size()), seconds * 25.0 * 0.7);

        const auto steps = countSteps (frames, 1920.0);
        const int backwards = steps.backwards, repeats = steps.repeats, skipped = steps.skipped;
        const int brokenFrames = steps.brokenFrames;
        const auto& backSteps = steps.backSteps;
        EXPECT_LE (brokenFrames, static_cast<int> (frames.size() / 10) + 2 * xruns) << "the recording lost too much to tell";
        EXPECT_EQ (backwards, 0) << repeats << " repeats, " << skipped << " skipped" << backSteps;

        const bool stops = c.stopAfter < 1e9;
        const auto stopIndex = static_cast<int64_t> ((DeckSender::startPosition + c.stopAfter) * 25.0);
        const auto row = [&] (int64_t pastTheStop)
        {
            char ahead[16] = "-", past[16] = "-";
            if (! stops)
                std::snprintf (ahead, sizeof (ahead), "%lld", static_cast<long long> (mostAheadOfTheLine (frames)));
            else
                std::snprintf (past, sizeof (past), "%lld", static_cast<long long> (pastTheStop));
            std::printf ("%-20s %7.1f %8.1f %6d %7d %7d %6s %5s %6d %6d\n", c.name, seconds,
                         static_cast<double> (frames.size()) / seconds, backwards, repeats, skipped, ahead, past, xruns,
                         stalls);
            std::fflush (stdout);
        };

        if (stops)
        {
            // The deck stood at 00:00:14:00 and LTC went on for about one and a half message intervals before
            // it held its label: the highest label up to the longest hold.
            size_t holdStart = 0, holdLength = 0;
            for (size_t i = 0, run = 1; i + 1 < frames.size(); ++i)
            {
                run = frames[i + 1].label == frames[i].label ? run + 1 : 1;
                if (run > holdLength)
                {
                    holdLength = run;
                    holdStart = i + 2 - run;
                }
            }
            int64_t highest = stopIndex;
            for (size_t i = 0; i <= holdStart && i < frames.size(); ++i)
                if (indexAt25 (frames[i].label) < stopIndex + 50)
                    highest = std::max (highest, indexAt25 (frames[i].label));
            row (highest - stopIndex);
            EXPECT_GE (holdLength, 40u) << "the deck stood for 3 s";
            // The sender's own jitter on a loaded machine stretches the carry a little; never half a second.
            EXPECT_LT (highest - stopIndex, 12);
        }
        else
        {
            row (0);
            // A deck playing on: only a stalled server may cost a label or two now and then.
            EXPECT_LE (repeats + skipped, 4 + 3 * (stalls + xruns)) << backwards << " backwards";
        }
    }
}

/** Deck 1 played through MainComponent on a JACK device at this rate and period while jack_rec records
    seconds of it, with the device's xruns meanwhile. */
struct DeviceCapture
{
    juce::AudioBuffer<float> captured;
    int xruns = 0;
};

DeviceCapture captureTheDeck (int sampleRate, int periodSamples, double messagesPerSecond,
                              const std::function<double (double)>& positionAt, int seconds)
{
    DeviceCapture result;
    runMainComponent (
        "halvaneltcperiod", 25.0, { { 0, 1 } },
        [&] (MainComponent& content)
        {
            content.setTimecodeDeck (1);
            content.toggleLive();
            DeckSender sender (messagesPerSecond, positionAt);
            testsupport::pumpMessages (1s);
            auto* device = content.deviceManager.getCurrentAudioDevice();
            EXPECT_EQ (device->getCurrentBufferSizeSamples(), periodSamples);
            const int xrunsBefore = device->getXRunCount();
            result.captured = recordOutputs (seconds);
            result.xruns = std::max (0, device->getXRunCount() - xrunsBefore);
        },
        nullptr, sampleRate, periodSamples);
    return result;
}

// A block is a window onto the LTC stream, whatever the device's period and rate: every label once, in order,
// on a steady line, from 64 to 4096 samples a period and at 44.1, 48 and 96 kHz; a DJ riding the pitch costs
// at most a label or two; a DJ loop steps LTC back by the loop's length at each jump and never runs far past
// its end. Each case prints its row of figures.
TEST (LtcJack, MainComponentPlaysEveryLabelOnceAtAnyPeriodAndRate)
{
    std::printf ("%-26s %7s %8s %6s %7s %7s %6s %5s %6s\n", "case", "seconds", "labels/s", "back", "repeats",
                 "skipped", "swing", "past", "xruns");
    struct Case
    {
        const char* name;
        int sampleRate, periodSamples;
        double messagesPerSecond;
        double bendDepth;  // the speed swings this much either way over 2 s
        double loopLength; // seconds; the loop starts 2.03 s into the show and plays on to its end
    };
    const Case cases[] = {
        { "44.1 kHz, 2048 samples", 44100, 2048, 10.0, 0.0, 0.0 },
        { "48 kHz, 1024 samples", 48000, 1024, 30.0, 0.0, 0.0 },
        { "48 kHz, 4096 samples", 48000, 4096, 10.0, 0.0, 0.0 },
        { "96 kHz, 256 samples", 96000, 256, 60.0, 0.0, 0.0 },
        { "48 kHz, 64 samples", 48000, 64, 30.0, 0.0, 0.0 },
        { "pitch +-8 %, 2048 samples", 48000, 2048, 30.0, 0.08, 0.0 },
        { "1 s loop, 1024 samples", 48000, 1024, 30.0, 0.0, 1.0 },
    };
    constexpr double loopFrom = 2.03, bendPeriod = 2.0, twoPi = 6.283185307179586;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto positionAt = [c] (double at)
        {
            const double bend = c.bendDepth * bendPeriod / twoPi * (1.0 - std::cos (twoPi * at / bendPeriod));
            const double loopsBack = c.loopLength > 0.0 && at >= loopFrom
                                         ? c.loopLength * std::min (8.0, std::floor ((at - loopFrom) / c.loopLength))
                                         : 0.0;
            return DeckSender::startPosition + at + bend - loopsBack;
        };
        const auto capture = captureTheDeck (c.sampleRate, c.periodSamples, c.messagesPerSecond, positionAt, 6);
        const double samplesPerFrame = c.sampleRate / 25.0;
        ASSERT_GE (capture.captured.getNumSamples(), 4 * c.sampleRate);

        const auto frames = withoutMisreadFrames (decode (capture.captured, 0, 25.0, c.sampleRate));
        const double seconds = capture.captured.getNumSamples() / static_cast<double> (c.sampleRate);
        EXPECT_LE (static_cast<double> (frames.size()), seconds * 25.0 * 1.1 + 5.0);
        // A machine this loaded breaks the recording itself (jack_rec drops what it cannot write, and the
        // decoder misreads what is left): such a capture tells nothing of the program.
        if ((capture.xruns > 0 && static_cast<double> (frames.size()) < seconds * 25.0 * 0.7)
            || capture.xruns > 2.0 * seconds)
        {
            std::printf ("%-26s %d xruns: the recording lost too much to tell\n", c.name, capture.xruns);
            continue;
        }
        EXPECT_GE (static_cast<double> (frames.size()), seconds * 25.0 * 0.7);
        const auto steps = countSteps (frames, samplesPerFrame);
        EXPECT_LE (steps.brokenFrames, static_cast<int> (frames.size() / 10) + 2 * capture.xruns)
            << "the recording lost too much to tell";

        // How far LTC ran past the loop's end: it learns of a jump only from the sender's next state, and a
        // label plays a latency and a block after the callback that read it.
        const int64_t loopEnd = static_cast<int64_t> (std::floor ((DeckSender::startPosition + loopFrom + c.loopLength) * 25.0));
        int64_t past = 0;
        if (c.loopLength > 0.0)
            for (const auto& frame : frames)
                if (indexAt25 (frame.label) <= loopEnd + 25)
                    past = std::max (past, indexAt25 (frame.label) - loopEnd);
        const bool steady = c.bendDepth == 0.0 && c.loopLength == 0.0;
        const int64_t swing = steady ? mostAheadOfTheLine (frames, samplesPerFrame, true) : 0;
        std::printf ("%-26s %7.1f %8.1f %6d %7d %7d %6lld %5lld %6d\n", c.name, seconds,
                     static_cast<double> (frames.size()) / seconds, steps.backwards, steps.repeats, steps.skipped,
                     static_cast<long long> (swing), static_cast<long long> (past), capture.xruns);
        std::fflush (stdout);

        // Each xrun the loaded machine makes is a label or two LTC rightly skips, and a broken frame; a
        // receiver thread held up by the load delays a state now and then by more than the line smooths.
        if (c.loopLength == 0.0)
        {
            EXPECT_EQ (steps.backwards, 0) << steps.backSteps;
            EXPECT_LE (steps.repeats + steps.skipped, (steady ? 2 : 4) + 3 * capture.xruns);
        }
        // Time an xrun loses shows as a swing of the line: the swing counts on a capture without one.
        if (steady && capture.xruns == 0)
        {
            EXPECT_LE (swing, 1) << "the lag swings";
        }
        if (c.loopLength > 0.0)
        {
            // One step back a jump, by the loop's length, and no other.
            EXPECT_GE (steps.backwards, static_cast<int> (seconds) - 2) << steps.backSteps;
            for (const auto back : steps.backStepSizes)
                EXPECT_NEAR (static_cast<double> (back), -25.0, 2.0) << steps.backSteps;
            const double knownAfter = 1.0 / c.messagesPerSecond + 0.004 + 3.0 * c.periodSamples / c.sampleRate;
            EXPECT_LE (past, static_cast<int64_t> (std::ceil (knownAfter * 25.0)) + 1);
        }
    }
}
} // namespace
