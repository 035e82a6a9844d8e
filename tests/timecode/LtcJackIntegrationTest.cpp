// LTC and clicks on a real output device: a JACK server with the dummy back end, captured by jack_rec and
// the LTC read back with libltc's decoder.
#include "timecode/LtcAudioRenderer.h"

#include "app/MainComponent.h"
#include "app/Settings.h"
#include "support/JackServer.h"
#include "support/LtcShow.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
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

std::vector<testsupport::DecodedLtcFrame> decode (const juce::AudioBuffer<float>& captured, int channel, double fps)
{
    testsupport::LtcReader reader (48000.0, fps);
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
                       const std::function<void (MainComponent&)>& show)
{
    testsupport::JackServer server (serverName);
    ASSERT_TRUE (server.waitUntilReady()) << server.jackd.readOutput();
    setenv ("JACK_DEFAULT_SERVER", server.name.c_str(), 1);

    Settings saved;
    saved.setDefaults();
    saved.fps = fps;
    saved.routing = routing;
    ASSERT_TRUE (saved.save (Settings::getDefaultFile(), {}));
    {
        juce::ScopedJuceInitialiser_GUI gui;
        MainComponent content ({});
        auto* device = content.deviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_TRUE (waitForBothOutputs (*device));
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return content.getPreparedSampleRate() > 0.0; }, 10s));
        show (content);
    }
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
} // namespace
