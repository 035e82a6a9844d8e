#include "timecode/LtcAudioRenderer.h"

#include "timecode/ChannelSource.h"
#include "timecode/FrameRateTable.h"

#include <algorithm>
#include <cmath>

namespace
{
// libltc's volume for the LTC signal: 128 ± 71 in its 8-bit samples.
constexpr double ltcLevelDbfs = -5.0;

// LTC follows deck speeds in this range; readers lose lock much beyond it.
constexpr double slowestFollowed = 0.5;
// A deck once followed is followed down to this speed: one held near the limit, whose measured speed
// wavers around it, would otherwise flip between the two ways of labelling, repeating and skipping.
constexpr double slowestKeptFollowed = 0.45;
constexpr double fastestFollowed = 2.0;
// Each frame corrects this share of the clock's phase error, by at most maxTrim of its speed.
constexpr double trimPerFrame = 0.1;
constexpr double maxTrim = 0.04;

bool makesTimecode (double rate) noexcept
{
    return std::isfinite (rate) && rate >= 1.0;
}
} // namespace

LtcAudioRenderer::LtcAudioRenderer (SpscQueue<SMPTETimecode>& frames, SpscQueue<uint8_t>& beats,
                                    MetronomePlayer& metronomePlayer, const CurrentTimecode& publishedTimecode)
    : ltcQueue (frames),
      beatQueue (beats),
      metronome (metronomePlayer),
      published (publishedTimecode)
{
}

LtcAudioRenderer::~LtcAudioRenderer() = default;

void LtcAudioRenderer::prepareToPlay (int samplesPerBlockExpected, double sampleRate, double fps)
{
    metronome.prepareToPlay (samplesPerBlockExpected, sampleRate);
    setupLtcEncoder (sampleRate, fps);
    {
        // The device starts afresh, so the frame does too, whatever the rates.
        const std::lock_guard<std::mutex> lock (ltcMutex);
        ltcSampleIndex = 0;
        ltcSampleCount = 0;
        clockRestart = true;
        if (ltcEncoder != nullptr)
        {
            auto frame = published.toSmpteTimecode();
            ltc_encoder_set_timecode (ltcEncoder.get(), &frame);
        }
    }

    const int length = std::max (0, samplesPerBlockExpected);
    for (auto* buffer : { &ltcBuffer, &metronomeBuffer })
        if (buffer->getNumChannels() != 1 || buffer->getNumSamples() != length)
            buffer->setSize (1, length);
}

void LtcAudioRenderer::setupLtcEncoder (double sampleRate, double fps)
{
    // libltc frees and reallocates its buffer here, so the audio thread must not be encoding meanwhile.
    const std::lock_guard<std::mutex> lock (ltcMutex);
    if (ltcEncoder != nullptr && sampleRate == encoderSampleRate && fps == encoderFps)
        return;

    ltcSampleIndex = 0;
    ltcSampleCount = 0;
    clockRestart = true;

    if (! makesTimecode (sampleRate) || ! makesTimecode (fps))
    {
        ltcEncoder.reset();
        return;
    }

    const auto standard = static_cast<LTC_TV_STANDARD> (ltcTvStandard (fps));
    if (ltcEncoder != nullptr
        && (ltc_encoder_set_buffersize (ltcEncoder.get(), sampleRate, fps) != 0
            || ltc_encoder_reinit (ltcEncoder.get(), sampleRate, fps, standard, 0) != 0))
        ltcEncoder.reset();

    if (ltcEncoder == nullptr)
        ltcEncoder.reset (ltc_encoder_create (sampleRate, fps, standard, 0));
    if (ltcEncoder == nullptr)
        return;

    encoderSampleRate = sampleRate;
    encoderFps = fps;
    ltc_encoder_set_volume (ltcEncoder.get(), ltcLevelDbfs);
    // Room for one frame at the slowest speed followed.
    const auto frameBytes = ltc_encoder_get_buffersize (ltcEncoder.get());
    ltcSamples.resize (static_cast<size_t> (std::ceil (static_cast<double> (frameBytes) / slowestFollowed)) + 16, 0);
}

void LtcAudioRenderer::startFreshFrame()
{
    const std::lock_guard<std::mutex> lock (ltcMutex);
    // The storage stays, so the audio thread never has to grow it again.
    ltcSampleIndex = 0;
    ltcSampleCount = 0;
    clockRestart = true;
    if (ltcEncoder != nullptr)
        ltc_encoder_reset (ltcEncoder.get());
}

bool LtcAudioRenderer::hasEncoder() const
{
    const std::lock_guard<std::mutex> lock (ltcMutex);
    return ltcEncoder != nullptr;
}

size_t LtcAudioRenderer::getEncoderBufferSize() const
{
    const std::lock_guard<std::mutex> lock (ltcMutex);
    return ltcEncoder != nullptr ? ltc_encoder_get_buffersize (ltcEncoder.get()) : 0;
}

void LtcAudioRenderer::renderNextBlock (const juce::AudioSourceChannelInfo& block, const BlockSettings& settings)
{
    block.clearActiveBufferRegion();
    if (! settings.live)
    {
        // The deck's motion is followed all the same, so LTC starts at the deck's speed when it goes live.
        wasLive = false;
        {
            const std::lock_guard<std::mutex> lock (ltcMutex);
            followDeck();
        }
        renderedSamples += std::max (0, block.numSamples);
        return;
    }

    // Longer blocks than prepared are rendered in pieces of the prepared length.
    const int pieceLength = ltcBuffer.getNumSamples();
    if (pieceLength <= 0 || block.buffer == nullptr)
        return;

    for (int offset = 0; offset < block.numSamples; offset += pieceLength)
    {
        const int length = std::min (pieceLength, block.numSamples - offset);
        const juce::AudioSourceChannelInfo piece (block.buffer, block.startSample + offset, length);
        renderPiece (piece, settings);
    }
}

void LtcAudioRenderer::renderPiece (const juce::AudioSourceChannelInfo& piece, const BlockSettings& settings)
{
    ltcBuffer.clear();
    metronomeBuffer.clear();

    int written = 0;
    {
        const std::lock_guard<std::mutex> lock (ltcMutex);
        followDeck();
        if (ltcEncoder == nullptr)
        {
            renderedSamples += piece.numSamples;
            return;
        }
        if (! wasLive)
            goLive();
        written = renderLtc (piece.numSamples, static_cast<float> (settings.tcGain));
    }
    renderedSamples += piece.numSamples;

    uint8_t beat = 0;
    if (beatQueue.tryDequeue (beat))
        metronome.setClickType (beat);
    metronome.getNextAudioBlock (metronomeBuffer, piece.numSamples);
    metronome.setGain (static_cast<float> (settings.mtGain));

    auto& output = *piece.buffer;
    for (int channel = 0; channel < output.getNumChannels(); ++channel)
    {
        // A copy from a buffer still marked clear only clears the destination.
        switch (channelSourceFor (settings.routing, channel))
        {
            case ChannelSource::timecode:
                output.copyFrom (channel, piece.startSample, ltcBuffer, 0, 0, written);
                break;
            case ChannelSource::metronome:
                output.copyFrom (channel, piece.startSample, metronomeBuffer, 0, 0, piece.numSamples);
                break;
            case ChannelSource::none:
                break;
        }
    }
}

void LtcAudioRenderer::followDeck()
{
    if (clockRestart)
    {
        // New rates or a new deck: positions measured so far count in other frames or belong to another deck.
        clockRestart = false;
        onClock = false;
        deckMotion.setRates (encoderSampleRate, encoderFps);
        deckMotion.reset();
        double stale = 0.0;
        uint32_t messageCount = 0;
        if (published.loadDeckFrames (messageCount, stale))
        {
            heardDeck = true;
            lastMessageCount = messageCount;
        }
        return;
    }
    if (ltcEncoder == nullptr)
        return;

    uint32_t messageCount = 0;
    double deckFrames = 0.0;
    if (published.loadDeckFrames (messageCount, deckFrames) && (! heardDeck || messageCount != lastMessageCount))
    {
        heardDeck = true;
        lastMessageCount = messageCount;
        deckMotion.observe (renderedSamples, deckFrames);
    }
}

void LtcAudioRenderer::goLive()
{
    // Frames queued while not live are stale; the clock starts at the deck's label.
    dropQueuedFrames();
    ltcSampleIndex = 0;
    ltcSampleCount = 0;
    onClock = false;
    wasLive = true;
}

void LtcAudioRenderer::dropQueuedFrames()
{
    SMPTETimecode frame;
    while (ltcQueue.tryDequeue (frame))
    {
    }
}

int LtcAudioRenderer::renderLtc (int numSamples, float gain)
{
    auto* out = ltcBuffer.getWritePointer (0);
    constexpr float scale = 1.0f / 128.0f;
    int written = 0;
    while (written < numSamples)
    {
        if (ltcSampleIndex >= ltcSampleCount)
        {
            startNextFrame (renderedSamples + written);
            if (ltcSampleCount <= 0)
                break;
        }

        const int count = std::min (ltcSampleCount - ltcSampleIndex, numSamples - written);
        const auto* samples = ltcSamples.data() + ltcSampleIndex;
        for (int i = 0; i < count; ++i)
            out[written + i] = (static_cast<float> (samples[i]) - 128.0f) * scale * gain;
        ltcSampleIndex += count;
        written += count;
    }
    return written;
}

void LtcAudioRenderer::startNextFrame (int64_t atSample)
{
    // The engine's frames are not needed: the clock counts them itself.
    dropQueuedFrames();

    if (! deckMotion.hasPosition())
    {
        // No deck message since the clock started: the label as published.
        onClock = false;
        lastLtcTimecode = published.toSmpteTimecode();
        encodeFrame (lastLtcTimecode, 1.0);
        return;
    }

    const double deck = std::max (0.0, deckMotion.positionAt (atSample));
    const double deckSpeed = deckMotion.speedAt (atSample);
    const auto deckFrame = static_cast<int64_t> (std::floor (deck));
    double speed = 1.0;
    int64_t index = deckFrame;
    followingSpeed = deckSpeed >= (followingSpeed && onClock ? slowestKeptFollowed : slowestFollowed);
    if (followingSpeed)
    {
        index = onClock ? ltcFrameIndex + 1 : deckFrame;
        if (std::abs (deck - static_cast<double> (index)) > 1.0)
            index = deckFrame; // a jump, or the clock fell more than a frame away
        const double phaseError = deck - static_cast<double> (index);
        speed = std::min (deckSpeed, fastestFollowed) * (1.0 + std::clamp (trimPerFrame * phaseError, -maxTrim, maxTrim));
    }

    onClock = true;
    ltcFrameIndex = std::max<int64_t> (0, index);
    lastLtcTimecode = TimecodeLabel::fromFrameIndex (ltcFrameIndex, labelsPerSecond (encoderFps), isDropFrameRate (encoderFps))
                          .toSmpteTimecode();
    encodeFrame (lastLtcTimecode, speed);
}

void LtcAudioRenderer::encodeFrame (SMPTETimecode frame, double speed)
{
    auto* encoder = ltcEncoder.get();
    ltc_encoder_set_timecode (encoder, &frame);

    // Byte by byte, so a slow frame never outgrows libltc's one-frame buffer. libltc's speed is a slow-down.
    const int room = static_cast<int> (ltcSamples.size());
    int count = 0;
    for (int byte = 0; byte < 10; ++byte)
    {
        ltc_encoder_encode_byte (encoder, byte, 1.0 / speed);
        ltcsnd_sample_t* encoded = nullptr;
        const int produced = ltc_encoder_get_bufferptr (encoder, &encoded, 1);
        const int taken = encoded == nullptr ? 0 : std::clamp (produced, 0, room - count);
        std::copy (encoded, encoded + taken, ltcSamples.begin() + count);
        count += taken;
    }
    ltcSampleCount = count;
    ltcSampleIndex = 0;
}
