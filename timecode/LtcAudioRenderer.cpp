#include "timecode/LtcAudioRenderer.h"

#include "timecode/ChannelSource.h"
#include "timecode/FrameRateTable.h"

#include <algorithm>
#include <cmath>

namespace
{
// libltc's volume for the LTC signal: 128 ± 71 in its 8-bit samples.
constexpr double ltcLevelDbfs = -5.0;

bool sameLabel (const SMPTETimecode& a, const SMPTETimecode& b) noexcept
{
    return a.hours == b.hours && a.mins == b.mins && a.secs == b.secs && a.frame == b.frame;
}

bool makesTimecode (double rate) noexcept
{
    return std::isfinite (rate) && rate >= 1.0;
}
} // namespace

LtcAudioRenderer::LtcAudioRenderer (SpscQueue<SMPTETimecode>& frames, SpscQueue<uint8_t>& beats,
                                    MetronomePlayer& metronomePlayer, std::function<SMPTETimecode()> published)
    : ltcQueue (frames),
      beatQueue (beats),
      metronome (metronomePlayer),
      publishedTimecode (std::move (published))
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
        if (ltcEncoder != nullptr && publishedTimecode)
        {
            auto frame = publishedTimecode();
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
    ltcSamples.resize (ltc_encoder_get_buffersize (ltcEncoder.get()), 0);
}

void LtcAudioRenderer::startFreshFrame()
{
    const std::lock_guard<std::mutex> lock (ltcMutex);
    // The storage stays, so the audio thread never has to grow it again.
    ltcSampleIndex = 0;
    ltcSampleCount = 0;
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
        wasLive = false;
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
        renderPiece (piece, block.numSamples - offset - length, settings);
    }
}

void LtcAudioRenderer::renderPiece (const juce::AudioSourceChannelInfo& piece, int samplesAfterPiece,
                                    const BlockSettings& settings)
{
    ltcBuffer.clear();
    metronomeBuffer.clear();

    int written = 0;
    {
        const std::lock_guard<std::mutex> lock (ltcMutex);
        if (ltcEncoder == nullptr)
            return;
        if (! wasLive)
            goLive();
        written = renderLtc (piece.numSamples, samplesAfterPiece, static_cast<float> (settings.tcGain));
    }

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

void LtcAudioRenderer::goLive()
{
    // Frames queued while not live are stale: start at the frame published now.
    SMPTETimecode stale;
    while (ltcQueue.tryDequeue (stale))
    {
    }
    waitingCount = 0;
    if (publishedTimecode)
        lastLtcTimecode = publishedTimecode();
    ltcSampleIndex = 0;
    ltcSampleCount = 0;
    wasLive = true;
}

int LtcAudioRenderer::renderLtc (int numSamples, int samplesAfterPiece, float gain)
{
    auto* out = ltcBuffer.getWritePointer (0);
    constexpr float scale = 1.0f / 128.0f;
    int written = 0;
    while (written < numSamples)
    {
        if (ltcSampleIndex >= ltcSampleCount)
        {
            takeNextFrame (numSamples - written + samplesAfterPiece);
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

void LtcAudioRenderer::collectQueuedFrames (int mostWaiting)
{
    SMPTETimecode frame;
    while (ltcQueue.tryDequeue (frame))
    {
        // The frame just started may also arrive through the queue right after going live.
        if (waitingCount == 0 && sameLabel (frame, lastLtcTimecode))
            continue;
        if (waitingCount == maxWaitingFrames)
            dropOldestWaitingFrame();
        waitingFrames[waitingCount++] = frame;
    }

    // Playing further behind the newest frame would let LTC trail the deck: the oldest go.
    while (waitingCount > mostWaiting)
        dropOldestWaitingFrame();
}

void LtcAudioRenderer::dropOldestWaitingFrame()
{
    std::copy (waitingFrames + 1, waitingFrames + waitingCount, waitingFrames);
    --waitingCount;
}

void LtcAudioRenderer::takeNextFrame (int samplesAhead)
{
    // The frame to play and the newest may be one frame apart; frames that must start later in this same
    // block cannot arrive before it is rendered, so they are kept too.
    const int frameLength = std::max (1, ltcSampleCount > 0 ? ltcSampleCount : static_cast<int> (ltcSamples.size()));
    const int laterInBlock = samplesAhead > frameLength ? (samplesAhead - 1) / frameLength : 0;
    collectQueuedFrames (std::min (maxWaitingFrames, 2 + laterInBlock));

    if (waitingCount > 0)
    {
        lastLtcTimecode = waitingFrames[0];
        dropOldestWaitingFrame();
    }
    encodeFrame (lastLtcTimecode);
}

void LtcAudioRenderer::encodeFrame (SMPTETimecode frame)
{
    auto* encoder = ltcEncoder.get();
    ltc_encoder_set_timecode (encoder, &frame);
    ltc_encoder_encode_frame (encoder);

    ltcsnd_sample_t* encoded = nullptr;
    const int produced = ltc_encoder_get_bufferptr (encoder, &encoded, 1);
    const int count = encoded == nullptr ? 0 : std::clamp (produced, 0, static_cast<int> (ltcSamples.size()));
    std::copy (encoded, encoded + count, ltcSamples.begin());
    ltcSampleCount = count;
    ltcSampleIndex = 0;
}
