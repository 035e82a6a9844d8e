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
#include <cmath>
#include <cstdint>
#include <random>
#include <unordered_map>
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
    /** The deck stops at stopAfter seconds and jumps by jumpBy seconds at jumpAfter (send times). */
    double stopAfter = 1e9;
    double jumpAfter = 1e9;
    double jumpBy = 0.0;
    int outputChannels = 1;
    unsigned seed = 1;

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
          jitter (0.0, showConfig.arrivalJitter)
    {
        renderer.prepareToPlay (config.preparedBlockSize, config.sampleRate, config.fps);
        output.setSize (config.outputChannels, config.preparedBlockSize);
        nextArrival = jitter (random);
    }

    /** Delivers the deck messages that have arrived by the start of the next block. */
    void deliverMessages()
    {
        const double now = static_cast<double> (sample) / config.sampleRate;
        while (config.deckSends && nextArrival <= now)
        {
            const double sent = static_cast<double> (messageCount) / config.messagesPerSecond;
            if (engine.update (deckPositionAt (sent), 0.0f, 0.0, config.fps))
                rememberLabelsUpTo (engine.getLastFrameIndex());
            ++messageCount;
            nextArrival = static_cast<double> (messageCount) / config.messagesPerSecond + jitter (random);
        }
        publishedAtBlock.push_back ({ sample, engine.getLastFrameIndex() });
    }

    /** Where the deck plays at this many seconds into the show. */
    double deckPositionAt (double seconds) const
    {
        const double played = std::min (seconds, config.stopAfter);
        return config.startPosition + config.pitch * played + (seconds >= config.jumpAfter ? config.jumpBy : 0.0);
    }

    /** The frame the deck is in at this sample. */
    int64_t deckIndexAt (int64_t atSample) const
    {
        return static_cast<int64_t> (std::floor (config.fps * deckPositionAt (static_cast<double> (atSample) / config.sampleRate)));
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
        renderer.renderNextBlock (block, { isLive(), tcGain, mtGain, routing });
    }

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
        for (size_t i = 1; i < frames.size(); ++i)
        {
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
    std::unordered_map<uint32_t, int64_t> indexOfLabel;
    std::vector<Published> publishedAtBlock;
    int64_t highestRemembered = -1;
    int64_t sample = 0;
    int64_t messageCount = 0;
    double nextArrival = 0.0;
};
} // namespace testsupport
