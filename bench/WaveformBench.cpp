// The waveform view's costs: reading a 10-minute track's cache file (150 points a second), and one
// frame's render on the view's OpenGL thread for a 200 s and a 900 s track, in a deck view's size and
// in the monitor's, without the 1280 x 100 strip and with it and its read-back (what the video
// sender asks for). Run under Xvfb (Mesa's software OpenGL).
#include "BenchSupport.h"
#include "tools/deck-sim/DeckSimWaveform.h"
#include "ui/WaveformComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>
#include <mutex>

namespace
{
using Clock = std::chrono::steady_clock;

/** A view that times each of its frames. */
struct TimedWaveform : WaveformComponent
{
    // Called on the view's render thread while take runs on the main thread, so the mutex guards
    // micros between them.
    void render() override
    {
        const auto start = Clock::now();
        WaveformComponent::render();
        const std::chrono::duration<double, std::micro> elapsed = Clock::now() - start;
        const std::lock_guard<std::mutex> lock (mutex);
        micros.push_back (elapsed.count());
    }

    std::vector<double> take()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Returns the times gathered so far and leaves the list empty, so each take covers only
        // the frames since the previous one.
        return std::exchange (micros, {});
    }

    std::mutex mutex;
    std::vector<double> micros;
};

// Runs the message loop in 5 ms slices until the deadline, so timers and repaints keep working
// while the benchmark waits. The last slice can overrun the deadline by up to 5 ms.
void pumpFor (std::chrono::milliseconds duration)
{
    const auto end = Clock::now() + duration;
    while (Clock::now() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

void report (const char* what, std::vector<double> values, const char* unit)
{
    // Each line prints the sample count and the 50th, 90th and 99th percentiles of the values.
    std::printf ("%-52s n %4zu  p50 %9.1f  p90 %9.1f  p99 %9.1f %s\n", what, values.size(),
                 benchsupport::percentile (values, 0.5), benchsupport::percentile (values, 0.9),
                 benchsupport::percentile (values, 0.99), unit);
}
} // namespace

int main()
{
    benchsupport::ScopedTemporaryHome home ("waveform-bench");
    if (! home.isReady())
        return 1;
    juce::ScopedJuceInitialiser_GUI gui;
    benchsupport::ignoreXErrors();

    decksim::WaveformShape shape;
    // Ten minutes at 150 points a second: 10 × 60 × 150 = 90,000 points.
    shape.pointCount = 10 * 60 * 150;
    const auto bytes = decksim::generateWaveformFile (shape);
    std::printf ("10-minute track: %d points, %zu bytes\n", shape.pointCount, bytes.size());

    std::vector<double> parseMs, loadMs;
    for (int i = 0; i < 30; ++i)
    {
        const auto start = Clock::now();
        const auto file = WaveformCacheFile::parse (bytes.data(), bytes.size());
        parseMs.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
        // A failed parse ends the program with status 1, so timings of a file that does not parse
        // are never reported.
        if (! file.has_value())
            return 1;
    }

    const auto folder = WaveformComponent::getCacheFolder();
    folder.createDirectory();
    // Writes the file into the cache folder under md5Hex ("bench"), the name loadWaveform is given
    // below; without this file every load would fail and the program would return 1.
    folder.getChildFile (md5Hex ("bench")).replaceWithData (bytes.data(), bytes.size());

    TimedWaveform view;
    for (int i = 0; i < 30; ++i)
    {
        const auto start = Clock::now();
        // Each of the 30 loads reads and parses the same file again, so these times include the
        // file read that the parse figures above leave out.
        if (! view.loadWaveform (md5Hex ("bench")))
            return 1;
        loadMs.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
    }
    report ("parse (bytes to vertices)", parseMs, "ms");
    report ("loadWaveform (file read, parse, install)", loadMs, "ms");

    for (const int trackSeconds : { 200, 900 })
    {
        decksim::WaveformShape trackShape;
        trackShape.pointCount = trackSeconds * trackShape.pointsPerSecond;
        const auto trackBytes = decksim::generateWaveformFile (trackShape);
        auto file = WaveformCacheFile::parse (trackBytes.data(), trackBytes.size());
        if (! file.has_value())
            return 1;
        // The waveform is parsed up front and installed directly, so the frame times below cover
        // only rendering, with no file read.
        view.install (std::move (*file));

        // Two sizes, each without and with the strip, give four measurements per track length and
        // eight in all.
        for (const auto size : { juce::Point<int> (430, 75), juce::Point<int> (844, 150) })
            for (const bool strip : { false, true })
            {
                view.setStripReadBack (strip);
                view.setBounds (0, 0, size.x, size.y);
                view.addToDesktop (0);
                view.setVisible (true);
                // Frames drawn during this settling time are discarded by the take () that
                // follows, so setup cost stays out of the percentiles.
                pumpFor (std::chrono::milliseconds (500)); // context created, lines uploaded
                view.take();

                // The deck plays: a new position every refresh.
                const int stripsBefore = view.getStripFrameCount();
                const auto start = Clock::now();
                for (int i = 0; i < 300; ++i)
                {
                    // Each of the 300 steps advances the position by 16 ms and waits about 16 ms,
                    // which is roughly 4.8 s of playback from 30 s at a refresh rate near 60 Hz.
                    view.setPosition (30.0 + i * 0.016);
                    pumpFor (std::chrono::milliseconds (16));
                }
                // The elapsed time is measured rather than taken as 300 × 16 ms, because each pump
                // can overrun; both rates below are divided by it.
                const double seconds = std::chrono::duration<double> (Clock::now() - start).count();
                const auto frames = view.take();
                const auto label = juce::String::formatted ("%d s track, view %d x %d, %s", trackSeconds, size.x, size.y,
                                                            strip ? "with strip read-back" : "no strip");
                report (label.toRawUTF8(), frames, "us");
                std::printf ("%-52s %.1f frames a second, %.1f strips a second\n", "", (double) frames.size() / seconds,
                             (view.getStripFrameCount() - stripsBefore) / seconds);
                // Removed from the desktop before the next combination adds it again at its new
                // size and strip setting.
                view.removeFromDesktop();
            }
    }
    return 0;
}
