#pragma once

// A simulated show for the LTC output: a deck sends its position at a steady message rate, the timecode
// engine publishes and queues frames, the renderer plays them block by block as a device would, and
// libltc's own decoder reads back what came out. Header-only, so the benchmarks can use it too.

#include "timecode/CurrentTimecode.h"
#include "timecode/FrameRateTable.h"
#include "timecode/LtcAudioRenderer.h"
#include "timecode/MetronomePlayer.h"
#include "timecode/SpscQueue.h"
#include "timecode/TimecodeEngine.h"
#include "timecode/TimecodeLabel.h"

#include <ltc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace testsupport
{
/** One LTC frame as libltc's decoder read it. */
struct DecodedLtcFrame
{
    TimecodeLabel label;
    bool dropFrame = false;
    int64_t startSample = 0;
};

/** libltc's decoder, fed float samples as they are rendered. */
class LtcReader
{
public:
    LtcReader (double sampleRate, double fps)
        : decoder (ltc_decoder_create (static_cast<int> (std::lround (sampleRate / fps)), 64))
    {
    }
    ~LtcReader() { ltc_decoder_free (decoder); }
    LtcReader (const LtcReader&) = delete;
    LtcReader& operator= (const LtcReader&) = delete;

    void write (const float* samples, int count)
    {
        // In pieces, so the decoder's queue of frames never overflows before it is read.
        constexpr int piece = 4096;
        for (int offset = 0; offset < count; offset += piece)
        {
            const int length = std::min (piece, count - offset);
            scratch.assign (samples + offset, samples + offset + length);
            ltc_decoder_write_float (decoder, scratch.data(), scratch.size(), position);
            position += length;
            readFrames();
        }
    }

    std::vector<DecodedLtcFrame> frames;

private:
    void readFrames()
    {
        LTCFrameExt frame;
        while (ltc_decoder_read (decoder, &frame) > 0)
        {
            SMPTETimecode time {};
            ltc_frame_to_time (&time, &frame.ltc, 0);
            DecodedLtcFrame decoded;
            decoded.label = { time.hours, time.mins, time.secs, time.frame };
            decoded.dropFrame = frame.ltc.dfbit != 0;
            decoded.startSample = frame.off_start;
            frames.push_back (decoded);
        }
    }

    LTCDecoder* decoder;
    std::vector<float> scratch;
    int64_t position = 0;
};

struct LtcShowConfig
{
    double fps = 25.0;
    double sampleRate = 48000.0;
    int preparedBlockSize = 512;
    double pitch = 1.0;
    double messagesPerSecond = 30.0;
    /** false: the deck sends nothing at all. */
    bool deckSends = true;
    /** Each message arrives up to this many seconds after it was sent (network and scheduling). */
    double arrivalJitter = 0.004;
    double startPosition = 10.0;
    /** The show is live from liveAfter to liveUntil seconds; the deck plays from the start. */
    double liveAfter = 1.0;
    double liveUntil = 1e9;
    /** The deck stops at stopAfter seconds for stopFor seconds, then plays on from where it stood; with
        silentWhileStopped its sender sends nothing meanwhile. It jumps by jumpBy seconds at jumpAfter (send
        times). A stop and a change of tempo are not meant to be combined. */
    double stopAfter = 1e9;
    double stopFor = 1e9;
    bool silentWhileStopped = false;
    double jumpAfter = 1e9;
    double jumpBy = 0.0;
    /** A change of tempo: from stepAfter seconds the deck plays at stepToPitch. */
    double stepAfter = 1e9;
    double stepToPitch = 1.0;
    /** A DJ riding the pitch: the speed swings by bendDepth either way, sinusoidally, once every bendPeriod seconds. */
    double bendDepth = 0.0;
    double bendPeriod = 2.0;
    /** A DJ loop: from loopAfter seconds the deck jumps back by loopLength seconds every loopLength seconds,
        loopJumps times, then plays on. */
    double loopAfter = 1e9;
    double loopLength = 1.0;
    int loopJumps = 0;
    /** A sender whose deck speeds up so each message lies creepFrames past the line through the two before
        it: the most a filter with a jump limit above creepFrames can be led by. */
    double creepFrames = 0.0;
    /** The device's callbacks come up to this many seconds late (the samples stay contiguous). */
    double blockJitter = 0.0;
    /** Every stallEvery seconds the device loses stallSeconds: the next block comes that much late, and so
        does every block after it (what a server paused for a moment does). */
    double stallEvery = 0.0;
    double stallSeconds = 0.060;
    int outputChannels = 1;
    /** Seconds from a block's callback until its first sample plays (the device's output latency): the
        callback sees the messages that arrived by then, and is told the latency. */
    double outputLatency = 0.0;
    unsigned seed = 1;

    /** The same show on a device that calls back once a period of this many samples, with two periods of
        output latency (what a JACK or a WASAPI device reports). */
    LtcShowConfig onDevice (int periodSamples, double deviceRate) const
    {
        auto config = *this;
        config.preparedBlockSize = periodSamples;
        config.sampleRate = deviceRate;
        config.outputLatency = 2.0 * periodSamples / deviceRate;
        return config;
    }

    /** A deck playing at pitch from between two frame edges. */
    static LtcShowConfig playing (double pitch, double messagesPerSecond, double arrivalJitter)
    {
        LtcShowConfig config;
        config.pitch = pitch;
        config.messagesPerSecond = messagesPerSecond;
        config.arrivalJitter = arrivalJitter;
        config.startPosition = 10.0123;
        return config;
    }
};

/** Repeated, skipped and backward steps between consecutive decoded labels. */
struct LabelSteps
{
    int frames = 0;
    int repeats = 0;
    int skipped = 0;
    int backwards = 0;
    /** The shortest LTC frame, in samples (a frame encoded fast is short). */
    int64_t shortestFrame = 0;
};

/** The renderer and the engine as this build has them: with the times of messages and callbacks on the
    monotonic clock where they take them, else without. */
template <typename Renderer, typename = void>
struct TakesCallbackTime : std::false_type
{
};
template <typename Renderer>
struct TakesCallbackTime<Renderer, std::void_t<decltype (std::declval<Renderer&>().renderNextBlock (
                                       std::declval<const juce::AudioSourceChannelInfo&>(),
                                       std::declval<const typename Renderer::BlockSettings&>(), 0.0))>> : std::true_type
{
};
template <typename Renderer, typename = void>
struct TakesOutputLatency : std::false_type
{
};
template <typename Renderer>
struct TakesOutputLatency<Renderer, std::void_t<decltype (std::declval<Renderer&>().renderNextBlock (
                                        std::declval<const juce::AudioSourceChannelInfo&>(),
                                        std::declval<const typename Renderer::BlockSettings&>(), 0.0, 0.0))>>
    : std::true_type
{
};
template <typename Engine, typename = void>
struct TakesArrivalTime : std::false_type
{
};
template <typename Engine>
struct TakesArrivalTime<Engine, std::void_t<decltype (std::declval<Engine&>().update (0.0, 0.0f, 0.0, 0.0, 0.0))>>
    : std::true_type
{
};

/** How LTC went through a loop's jumps back: the most a label ran past the loop's end (the deck's label as
    it jumped), and the longest it took from a jump to a frame starting within one frame of the deck. */
struct LoopFigures
{
    int jumps = 0;
    int64_t mostPastTheEnd = std::numeric_limits<int64_t>::min();
    double slowestReturn = 0.0;
};

/** How far the label starting to play trails the deck (or the timecode published at that moment), in frames. */
struct LagFigures
{
    int64_t worst = 0;
    double mean = 0.0;
    int frames = 0;
};

class LtcShow
{
public:
    explicit LtcShow (const LtcShowConfig& showConfig)
        : config (showConfig),
          labels (labelsPerSecond (showConfig.fps)),
          dropFrame (isDropFrameRate (showConfig.fps)),
          reader (showConfig.sampleRate, showConfig.fps),
          random (showConfig.seed),
          jitter (0.0, showConfig.arrivalJitter),
          blockJitter (0.0, showConfig.blockJitter),
          epoch (std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count())
    {
        renderer.prepareToPlay (config.preparedBlockSize, config.sampleRate, config.fps);
        output.setSize (config.outputChannels, config.preparedBlockSize);
        nextArrival = jitter (random);
        nextStall = config.stallEvery;
    }

    /** Delivers the deck messages that have arrived by the device's callback for the next block. */
    void deliverMessages()
    {
        if (config.stallEvery > 0.0 && secondsAt (sample) >= nextStall)
        {
            stalls.push_back ({ sample, stalled + config.stallSeconds });
            stalled += config.stallSeconds;
            nextStall += config.stallEvery;
        }
        callbackTime = secondsAt (sample) - config.outputLatency + blockJitter (random);
        while (config.deckSends && nextArrival <= callbackTime)
        {
            const double sent = static_cast<double> (messageCount) / config.messagesPerSecond;
            // The receiver takes them one after the other, so the later of two reordered ones is the later.
            lastArrival = std::max (lastArrival, nextArrival);
            ++messageCount;
            nextArrival = static_cast<double> (messageCount) / config.messagesPerSecond + jitter (random);
            if (! isSending (sent))
                continue;
            if (updateEngine (deckPositionAt (sent), lastArrival))
                rememberLabelsUpTo (engine.getLastFrameIndex());
        }
        publishedAtBlock.push_back ({ sample, engine.getLastFrameIndex() });
    }

    /** Where the deck plays at this many seconds into the show. */
    double deckPositionAt (double seconds) const
    {
        const double stoppedFor = std::clamp (seconds - config.stopAfter, 0.0, config.stopFor);
        const double beforeStep = std::min (seconds, config.stepAfter) - stoppedFor;
        const double afterStep = std::max (0.0, seconds - config.stepAfter);
        const double accelerating = 0.5 * config.creepFrames / config.fps * config.messagesPerSecond
                                    * config.messagesPerSecond * seconds * seconds;
        constexpr double twoPi = 6.283185307179586;
        const double bend = config.bendDepth * config.bendPeriod / twoPi
                            * (1.0 - std::cos (twoPi * seconds / config.bendPeriod));
        return config.startPosition + config.pitch * std::max (0.0, beforeStep) + config.stepToPitch * afterStep
               + accelerating + bend + (seconds >= config.jumpAfter ? config.jumpBy : 0.0)
               - config.loopLength * loopJumpsBy (seconds);
    }

    /** The jumps back the loop has made by this many seconds into the show. */
    int loopJumpsBy (double seconds) const
    {
        if (config.loopJumps <= 0 || seconds < config.loopAfter)
            return 0;
        return std::min (config.loopJumps, static_cast<int> (std::floor ((seconds - config.loopAfter) / config.loopLength)));
    }

    /** The frame the deck is in at this sample. */
    int64_t deckIndexAt (int64_t atSample) const
    {
        return static_cast<int64_t> (std::floor (config.fps * deckPositionAt (secondsAt (atSample))));
    }

    /** The show's time when this sample plays: the sample clock, and the time the device lost before it. */
    double secondsAt (int64_t atSample) const
    {
        auto after = std::upper_bound (stalls.begin(), stalls.end(), atSample,
                                       [] (int64_t s, const std::pair<int64_t, double>& stall) { return s < stall.first; });
        const double lost = after == stalls.begin() ? 0.0 : std::prev (after)->second;
        return static_cast<double> (atSample) / config.sampleRate + lost;
    }

    bool isSending (double sent) const
    {
        return ! config.silentWhileStopped || sent < config.stopAfter || sent >= config.stopAfter + config.stopFor;
    }

    bool isLive() const
    {
        const double now = static_cast<double> (sample) / config.sampleRate;
        return now >= config.liveAfter && now < config.liveUntil;
    }

    /** The device's callback for the next block of numSamples samples, into the first samples of output. */
    void render (int numSamples)
    {
        if (output.getNumSamples() < numSamples)
            output.setSize (config.outputChannels, numSamples);
        const juce::AudioSourceChannelInfo block (&output, 0, numSamples);
        renderWith (renderer, block, { isLive(), tcGain, mtGain, routing }, epoch + callbackTime, config.outputLatency);
    }

    /** The engine as the receiver thread calls it, for a message arriving at this show time. */
    bool updateEngine (double position, double arrival) { return updateWith (engine, position, config.fps, epoch + arrival); }

    /** Hands the block just rendered (channel 0) to the decoder. */
    void decode (int numSamples)
    {
        reader.write (output.getReadPointer (0), numSamples);
        sample += numSamples;
    }

    void renderBlock (int numSamples)
    {
        deliverMessages();
        render (numSamples);
        decode (numSamples);
    }

    void run (double seconds, int blockSize)
    {
        const auto end = static_cast<int64_t> (seconds * config.sampleRate);
        while (sample < end)
            renderBlock (blockSize);
    }

    void run (double seconds) { run (seconds, config.preparedBlockSize); }

    /** The frame index of a label the engine produced, −1 for any other label. */
    int64_t indexOf (const TimecodeLabel& label) const
    {
        const auto entry = indexOfLabel.find (label.toWord());
        return entry == indexOfLabel.end() ? -1 : entry->second;
    }

    /** The label of the frame after the one with this index. */
    TimecodeLabel labelAfter (int64_t index) const { return TimecodeLabel::fromFrameIndex (index + 1, labels, dropFrame); }

    /** The frame index published when the block holding this sample was rendered. */
    int64_t publishedIndexAt (int64_t atSample) const
    {
        auto after = std::upper_bound (publishedAtBlock.begin(), publishedAtBlock.end(), atSample,
                                       [] (int64_t s, const Published& p) { return s < p.sample; });
        return after == publishedAtBlock.begin() ? -1 : std::prev (after)->index;
    }

    /** Decoded frames starting at or after fromSeconds. */
    std::vector<DecodedLtcFrame> decodedFrom (double fromSeconds) const
    {
        std::vector<DecodedLtcFrame> result;
        for (const auto& frame : reader.frames)
            if (static_cast<double> (frame.startSample) >= fromSeconds * config.sampleRate)
                result.push_back (frame);
        return result;
    }

    LabelSteps steps (double fromSeconds) const
    {
        LabelSteps result;
        const auto frames = decodedFrom (fromSeconds);
        result.frames = static_cast<int> (frames.size());
        result.shortestFrame = frames.size() > 1 ? frames[1].startSample - frames[0].startSample : 0;
        for (size_t i = 1; i < frames.size(); ++i)
        {
            result.shortestFrame = std::min (result.shortestFrame, frames[i].startSample - frames[i - 1].startSample);
            const int64_t step = indexOf (frames[i].label) - indexOf (frames[i - 1].label);
            if (step == 0)
                ++result.repeats;
            else if (step < 0)
                ++result.backwards;
            else
                result.skipped += static_cast<int> (step - 1);
        }
        return result;
    }

    /** Against the published timecode; the worst is the most behind. */
    LagFigures lag (double fromSeconds) const
    {
        return lagBehind (fromSeconds, [this] (int64_t s) { return publishedIndexAt (s); }, false);
    }

    /** Against the frame the deck is in when the label starts; the worst is the farthest either way. */
    LagFigures deckLag (double fromSeconds) const
    {
        return lagBehind (fromSeconds, [this] (int64_t s) { return deckIndexAt (s); }, true);
    }

    template <typename IndexAt>
    LagFigures lagBehind (double fromSeconds, IndexAt indexAt, bool eitherWay) const
    {
        LagFigures result;
        double sum = 0.0;
        for (const auto& frame : decodedFrom (fromSeconds))
        {
            const int64_t behind = indexAt (frame.startSample) - indexOf (frame.label);
            if (! eitherWay)
                result.worst = std::max (result.worst, behind);
            else if (std::abs (behind) > std::abs (result.worst))
                result.worst = behind;
            sum += static_cast<double> (behind);
            ++result.frames;
        }
        result.mean = result.frames > 0 ? sum / result.frames : 0.0;
        return result;
    }

    /** The highest label index decoded from fromSeconds on, less the deck's index at the stop: how far LTC ran
        past a deck that stopped. */
    int64_t pastTheStop (double fromSeconds) const
    {
        const auto stopIndex = static_cast<int64_t> (std::floor (config.fps * deckPositionAt (config.stopAfter)));
        int64_t highest = stopIndex;
        for (const auto& frame : decodedFrom (fromSeconds))
            if (static_cast<double> (frame.startSample) < (config.stopAfter + config.stopFor) * config.sampleRate)
                highest = std::max (highest, indexOf (frame.label));
        return highest - stopIndex;
    }

    /** From the jump with this number on (the first is 1). */
    LoopFigures loop (int fromJump = 1) const
    {
        LoopFigures result;
        const double length = config.loopLength;
        for (int jump = fromJump; jump <= config.loopJumps; ++jump)
        {
            const double at = config.loopAfter + jump * length;
            if (at + 0.5 * length > static_cast<double> (sample) / config.sampleRate)
                break;
            ++result.jumps;
            const auto end = static_cast<int64_t> (std::floor (config.fps * deckPositionAt (at - 1.0e-9)));
            bool returned = false;
            for (const auto& frame : reader.frames)
            {
                const double start = secondsAt (frame.startSample);
                if (start < at - 0.5 * length || start > at + 0.5 * length)
                    continue;
                result.mostPastTheEnd = std::max (result.mostPastTheEnd, indexOf (frame.label) - end);
                if (start >= at && ! returned && std::abs (deckIndexAt (frame.startSample) - indexOf (frame.label)) <= 1)
                {
                    returned = true;
                    result.slowestReturn = std::max (result.slowestReturn, start - at);
                }
            }
            if (! returned)
                result.slowestReturn = std::max (result.slowestReturn, 0.5 * length);
        }
        return result;
    }

    int64_t getSample() const { return sample; }
    const std::vector<DecodedLtcFrame>& decoded() const { return reader.frames; }

    const LtcShowConfig config;
    double tcGain = 1.0;
    double mtGain = 1.0;
    std::unordered_map<uint8_t, int> routing { { 0, 1 } };

    CurrentTimecode published;
    SpscQueue<SMPTETimecode> ltcQueue { 7 };
    SpscQueue<uint8_t> beatQueue { 1 };
    TimecodeEngine engine { published, ltcQueue };
    MetronomePlayer metronome;
    LtcAudioRenderer renderer { ltcQueue, beatQueue, metronome, published };
    juce::AudioBuffer<float> output;

private:
    template <typename Renderer>
    static void renderWith (Renderer& r, const juce::AudioSourceChannelInfo& block,
                            const typename Renderer::BlockSettings& settings, double time, double latency)
    {
        if constexpr (TakesOutputLatency<Renderer>::value)
            r.renderNextBlock (block, settings, time, latency);
        else if constexpr (TakesCallbackTime<Renderer>::value)
            r.renderNextBlock (block, settings, time + latency);
        else
            r.renderNextBlock (block, settings);
    }

    template <typename Engine>
    static bool updateWith (Engine& e, double position, double fps, double time)
    {
        if constexpr (TakesArrivalTime<Engine>::value)
            return e.update (position, 0.0f, 0.0, fps, time);
        else
            return e.update (position, 0.0f, 0.0, fps);
    }

    struct Published
    {
        int64_t sample;
        int64_t index;
    };

    void rememberLabelsUpTo (int64_t published)
    {
        // LTC runs ahead of the published timecode between slow messages: its labels are known too.
        const int64_t index = published + 10 * labels;
        for (int64_t i = std::max (highestRemembered + 1, index - 1000); i <= index; ++i)
            indexOfLabel[TimecodeLabel::fromFrameIndex (i, labels, dropFrame).toWord()] = i;
        highestRemembered = std::max (highestRemembered, index);
    }

    const int labels;
    const bool dropFrame;
    LtcReader reader;
    std::mt19937 random;
    std::uniform_real_distribution<double> jitter;
    std::uniform_real_distribution<double> blockJitter;
    /** Show time 0 on the monotonic clock, so calls that take the clock themselves fall in with the show. */
    const double epoch;
    std::unordered_map<uint32_t, int64_t> indexOfLabel;
    std::vector<Published> publishedAtBlock;
    int64_t highestRemembered = -1;
    int64_t sample = 0;
    int64_t messageCount = 0;
    double nextArrival = 0.0;
    double callbackTime = 0.0;
    double lastArrival = 0.0;
    std::vector<std::pair<int64_t, double>> stalls; // from this sample on, this much time was lost
    double stalled = 0.0;
    double nextStall = 0.0;
};
} // namespace testsupport
