// LTC and clicks on a real output device: a JACK server with the dummy back end, captured by jack_rec and
// the LTC read back with libltc's decoder.
#include "timecode/LtcAudioRenderer.h"

#include "support/JackServer.h"
#include "support/LtcShow.h"

#include <gtest/gtest.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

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
    {
        juce::ScopedJuceInitialiser_GUI gui;
        juce::AudioDeviceManager devices;
        devices.getAvailableDeviceTypes();
        devices.setCurrentAudioDeviceType ("JACK", true);
        ASSERT_EQ (devices.initialise (0, 2, nullptr, false), juce::String());
        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);

        juce::AudioSourcePlayer player;
        player.setSource (&source);
        devices.addAudioCallback (&player);
        for (int i = 0; i < 500 && ! source.prepared; ++i)
            std::this_thread::sleep_for (10ms);
        ASSERT_TRUE (source.prepared);
        deck.start();

        testsupport::ChildProgram recorder ("/usr/bin/jack_rec",
                                            { "-f", capture.getFullPathName().toStdString(), "-d", "3", "-b", "16",
                                              "JUCEJack:out_1", "JUCEJack:out_2" });
        EXPECT_EQ (recorder.waitForExit (30s), std::optional<int> (0)) << recorder.readOutput();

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
    ASSERT_GE (ltc.frames.size(), 50u);
    int steadySteps = 0;
    for (size_t i = 1; i < ltc.frames.size(); ++i)
    {
        const auto index = [] (const TimecodeLabel& l) { return ((l.hours * 60 + l.minutes) * 60 + l.seconds) * 25 + l.frames; };
        const int step = index (ltc.frames[i].label) - index (ltc.frames[i - 1].label);
        EXPECT_GE (step, 0) << ltc.frames[i - 1].label.toString() << " then " << ltc.frames[i].label.toString();
        steadySteps += step == 1 ? 1 : 0;
        EXPECT_GE (ltc.frames[i].label.seconds, 10);
    }
    // A loaded machine may delay a message now and then; the signal itself must run on.
    EXPECT_GE (steadySteps, static_cast<int> (ltc.frames.size() * 9 / 10));

    testsupport::LtcReader clicks (48000.0, fps);
    clicks.write (captured.getReadPointer (1), captured.getNumSamples());
    EXPECT_TRUE (clicks.frames.empty());
    EXPECT_GT (captured.getMagnitude (1, 0, captured.getNumSamples()), 0.1f);
}
} // namespace
