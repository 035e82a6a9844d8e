// The LTC and metronome output rendered offline, the LTC read back with libltc's own decoder.
#include "timecode/LtcAudioRenderer.h"

#include "support/LtcScenarios.h"
#include "support/LtcShow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <thread>

using testsupport::LtcShow;
using testsupport::LtcShowConfig;

#include "support/AllocationCounter.h"

using testsupport::allocationCount;

namespace
{
// Every startSample below is turned into seconds by dividing by this rate, and the expected frame
// lengths come from it, such as 48000 / 25 = 1920 samples.
constexpr double sampleRate = 48000.0;
constexpr double ltcPeak = 71.0 / 128.0; // libltc at -5 dBFS: 128 ± 71 in its 8-bit samples

// Builds the SCOPED_TRACE text for a case, so a failure names the frame rate, pitch, message rate
// and block size it came from.
std::string describe (const LtcShowConfig& c)
{
    return "fps " + std::to_string (c.fps) + ", pitch " + std::to_string (c.pitch) + ", "
           + std::to_string (c.messagesPerSecond) + " messages/s, blocks of " + std::to_string (c.preparedBlockSize);
}

/** Channel 0 of the first numSamples samples of the output, as a vector. */
std::vector<float> channelSamples (const juce::AudioBuffer<float>& buffer, int channel, int numSamples)
{
    // Copies the first numSamples of the given channel; numSamples must not exceed the buffer's
    // length, because the pointer range is not checked.
    const auto* p = buffer.getReadPointer (channel);
    return { p, p + numSamples };
}

float peak (const std::vector<float>& samples)
{
    // Largest absolute sample, or 0 for an empty vector; the silence checks compare it with
    // exactly 0.0f, so any nonzero sample fails them.
    float result = 0.0f;
    for (float s : samples)
        result = std::max (result, std::abs (s));
    return result;
}

/** The first channel of a click file, as the metronome should play it. */
std::vector<float> clickFile (const char* name)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (MetronomePlayer::getDefaultAudioFolder().getChildFile (name)));
    // A file that cannot be opened gives an empty vector, which the callers' size assertions turn
    // into a failure rather than a comparison against nothing.
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer (1, static_cast<int> (reader->lengthInSamples));
    // Reads the whole file from its first sample into the single channel, taking only the reader's
    // left channel.
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
    return channelSamples (buffer, 0, buffer.getNumSamples());
}

std::vector<float> slice (const std::vector<float>& samples, size_t from, size_t count)
{
    // Samples past the end of the source stay zero, so the result always has count samples: a
    // 1000-sample click sliced from 512 for 512 gives 488 click samples, then 24 zeros, as a click
    // that ends mid-block would sound.
    std::vector<float> result (count, 0.0f);
    for (size_t i = 0; i < count && from + i < samples.size(); ++i)
        result[i] = samples[from + i];
    return result;
}

void expectContiguous (const LtcShow& show, double fromSeconds)
{
    // Each decoded frame must carry exactly the label the show lists after the previous frame's
    // label, so a repeat, a skip or a step back anywhere fails; more than ten frames are required
    // so that a near-empty decode cannot pass.
    const auto frames = show.decodedFrom (fromSeconds);
    ASSERT_GT (frames.size(), 10u);
    for (size_t i = 1; i < frames.size(); ++i)
    {
        const auto previous = show.indexOf (frames[i - 1].label);
        // indexOf gives a negative value for a label the show never published.
        ASSERT_GE (previous, 0) << frames[i - 1].label.toString() << " was never published";
        ASSERT_EQ (frames[i].label, show.labelAfter (previous))
            << "after " << frames[i - 1].label.toString() << " came " << frames[i].label.toString();
    }
}

//==============================================================================
TEST (LtcAudio, DeckAtNormalSpeedPlaysEveryLabelOnceInOrder)
{
    // Each rate is tried with one message per frame and with 100 messages a second, which makes
    // eight runs.
    for (const double fps : { 24.0, 25.0, 29.97, 30.0 })
        for (const double messagesPerSecond : { fps, 100.0 })
        {
            LtcShowConfig config;
            config.fps = fps;
            config.messagesPerSecond = messagesPerSecond;
            config.startPosition = 55.0123; // crosses a minute, where drop-frame labels skip 0 and 1
            LtcShow show (config);
            show.run (16.0);
            SCOPED_TRACE (describe (config));

            expectContiguous (show, 1.5);
            const auto frames = show.decodedFrom (1.5);
            // The run lasts 16 s and frames count from 1.5 s, so about 14.5 s of frames arrive;
            // requiring more than 14 × fps leaves half a second of slack, for example more than
            // 350 frames at 25 fps.
            EXPECT_GT (frames.size(), static_cast<size_t> (14.0 * fps));
            for (const auto& frame : frames)
                ASSERT_EQ (frame.dropFrame, fps == 29.97);
            // From 1.5 s on, no label may trail the deck by more than one frame.
            EXPECT_LE (show.lag (1.5).worst, 1);
        }
}

TEST (LtcAudio, EveryLabelOnceWithinAFrameOfTheDeckAtAnyMessageRateJitterAndPitch)
{
    // Slow senders, late messages and decks off normal speed: LTC keeps its own clock at the deck's speed.
    struct Case
    {
        double pitch;
        double messagesPerSecond;
        double jitter;
    };
    // Each case is a pitch, a message rate and an arrival jitter in seconds; pitches run from half
    // speed to double speed and message rates from 5 to 100 a second.
    const Case cases[] = {
        { 1.0, 5.0, 0.020 },   { 1.0, 10.0, 0.020 },  { 1.0, 15.0, 0.020 },  { 1.0, 25.0, 0.060 },
        { 1.0, 30.0, 0.020 },  { 1.0, 30.0, 0.060 },  { 1.0, 60.0, 0.060 },  { 1.0, 100.0, 0.060 },
        { 0.92, 5.0, 0.020 },  { 0.92, 30.0, 0.020 }, { 0.92, 100.0, 0.020 }, { 1.08, 5.0, 0.020 },
        { 1.08, 15.0, 0.020 }, { 1.08, 60.0, 0.020 }, { 1.5, 5.0, 0.020 },   { 1.5, 25.0, 0.020 },
        { 1.5, 100.0, 0.020 }, { 0.5, 60.0, 0.020 },  { 0.55, 10.0, 0.020 }, { 0.6, 5.0, 0.020 },
        { 2.0, 10.0, 0.020 },  { 2.0, 60.0, 0.020 },
    };
    for (const auto& c : cases)
    {
        const auto config = LtcShowConfig::playing (c.pitch, c.messagesPerSecond, c.jitter);
        LtcShow show (config);
        show.run (11.0);
        SCOPED_TRACE (describe (config) + ", jitter " + std::to_string (c.jitter));

        const auto steps = show.steps (2.0);
        // Frames count from 2 s of an 11 s run, which is about 9 s of deck time at the deck's
        // speed; at pitch 1.5 and a config.fps of 25, the floor is int (8.5 × 25 × 1.5) = 318
        // frames.
        EXPECT_GT (steps.frames, static_cast<int> (8.5 * config.fps * c.pitch));
        EXPECT_EQ (steps.repeats, 0);
        EXPECT_EQ (steps.skipped, 0);
        EXPECT_EQ (steps.backwards, 0);
        // deckLag is signed, so the one-frame bound holds whether the label is ahead of the deck
        // or behind it.
        EXPECT_LE (std::abs (show.deckLag (2.0).worst), 1);
    }
}

TEST (LtcAudio, JumpsShowTheDecksNewLabelWithinAFrameAndStopsHoldTheLabel)
{
    struct Case
    {
        const char* name;
        double messagesPerSecond;
        double stopAfter, jumpBy;
    };
    // A stopAfter or jumpAfter of 1e9 s lies far past the 9 s run, so each case has a single
    // change at 5 s: either a stop or a jump by jumpBy seconds.
    const Case cases[] = {
        { "stop", 30.0, 5.0, 0.0 },         { "stop", 5.0, 5.0, 0.0 },
        { "cue forward", 30.0, 1e9, 30.0 }, { "cue back", 30.0, 1e9, -8.0 },
        { "cue back", 10.0, 1e9, -8.0 },    { "small step back", 100.0, 1e9, -0.2 },
    };
    for (const auto& c : cases)
    {
        LtcShowConfig config;
        config.messagesPerSecond = c.messagesPerSecond;
        config.arrivalJitter = 0.020;
        config.stopAfter = c.stopAfter;
        config.jumpAfter = c.jumpBy != 0.0 ? 5.0 : 1e9;
        config.jumpBy = c.jumpBy;
        LtcShow show (config);
        show.run (9.0);
        SCOPED_TRACE (std::string (c.name) + ", " + describe (config));

        // Once the first message after the change has arrived and the frame on the air has ended.
        const double settled = 5.0 + 1.0 / c.messagesPerSecond + config.arrivalJitter + 2.0 / config.fps;
        // A stopAfter below 1e9 marks a stop case; the jump cases never stop.
        const bool stop = c.stopAfter < 1e9;
        int late = 0;
        for (const auto& frame : show.decodedFrom (2.0))
        {
            const double at = static_cast<double> (frame.startSample) / sampleRate;
            // Frames from 5 s on are skipped until the change settles; after a stop, all of them
            // are skipped here because the held label is checked below. At 30 messages/s and 25
            // fps, settled is 5 + 0.033 + 0.020 + 0.08 ≈ 5.133 s.
            if (at >= 5.0 && (at < settled || stop))
                continue;
            // behind is the deck's frame index at the frame's first sample minus the label's
            // index; more than one frame either way counts as late.
            const auto behind = show.deckIndexAt (frame.startSample) - show.indexOf (frame.label);
            if (std::abs (behind) > 1)
                ++late;
        }
        EXPECT_EQ (late, 0);

        const auto after = show.decodedFrom (settled);
        // At least 50 frames must follow the settle point, so the checks below never run on an
        // empty list.
        ASSERT_GT (after.size(), 50u);
        if (stop)
        {
            // The label held where the deck turned out to have stood, never a step back to it.
            const auto carried = testsupport::framesCarriedPastAStop (config.fps, c.messagesPerSecond, config.arrivalJitter);
            // The first frame after settling fixes the held label, and every later frame must show
            // that same label.
            const auto held = show.indexOf (after.front().label);
            for (const auto& frame : after)
            {
                ASSERT_EQ (show.indexOf (frame.label), held) << frame.label.toString();
                // The held label may never be behind the deck, and at most carried frames ahead of
                // it.
                ASSERT_GE (held, show.deckIndexAt (frame.startSample));
                ASSERT_LE (held, show.deckIndexAt (frame.startSample) + carried);
            }
            EXPECT_EQ (show.steps (2.0).backwards, 0);
        }
        else
        {
            // After a jump, the labels must run on one by one from the new place.
            expectContiguous (show, settled);
        }
    }
}

TEST (LtcAudio, ReversePlayStepsTheLabelBackWithTheDeck)
{
    // Steps back one after another are the deck playing in reverse, not nudges to wait for (the show
    // situations hold a single nudge).
    for (const double messagesPerSecond : { 10.0, 30.0 })
    {
        // Pitch -1 plays in reverse; starting at 100 s keeps the deck far above zero for the whole
        // 6 s run.
        auto config = LtcShowConfig::playing (-1.0, messagesPerSecond, 0.004);
        config.startPosition = 100.0;
        LtcShow show (config);
        show.run (6.0);
        SCOPED_TRACE ("reverse, " + describe (config));
        // More than 15 backward steps from 2 s on shows the label followed the reverse play rather
        // than holding still.
        EXPECT_GT (show.steps (2.0).backwards, 15);
        // Up to three frames of lag are allowed here, against one frame for forward play.
        EXPECT_LE (std::abs (show.deckLag (2.0).worst), 3);
    }
}

TEST (LtcAudio, ShowSituationsStayWithinWhatADeskCanChase)
{
    for (const auto& scenario : testsupport::ltcScenarios())
    {
        SCOPED_TRACE (scenario.name);
        // measure plays the scenario and returns the step counts, lags and loop figures that are
        // checked against the scenario's own limits.
        const auto figures = testsupport::measure (scenario);
        EXPECT_LE (figures.steps.repeats, scenario.maxRepeats);
        EXPECT_LE (figures.steps.skipped, scenario.maxSkipped);
        EXPECT_LE (figures.steps.backwards, scenario.maxBackwards);
        EXPECT_GE (figures.steps.frames, scenario.minFrames);
        EXPECT_GE (figures.steps.shortestFrame, scenario.minShortestFrame);
        // settledLag is checked only for scenarios that settle before their run ends.
        if (scenario.settledAfter < scenario.seconds)
        {
            EXPECT_LE (std::abs (figures.settledLag), 1);
        }
        // A negative maxPastTheStop turns this check off.
        if (scenario.maxPastTheStop >= 0)
        {
            EXPECT_LE (figures.pastTheStop, scenario.maxPastTheStop);
        }
        // Only scenarios with learntFromJump above zero are checked as loops. At least one jump
        // must be seen, the label may overrun the loop's end by at most one frame, and each return
        // must come within returnSeconds.
        if (scenario.learntFromJump > 0)
        {
            EXPECT_GT (figures.loop.jumps, 0);
            EXPECT_LE (figures.loop.mostPastTheEnd, 1);
            EXPECT_LE (figures.loop.slowestReturn, scenario.returnSeconds);
        }
    }
}

TEST (LtcAudio, LevelIsMinusFiveDbfsWithGainAppliedOnce)
{
    // A block of 512 from sample 1536 holds the end of the first 1920-sample frame and the start of the next.
    LtcShowConfig config;
    // A liveAfter of 0 makes the output live from the start, so the first 512 samples already hold
    // LTC.
    config.liveAfter = 0.0;
    LtcShow unscaled (config);
    unscaled.run (1.0);
    // This show keeps the default gain and supplies the reference samples that each gained show
    // must scale exactly.
    const auto reference = channelSamples (unscaled.output, 0, 512);

    for (const double gain : { 1.0, 0.5, 0.25 })
    {
        LtcShow show (config);
        show.tcGain = gain;
        show.run (1.0);
        const auto samples = channelSamples (show.output, 0, 512);
        SCOPED_TRACE (gain);

        // At gain 0.5 the peak must be about 0.277, give or take 0.0039; a gain applied twice
        // would give about 0.139 and fail.
        EXPECT_NEAR (peak (samples), ltcPeak * gain, 1.0 / 128.0 * gain);
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ (samples[i], static_cast<float> (reference[i] * gain)) << "sample " << i;
        // The scaled signal must still decode to at least 20 frames in the second.
        EXPECT_GE (show.decoded().size(), 20u);
    }
}

TEST (LtcAudio, EmptyQueueRepeatsTheFrameLtcStartedAt)
{
    struct Case
    {
        TimecodeLabel published;
        bool publish;
    };
    // The first case publishes nothing, so the default-constructed label is expected; the second
    // publishes one label before any audio is rendered.
    for (const auto& c : { Case { {}, false }, Case { { 1, 2, 3, 4 }, true } })
    {
        LtcShowConfig config;
        // With deckSends off, no deck messages arrive, so the queue holds only what the test
        // itself publishes.
        config.deckSends = false;
        config.liveAfter = 0.0;
        LtcShow show (config);
        if (c.publish)
            show.published.publish (c.published);
        show.run (2.0);

        // Two seconds must yield at least 48 frames, and every one of them repeats the same label.
        ASSERT_GE (show.decoded().size(), 48u);
        for (const auto& frame : show.decoded())
            ASSERT_EQ (frame.label, c.published) << frame.label.toString();
    }
}

TEST (LtcAudio, RoutingSendsEachSourceToItsChannels)
{
    enum Expect
    {
        ltc,
        click,
        silent
    };
    struct Case
    {
        // Keys are output channels counted from 0, and values choose the source: 1 for LTC and 2
        // for the metronome. Any other value, such as 3, -1 or 0, leaves the channel silent, and
        // so does a channel missing from the map.
        std::unordered_map<uint8_t, int> routing;
        Expect channels[3];
    };
    const Case cases[] = {
        { { { 0, 1 }, { 1, 2 } }, { ltc, click, silent } },
        { { { 0, 2 }, { 2, 1 } }, { click, silent, ltc } },
        { { { 0, 1 }, { 1, 1 }, { 2, 2 } }, { ltc, ltc, click } },
        { { { 0, 3 }, { 1, -1 }, { 2, 0 } }, { silent, silent, silent } },
        { {}, { silent, silent, silent } },
    };
    const auto downbeat = clickFile ("downbeat.wav");
    ASSERT_FALSE (downbeat.empty());

    for (const auto& c : cases)
    {
        LtcShowConfig config;
        config.liveAfter = 0.0;
        config.outputChannels = 3;
        LtcShow show (config);
        show.routing = c.routing;
        // Beat 1 starts the downbeat click, so a channel routed to the metronome must match the
        // file's first 512 samples.
        show.beatQueue.tryEnqueue (1);
        show.renderBlock (512);

        // A second show with the same config and no beat gives the LTC that a channel routed to 1
        // must carry.
        LtcShow ltcOnly (config);
        ltcOnly.renderBlock (512);
        const auto expectedLtc = channelSamples (ltcOnly.output, 0, 512);

        for (int channel = 0; channel < 3; ++channel)
        {
            SCOPED_TRACE ("channel " + std::to_string (channel));
            const auto samples = channelSamples (show.output, channel, 512);
            switch (c.channels[channel])
            {
                case ltc:
                    EXPECT_EQ (samples, expectedLtc);
                    break;
                case click:
                    EXPECT_EQ (samples, slice (downbeat, 0, 512));
                    break;
                case silent:
                    EXPECT_EQ (peak (samples), 0.0f);
                    break;
            }
        }
    }
}

TEST (LtcAudio, EachChangeOfBeatRestartsTheClick)
{
    const auto downbeat = clickFile ("downbeat.wav");
    const auto beat = clickFile ("beat.wav");
    // Three 512-sample blocks of the downbeat are compared, so the file must hold at least 1536
    // samples.
    ASSERT_GE (downbeat.size(), 1536u);

    struct Step
    {
        uint8_t beat;
        const std::vector<float>* click;
        size_t from;
    };
    // 1, 1, 1: one downbeat playing on; 2: the beat sound from its start; 5: ignored.
    const Step steps[] = { { 1, &downbeat, 0 }, { 1, &downbeat, 512 }, { 1, &downbeat, 1024 },
                           { 2, &beat, 0 }, { 5, &beat, 512 } };

    LtcShowConfig config;
    config.liveAfter = 0.0;
    LtcShow show (config);
    show.routing = { { 0, 2 } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE ("beat " + std::to_string (step.beat));
        ASSERT_TRUE (show.beatQueue.tryEnqueue (step.beat));
        show.renderBlock (512);
        // Each block must be the next 512 samples of the click that the step names, zero-padded by
        // slice past the file's end.
        EXPECT_EQ (channelSamples (show.output, 0, 512), slice (*step.click, step.from, 512));
    }
}

TEST (LtcAudio, MetronomeGainAppliesFromTheNextBlock)
{
    const auto downbeat = clickFile ("downbeat.wav");
    LtcShowConfig config;
    config.liveAfter = 0.0;
    LtcShow show (config);
    show.routing = { { 0, 2 } };
    // The gain is set before the first block, yet that block must come out unscaled; only the
    // second block is doubled.
    show.mtGain = 2.0;
    show.beatQueue.tryEnqueue (1);

    show.renderBlock (512);
    EXPECT_EQ (channelSamples (show.output, 0, 512), slice (downbeat, 0, 512));
    show.renderBlock (512);
    auto doubled = slice (downbeat, 512, 512);
    for (auto& s : doubled)
        s *= 2.0f;
    EXPECT_EQ (channelSamples (show.output, 0, 512), doubled);
}

TEST (LtcAudio, NotLiveIsSilentAndGoingLiveStartsAtTheCurrentFrame)
{
    // Not live for 3 s while the deck plays: the queue fills with the first frames after the start.
    LtcShowConfig config;
    config.liveAfter = 3.0;
    config.outputChannels = 2;
    LtcShow show (config);
    show.routing = { { 0, 1 }, { 1, 2 } };
    // Beat 1 waits in the queue, and while the output is not live it must stay there.
    show.beatQueue.tryEnqueue (1);
    while (! show.isLive())
    {
        show.renderBlock (512);
        for (int channel = 0; channel < 2; ++channel)
            ASSERT_EQ (peak (channelSamples (show.output, channel, 512)), 0.0f);
    }
    // A failed enqueue shows the earlier beat is still waiting, untaken while the output was
    // silent.
    EXPECT_FALSE (show.beatQueue.tryEnqueue (2)) << "a beat was taken while not live";

    show.run (5.0);
    const auto frames = show.decodedFrom (0.0);
    ASSERT_FALSE (frames.empty());
    // The first frame after going live must carry the deck's current frame, within one frame, not
    // one of the frames queued during the silent stretch.
    EXPECT_LE (std::abs (show.deckIndexAt (frames.front().startSample) - show.indexOf (frames.front().label)), 1);
    EXPECT_LE (std::abs (show.deckLag (0.0).worst), 1);
    expectContiguous (show, 0.0);
}

TEST (LtcAudio, FrameRateChangeWhileRunningReinitialisesTheEncoder)
{
    struct Case
    {
        double fps;
        size_t bufferSize; // 1 + ceil (48000 / fps)
    };
    // For 29.97 fps, 48000 / 29.97 ≈ 1601.6 rounds up to 1602, and adding one gives 1603; for 25
    // fps the size is 1920 + 1 = 1921.
    for (const auto& c : { Case { 24.0, 2001 }, Case { 30.0, 1601 }, Case { 29.97, 1603 }, Case { 25.0, 1921 } })
    {
        SCOPED_TRACE (c.fps);
        LtcShowConfig config;
        config.liveAfter = 0.0;
        config.deckSends = false;
        LtcShow show (config);
        show.published.publish ({ 0, 0, 10, 0 });
        show.run (1.0);

        // After a second at the show's own rate, the encoder is set up again at the case's rate.
        show.renderer.setupLtcEncoder (sampleRate, c.fps);
        EXPECT_EQ (show.renderer.getEncoderBufferSize(), c.bufferSize);

        testsupport::LtcReader reader (sampleRate, c.fps);
        for (int block = 0; block < 150; ++block)
        {
            show.render (512);
            reader.write (show.output.getReadPointer (0), 512);
        }
        ASSERT_GE (reader.frames.size(), 30u);
        const auto& frames = reader.frames;
        // The mean distance between frame starts, taken first to last over frames - 1 gaps, must
        // be one frame length within half a sample, for example 1920 samples at 25 fps.
        const double spacing = static_cast<double> (frames.back().startSample - frames.front().startSample)
                               / static_cast<double> (frames.size() - 1);
        EXPECT_NEAR (spacing, sampleRate / c.fps, 0.5);
        for (const auto& frame : frames)
        {
            EXPECT_EQ (frame.dropFrame, c.fps == 29.97);
            // The published label is held throughout, so every frame reads 10 seconds, whatever
            // the rate.
            EXPECT_EQ (frame.label, TimecodeLabel ({ 0, 0, 10, 0 }));
        }
    }
}

// Every settings save sets the encoder up again: with the rates unchanged, the frame on the air goes on.
TEST (LtcAudio, SetUpAgainAtTheSameRatesMidFrameKeepsEveryLabelOnceInOrder)
{
    LtcShowConfig config;
    config.messagesPerSecond = 100.0;
    LtcShow show (config);
    // Twenty set-ups with the rates unchanged, each one landing inside a frame.
    for (int save = 1; save <= 20; ++save)
    {
        show.run (1.0 + 0.25 * save + 0.0071); // a quarter second apart, never on a frame edge
        show.renderer.setupLtcEncoder (config.sampleRate, config.fps);
    }
    show.run (7.0);

    // The labels from 1.5 s on span all twenty set-ups and must still run one by one, with none
    // repeated or skipped.
    expectContiguous (show, 1.5);
    EXPECT_GT (show.decodedFrom (1.5).size(), static_cast<size_t> (5.0 * config.fps));
}

TEST (LtcAudio, BlocksOfAnyLengthRenderWholeWithoutAllocating)
{
    // The lengths run from a single sample to 4800, a tenth of a second, and include sizes just
    // either side of 512.
    for (const int blockLength : { 1, 100, 511, 512, 513, 2048, 4800 })
    {
        LtcShowConfig config;
        config.messagesPerSecond = 100.0;
        config.outputChannels = 2;
        LtcShow show (config);
        show.routing = { { 0, 1 }, { 1, 2 } };
        // The buffer is sized for the longest block, so rendering never needs a bigger one.
        show.output.setSize (2, 4800);
        SCOPED_TRACE (blockLength);

        long allocated = 0;
        int64_t blocks = 0;
        // The loop drives the show one block at a time: it delivers due messages, renders, and
        // then decodes what was rendered.
        while (show.getSample() < static_cast<int64_t> (10.0 * sampleRate))
        {
            show.deliverMessages();
            // A beat is offered every 100 blocks, cycling 1 to 4 as blocks / 100 % 4 + 1.
            if (blocks % 100 == 0)
                show.beatQueue.tryEnqueue (static_cast<uint8_t> (1 + blocks / 100 % 4));
            const long before = allocationCount.load();
            show.render (blockLength);
            // blocks counts only live blocks, and the first of them is left out, so allocation is
            // measured from the second live block on.
            if (show.isLive() && blocks++ > 0)
                allocated += allocationCount.load() - before;
            show.decode (blockLength);
        }
        EXPECT_EQ (allocated, 0);
        expectContiguous (show, 1.5);
        // A 10 s run must give more than 210 frames from 1.5 s on, whatever the block length.
        EXPECT_GT (show.decodedFrom (1.5).size(), 210u);
    }
}

// A save that changes the rate lets the receiver and the encoder set-up go in either order: LTC always counts
// the deck's time in the rate it encodes at, so a label never carries the other rate's index.
TEST (LtcAudio, RateChangeInEitherOrderKeepsIndexAndLabelTogether)
{
    for (const bool engineFirst : { true, false })
    {
        SCOPED_TRACE (engineFirst ? "receiver first" : "encoder first");
        LtcShowConfig config;
        config.liveAfter = 0.0;
        config.deckSends = false;
        LtcShow show (config);
        // 00:10:00:00 and on, 30 messages a second, at 25 fps, then at 30 fps.
        double now = 0.0;
        testsupport::LtcReader reader (sampleRate, 25.0);
        // Each call plays its seconds in 512-sample blocks, carrying on from the shared now where
        // the last call stopped.
        const auto play = [&] (double fps, double seconds)
        {
            for (const double end = now + seconds; now < end; now += 512.0 / sampleRate)
            {
                // A message goes out on the first block and on each block that crosses a 1/30 s
                // boundary, about 30 a second, with deck time 600 s plus now and arrival time 1000
                // s plus now.
                if (now == 0.0 || static_cast<int64_t> (now * 30.0) != static_cast<int64_t> ((now + 512.0 / sampleRate) * 30.0))
                    show.engine.update (600.0 + now, 0.0f, 0.0, fps, 1000.0 + now);
                show.renderer.renderNextBlock ({ &show.output, 0, 512 }, { true, 1.0, 1.0, show.routing }, 1000.0 + now);
                reader.write (show.output.getReadPointer (0), 512);
            }
        };
        play (25.0, 2.0);
        if (! engineFirst)
            show.renderer.setupLtcEncoder (sampleRate, 30.0);
        play (30.0, 0.5); // the other half of the save has not happened yet
        if (engineFirst)
            show.renderer.setupLtcEncoder (sampleRate, 30.0);
        play (30.0, 2.0);

        ASSERT_GT (reader.frames.size(), 80u);
        // A label counted at the wrong rate lands far off: deck time 602 s is frame 15050 at 25
        // fps, and that index read at 30 fps is 501.7 s, minute 8. So the minutes must stay 10 and
        // the seconds at most 5 across the 4.5 s played.
        for (const auto& frame : reader.frames)
        {
            ASSERT_EQ (frame.label.minutes, 10) << frame.label.toString();
            ASSERT_LE (frame.label.seconds, 5) << frame.label.toString();
        }
    }
}

TEST (LtcAudio, RateWithoutLabelsMakesNoEncoderAndNoLabel)
{
    // 300 fps: more labels a second than a frame number holds. Nothing may divide by the count of labels.
    LtcShowConfig config;
    config.liveAfter = 0.0;
    LtcShow show (config);
    show.run (1.0);
    show.renderer.setupLtcEncoder (sampleRate, 300.0);
    // 300 labels a second cannot be numbered in a frame field, so no encoder is made.
    EXPECT_FALSE (show.renderer.hasEncoder());
    // update reports false for a rate that has no labels.
    EXPECT_FALSE (show.engine.update (20.0, 0.0f, 0.0, 300.0));
    show.renderBlock (512);
    EXPECT_EQ (peak (channelSamples (show.output, 0, 512)), 0.0f);
    // fromFrameIndex returns the empty label for zero labels a second, and also for a negative
    // index.
    EXPECT_EQ (TimecodeLabel::fromFrameIndex (123456, 0, false), TimecodeLabel {});
    EXPECT_EQ (TimecodeLabel::fromFrameIndex (-5, 25, false), TimecodeLabel {});
    EXPECT_EQ (TimecodeLabel::fromFrameIndex (30, 25, true), TimecodeLabel ({ 0, 0, 1, 5 })) << "drop-frame only at 30 labels";
}

TEST (LtcAudio, ADeckTimeBeyondTheFrameIndexRangePlaysValidLabels)
{
    // 1e18 s and more at 25 fps is far past the 2^63 frames an index holds: the frame is bounded before it
    // becomes an index, and LTC plays on with labels a desk can read.
    LtcShowConfig config;
    config.deckSends = false;
    config.liveAfter = 0.0;
    LtcShow show (config);
    for (int block = 0; block < 100; ++block)
    {
        // Deck times cycle from 1e18 to 7e18 s; even the smallest is 2.5e19 frames at 25 fps,
        // above the 2^63 ≈ 9.2e18 an index holds.
        show.published.publishDeckTime (1.0e18 * (1 + block % 7), monotonicSeconds());
        show.renderBlock (512);
    }
    const auto frames = show.decodedFrom (0.0);
    EXPECT_GE (frames.size(), 20u);
    for (const auto& frame : frames)
    {
        EXPECT_LT (frame.label.hours, 24) << frame.label.toString();
        EXPECT_LT (frame.label.minutes, 60) << frame.label.toString();
        EXPECT_LT (frame.label.seconds, 60) << frame.label.toString();
        EXPECT_LT (frame.label.frames, 25) << frame.label.toString();
    }
}

TEST (LtcAudio, FrameRateBelowOneOrNotFiniteMakesNoEncoder)
{
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        double sampleRate;
        double fps;
    };
    // Zero, fractional, negative, NaN and infinite frame rates, and zero or NaN sample rates, must
    // each leave the renderer with no encoder.
    for (const auto& c : { Case { sampleRate, 0.0 }, Case { sampleRate, 0.5 }, Case { sampleRate, -25.0 },
                           Case { sampleRate, std::nan ("") }, Case { sampleRate, infinity }, Case { 0.0, 25.0 },
                           Case { std::nan (""), 25.0 } })
    {
        SCOPED_TRACE (std::to_string (c.sampleRate) + " Hz, " + std::to_string (c.fps) + " fps");
        LtcShowConfig config;
        config.liveAfter = 0.0;
        LtcShow show (config);
        show.beatQueue.tryEnqueue (1);
        show.routing = { { 0, 1 } };

        // An encoder that exists goes too, rather than running at a rate it cannot encode.
        show.renderer.setupLtcEncoder (c.sampleRate, c.fps);
        EXPECT_FALSE (show.renderer.hasEncoder());
        show.renderBlock (512);
        EXPECT_EQ (peak (channelSamples (show.output, 0, 512)), 0.0f);
        // With no encoder, the renderer must not take beats either, so beat 1 stays queued.
        EXPECT_FALSE (show.beatQueue.tryEnqueue (2)) << "a beat was taken without an encoder";

        // A valid set-up afterwards must bring back the encoder and decodable LTC.
        show.renderer.setupLtcEncoder (sampleRate, 25.0);
        EXPECT_TRUE (show.renderer.hasEncoder());
        show.run (1.0);
        EXPECT_GE (show.decoded().size(), 20u);
    }
}

TEST (LtcAudio, EncoderSetUpWhileTheAudioThreadEncodes)
{
    // The set-up frees and reallocates libltc's buffer; run under the sanitizers this shows any overlap.
    // A receiver thread publishes deck positions meanwhile.
    LtcShowConfig config;
    config.liveAfter = 0.0;
    config.deckSends = false;
    LtcShow show (config);
    std::atomic<bool> done { false };
    std::atomic<long> blocksRendered { 0 };
    std::thread audio ([&] {
        while (! done.load())
        {
            show.render (512);
            blocksRendered.fetch_add (1);
        }
    });
    // Updates at 25 fps race with set-ups at other rates, including 0, which removes the encoder.
    std::thread receiver ([&] {
        for (int message = 0; ! done.load(); ++message)
            show.engine.update (10.0 + message * 0.001, 0.0f, 0.0, 25.0);
    });

    const double rates[] = { 24.0, 25.0, 29.97, 30.0, 0.0 };
    for (int i = 0; i < 400; ++i)
    {
        show.renderer.setupLtcEncoder (sampleRate, rates[i % 5]);
        if (i % 7 == 0)
            show.renderer.startFreshFrame();
        // Waiting until at least i blocks have rendered keeps each set-up interleaved with
        // rendering, rather than letting all 400 finish first.
        while (blocksRendered.load() < i)
            std::this_thread::yield();
    }
    done = true;
    audio.join();
    receiver.join();

    // A final valid set-up must leave the renderer working after the race.
    show.renderer.setupLtcEncoder (sampleRate, 25.0);
    show.run (1.0);
    EXPECT_GE (show.decoded().size(), 15u);
}

TEST (LtcAudio, FreshFrameStartsTheNextBlockAtAFrameStart)
{
    LtcShowConfig config;
    config.liveAfter = 0.0;
    config.deckSends = false;
    LtcShow show (config);
    show.published.publish ({ 0, 1, 0, 0 });
    show.render (1000); // part way into the first frame
    show.renderer.startFreshFrame();
    show.render (512);

    LtcShow fresh (config);
    fresh.published.publish ({ 0, 1, 0, 0 });
    fresh.render (512);
    // After a fresh frame, the next block must match, sample for sample, the first 512 samples of
    // a show that has just started with the same label.
    EXPECT_EQ (channelSamples (show.output, 0, 512), channelSamples (fresh.output, 0, 512));
}
} // namespace
