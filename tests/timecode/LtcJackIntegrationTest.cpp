// LTC and clicks on a real output device: a JACK server with the dummy back end, captured by jack_rec and
// the LTC read back with libltc's decoder.
#include "timecode/LtcAudioRenderer.h"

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
#include <thread>

using namespace std::chrono_literals;

namespace
{
constexpr double fps = 25.0;

/** The renderer as a device's audio source, live, LTC on the first output and clicks on the second. */
struct RendererSource : juce::AudioSource
{
    explicit RendererSource (LtcAudioRenderer& r) : renderer (r) {}

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override
    {
        renderer.prepareToPlay (samplesPerBlockExpected, sampleRate, fps);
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
                engine.update (10.0 + elapsed.count(), 0.0f, 0.0, fps);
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
    LtcAudioRenderer renderer (ltcQueue, beatQueue, metronome, [&] { return published.toSmpteTimecode(); });
    RendererSource source (renderer);
    PlayingDeck deck (engine, beatQueue);

    const juce::File capture = juce::File::createTempFile (".wav");
    std::string portsSeen, recorderOutput;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        juce::AudioDeviceManager devices;
        devices.getAvailableDeviceTypes();
        devices.setCurrentAudioDeviceType ("JACK", true);
        ASSERT_EQ (devices.initialise (0, 2, nullptr, false), juce::String());
        auto* device = devices.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        // JUCE counts a JACK port active once the server reports it connected, on the message thread.
        EXPECT_TRUE (testsupport::pumpMessagesUntil ([device] { return device->getActiveOutputChannels().toInteger() == 3; },
                                                     10s))
            << device->getName() << ": " << device->getOutputChannelNames().joinIntoString (", ");

        juce::AudioSourcePlayer player;
        player.setSource (&source);
        devices.addAudioCallback (&player);
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return source.prepared.load(); }, 10s));
        deck.start();

        testsupport::ChildProgram ports ("/usr/bin/jack_lsp", { "-s", server.name, "-c" });
        ports.waitForExit (10s);
        portsSeen = ports.readOutput();

        testsupport::ChildProgram recorder ("/usr/bin/jack_rec",
                                            { "-f", capture.getFullPathName().toStdString(), "-d", "3", "-b", "16",
                                              "JUCEJack:out_1", "JUCEJack:out_2" });
        testsupport::pumpMessagesUntil ([&] { return ! recorder.isRunning(); }, 30s);
        EXPECT_EQ (recorder.waitForExit (1s), std::optional<int> (0)) << recorder.readOutput();
        recorderOutput = recorder.readOutput();

        deck.stop();
        devices.removeAudioCallback (&player);
        player.setSource (nullptr);
        devices.closeAudioDevice();
    }
    unsetenv ("JACK_DEFAULT_SERVER");

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (capture.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->numChannels, 2u);
    ASSERT_GE (reader->lengthInSamples, 2 * 48000);
    juce::AudioBuffer<float> captured (2, static_cast<int> (reader->lengthInSamples));
    reader->read (&captured, 0, captured.getNumSamples(), 0, true, true);
    reader.reset();
    capture.deleteFile();

    testsupport::LtcReader ltc (48000.0, fps);
    ltc.write (captured.getReadPointer (0), captured.getNumSamples());
    ASSERT_GE (ltc.frames.size(), 40u) << "ports: " << portsSeen << "\njack_rec: " << recorderOutput << "\npeaks "
                                       << captured.getMagnitude (0, 0, captured.getNumSamples()) << ", "
                                       << captured.getMagnitude (1, 0, captured.getNumSamples());
    // A loaded machine may make the dummy server or the recorder drop a period now and then, and the decoder
    // may then read a broken frame: the signal must still be a running timecode for most of the capture.
    const auto index = [] (const TimecodeLabel& l) { return ((l.hours * 60 + l.minutes) * 60 + l.seconds) * 25 + l.frames; };
    int steadySteps = 0;
    int run = 1;
    int longestRun = 1;
    for (size_t i = 1; i < ltc.frames.size(); ++i)
    {
        const bool steady = index (ltc.frames[i].label) - index (ltc.frames[i - 1].label) == 1;
        steadySteps += steady ? 1 : 0;
        run = steady ? run + 1 : 1;
        longestRun = std::max (longestRun, run);
    }
    EXPECT_GE (steadySteps, static_cast<int> (ltc.frames.size() * 3 / 5));
    EXPECT_GE (longestRun, 10) << "LTC does not run on";

    testsupport::LtcReader clicks (48000.0, fps);
    clicks.write (captured.getReadPointer (1), captured.getNumSamples());
    EXPECT_TRUE (clicks.frames.empty());
    EXPECT_GT (captured.getMagnitude (1, 0, captured.getNumSamples()), 0.1f);
}
} // namespace
