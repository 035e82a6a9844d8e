#include "timecode/LtcAudioRenderer.h"

#include "timecode/ChannelSource.h"
#include "timecode/FrameRateTable.h"

#include <algorithm>
#include <cmath>

namespace
{
// libltc's volume for the LTC signal: 128 ± 71 in its 8-bit samples.
constexpr double ltcLevelDbfs = -5.0;

// LTC follows deck speeds from here up to the tracker's fastest; readers lose lock much beyond them.
constexpr double slowestFollowed = 0.44;
// A deck once followed is followed down to this speed: one held near the limit, whose measured speed
// wavers around it, would otherwise flip between the two ways of labelling, repeating and skipping.
constexpr double slowestKeptFollowed = 0.42;
// Each frame corrects this share of the clock's phase error, by at most maxTrim of its speed.
constexpr double trimPerFrame = 0.1;
constexpr double maxTrim = 0.04;
static_assert (slowestKeptFollowed * (1.0 - maxTrim) >= LtcAudioRenderer::slowestEncodedSpeed,
               "every speed followed is encoded whole");
static_assert (DeckMotionTracker::fastestSpeed * (1.0 + maxTrim) <= LtcAudioRenderer::fastestEncodedSpeed);
// A clock further ahead of the deck than this many seconds is not held: the deck went back.
constexpr double longestHoldSeconds = 1.0;
// A deck that went back no further than this many frames behind the label on the air (a nudge of the
// platter) is waited for as one that stood: a desk sees a step back only for a real jump (a cue, a track).
// Another step back within nudgesInARowSeconds is the deck playing in reverse, which the label follows.
constexpr double fewestFramesJumpedBack = 3.0;
constexpr double nudgesInARowSeconds = 0.25;
// An LTC frame is 80 bits, encoded a byte at a time.
constexpr int ltcFrameBytes = 10;
// Frame indices past this are out of any show (and of what a double counts exactly).
constexpr double highestFrameIndex = 9.0e15;

bool makesTimecode (double sampleRate, double fps) noexcept
{
    return std::isfinite (sampleRate) && sampleRate >= 1.0 && std::isfinite (fps) && fps >= 1.0 &&
           labelsPerSecond (fps) > 0;
}
} // namespace

LtcAudioRenderer::LtcAudioRenderer (SpscQueue<SMPTETimecode>& frames, SpscQueue<uint8_t>& beats,
                                    MetronomePlayer& metronomePlayer, const CurrentTimecode& publishedTimecode)
    : ltcQueue (frames), beatQueue (beats), metronome (metronomePlayer), published (publishedTimecode)
{
}

LtcAudioRenderer::~LtcAudioRenderer() = default;

size_t LtcAudioRenderer::frameRoom (size_t encoderBufferSize)
{
    // One frame at the slowest encoded speed, and a sample per byte for libltc's rounding.
    return static_cast<size_t> (std::ceil (static_cast<double> (encoderBufferSize) / slowestEncodedSpeed)) + 16;
}

void LtcAudioRenderer::prepareToPlay (int samplesPerBlockExpected, double sampleRate, double fps)
{
    metronome.prepareToPlay (samplesPerBlockExpected, sampleRate);
    setupLtcEncoder (sampleRate, fps);
    {
        // The device starts afresh, so the frame does too, whatever the rates.
        const std::lock_guard<std::mutex> lock (ltcMutex);
        restartAtNextBlock();
        if (ltcEncoder != nullptr)
        {
            auto frame = published.toSmpteTimecode();
            ltc_encoder_set_timecode (ltcEncoder.get(), &frame);
        }
    }

    const int length = std::max (0, samplesPerBlockExpected);
    for (auto* buffer : {&ltcBuffer, &metronomeBuffer})
        if (buffer->getNumChannels() != 1 || buffer->getNumSamples() != length)
            buffer->setSize (1, length);
}

void LtcAudioRenderer::setupLtcEncoder (double sampleRate, double fps)
{
    {
        const std::lock_guard<std::mutex> lock (ltcMutex);
        if ((ltcEncoder != nullptr && sampleRate == encoderSampleRate && fps == encoderFps) ||
            (ltcEncoder == nullptr && !makesTimecode (sampleRate, fps)))
            return;
    }

    // Built aside, so the audio thread never waits while libltc and the sample storage allocate.
    std::unique_ptr<LTCEncoder, EncoderDeleter> encoder;
    std::vector<uint8_t> samples;
    if (makesTimecode (sampleRate, fps))
    {
        encoder.reset (ltc_encoder_create (sampleRate, fps, static_cast<LTC_TV_STANDARD> (ltcTvStandard (fps)), 0));
        if (encoder != nullptr)
        {
            ltc_encoder_set_volume (encoder.get(), ltcLevelDbfs);
            samples.assign (frameRoom (ltc_encoder_get_buffersize (encoder.get())), 0);
        }
    }

    {
        const std::lock_guard<std::mutex> lock (ltcMutex);
        std::swap (ltcEncoder, encoder);
        std::swap (pendingSamples, samples);
        samplesPending = true;
        encoderSampleRate = ltcEncoder != nullptr ? sampleRate : 0.0;
        encoderFps = ltcEncoder != nullptr ? fps : 0.0;
        restartAtNextBlock();
    }
    // The old encoder and storage are freed here, outside the lock.
}

void LtcAudioRenderer::restartAtNextBlock()
{
    freshFrame = true;
    clockRestart = true;
}

void LtcAudioRenderer::startFreshFrame()
{
    const std::lock_guard<std::mutex> lock (ltcMutex);
    restartAtNextBlock();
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

void LtcAudioRenderer::renderNextBlock (const juce::AudioSourceChannelInfo& block, const BlockSettings& settings,
                                        double callbackTime, double outputLatency)
{
    block.clearActiveBufferRegion();
    const int numSamples = std::max (0, block.numSamples);
    // A block is a window onto the LTC stream: each frame is placed by when it plays, a latency and up to a
    // block after this callback, while what the deck is doing is known only as of now.
    const double latency = std::isfinite (outputLatency) ? std::max (0.0, outputLatency) : 0.0;
    const double blockTime = blockClock.blockStart (callbackTime + latency, numSamples, clockSampleRate);
    deckMotion.setReadAt (callbackTime);

    if (!settings.live)
    {
        // The deck's motion is followed all the same, so LTC starts at the deck's speed when it goes live.
        wasLive = false;
        std::unique_lock<std::mutex> lock (ltcMutex, std::try_to_lock);
        if (lock.owns_lock())
        {
            takeChanges();
            followDeck();
        }
        return;
    }

    // Longer blocks than prepared are rendered in pieces of the prepared length.
    const int pieceLength = ltcBuffer.getNumSamples();
    if (pieceLength <= 0 || block.buffer == nullptr)
        return;

    for (int offset = 0; offset < numSamples; offset += pieceLength)
    {
        const int length = std::min (pieceLength, numSamples - offset);
        const juce::AudioSourceChannelInfo piece (block.buffer, block.startSample + offset, length);
        renderPiece (piece, settings, blockTime + offset * blockClock.secondsPerSample());
    }
}

void LtcAudioRenderer::takeChanges()
{
    // Under ltcMutex: what the message thread set up since the last block.
    if (samplesPending)
    {
        // A swap, not a copy: the old storage goes back to the message thread to be freed there.
        std::swap (ltcSamples, pendingSamples);
        samplesPending = false;
        freshFrame = true;
    }
    if (freshFrame)
    {
        freshFrame = false;
        dropFrameOnAir();
    }
    if (clockRestart)
    {
        // New rates or a new deck: positions measured so far count in other frames or belong to another deck.
        clockRestart = false;
        onClock = false;
        if (clockSampleRate != encoderSampleRate)
            blockClock.reset();
        clockSampleRate = encoderSampleRate;
        clockFps = encoderFps;
        deckMotion.setFps (clockFps);
        deckMotion.reset();
        seenJumpsBack = deckMotion.getJumpBackCount();
        lastStepBackAt = -std::numeric_limits<double>::infinity();
        uint32_t messageCount = 0;
        double seconds = 0.0, arrival = 0.0;
        if (published.loadDeckTime (messageCount, seconds, arrival))
        {
            heardDeck = true;
            lastMessageCount = messageCount;
        }
    }
}

void LtcAudioRenderer::renderPiece (const juce::AudioSourceChannelInfo& piece, const BlockSettings& settings,
                                    double pieceTime)
{
    ltcBuffer.clear();
    metronomeBuffer.clear();

    int written = 0;
    {
        // Never waits: while the message thread swaps the encoder in, the frame on the air plays on.
        std::unique_lock<std::mutex> lock (ltcMutex, std::try_to_lock);
        const bool encoderHeld = lock.owns_lock();
        if (encoderHeld)
        {
            takeChanges();
            followDeck();
            if (ltcEncoder == nullptr)
                return;
            if (!wasLive)
                goLive();
        }
        else if (!wasLive || ltcSampleCount <= 0)
        {
            return;
        }
        written = renderLtc (piece.numSamples, static_cast<float> (settings.tcGain), pieceTime, encoderHeld);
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

void LtcAudioRenderer::followDeck()
{
    if (ltcEncoder == nullptr)
        return;

    uint32_t messageCount = 0;
    double seconds = 0.0, arrival = 0.0;
    if (published.loadDeckTime (messageCount, seconds, arrival) && (!heardDeck || messageCount != lastMessageCount))
    {
        heardDeck = true;
        lastMessageCount = messageCount;
        deckMotion.observe (arrival, seconds * clockFps);
    }
}

void LtcAudioRenderer::goLive()
{
    // Frames queued while not live are stale; the clock starts at the deck's label.
    dropQueuedFrames();
    dropFrameOnAir();
    onClock = false;
    wasLive = true;
}

void LtcAudioRenderer::dropFrameOnAir()
{
    ltcSampleIndex = 0;
    ltcSampleCount = 0;
}

void LtcAudioRenderer::dropQueuedFrames()
{
    SMPTETimecode frame;
    while (ltcQueue.tryDequeue (frame))
    {
    }
}

int LtcAudioRenderer::renderLtc (int numSamples, float gain, double pieceTime, bool encoderHeld)
{
    auto* out = ltcBuffer.getWritePointer (0);
    constexpr float scale = 1.0f / 128.0f;
    int written = 0;
    while (written < numSamples)
    {
        if (ltcSampleIndex >= ltcSampleCount)
        {
            if (encoderHeld)
                startNextFrame (pieceTime + written * blockClock.secondsPerSample());
            else
                ltcSampleIndex = 0; // the encoder is being swapped: the same frame once more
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

void LtcAudioRenderer::startNextFrame (double atTime)
{
    // The engine's frames are not needed: the clock counts them itself.
    dropQueuedFrames();

    if (!deckMotion.hasPosition())
    {
        // No deck message since the clock started: the label as published.
        onClock = false;
        encodeFrame (published.toSmpteTimecode(), 1.0);
        return;
    }

    const double deck = std::clamp (deckMotion.positionAt (atTime), 0.0, highestFrameIndex);
    const double deckSpeed = deckMotion.speedAt (atTime);
    // The frame the deck is in, a position a rounding error short of a frame's start counted in it.
    const auto deckFrame = static_cast<int64_t> (std::floor (deck + 1.0e-6));
    // The deck went back by more than a nudge, or once more soon after one: so may its label.
    bool jumped = false;
    const auto jumpsBack = deckMotion.jumpsBackAt (atTime);
    if (jumpsBack != seenJumpsBack)
    {
        seenJumpsBack = jumpsBack;
        jumped = static_cast<double> (ltcFrameIndex) - deck > fewestFramesJumpedBack
                 || atTime - lastStepBackAt < nudgesInARowSeconds;
        lastStepBackAt = atTime;
    }

    // Ahead of the deck by less than this, the clock holds its label rather than step back.
    const double longestHold = longestHoldSeconds * clockFps;
    const auto heldBack = [&] (int64_t index)
    {
        const double ahead = static_cast<double> (index) - deck;
        return onClock && !jumped && ahead > 1.0 && ahead <= longestHold;
    };

    double speed = 1.0;
    int64_t index = deckFrame;
    followingSpeed = deckSpeed >= (followingSpeed && onClock ? slowestKeptFollowed : slowestFollowed);
    if (followingSpeed)
    {
        index = onClock && !jumped ? ltcFrameIndex + 1 : deckFrame;
        if (heldBack (index))
            index = ltcFrameIndex; // the deck has not reached the next label yet
        else if (std::abs (deck - static_cast<double> (index)) > 1.0)
            index = deckFrame; // a jump, or the clock fell more than a frame behind
        const double phaseError = deck - static_cast<double> (index);
        speed = std::min (deckSpeed, DeckMotionTracker::fastestSpeed) *
                (1.0 + std::clamp (trimPerFrame * phaseError, -maxTrim, maxTrim));
    }
    else if (heldBack (ltcFrameIndex + 1) && deckFrame < ltcFrameIndex)
    {
        index = ltcFrameIndex; // the deck stood before the label on the air: it stays until the deck passes it
    }

    onClock = true;
    ltcFrameIndex = std::max<int64_t> (0, index);
    const auto label =
        TimecodeLabel::fromFrameIndex (ltcFrameIndex, labelsPerSecond (clockFps), isDropFrameRate (clockFps));
    encodeFrame (label.toSmpteTimecode(), speed);
}

void LtcAudioRenderer::encodeFrame (SMPTETimecode frame, double speed)
{
    auto* encoder = ltcEncoder.get();
    ltc_encoder_set_timecode (encoder, &frame);

    // Byte by byte, so a slow frame never outgrows libltc's one-frame buffer. libltc's speed is a slow-down.
    const double slowDown = 1.0 / std::clamp (speed, slowestEncodedSpeed, fastestEncodedSpeed);
    const int room = static_cast<int> (ltcSamples.size());
    int count = 0;
    for (int byte = 0; byte < ltcFrameBytes; ++byte)
    {
        ltc_encoder_encode_byte (encoder, byte, slowDown);
        ltcsnd_sample_t* encoded = nullptr;
        const int produced = ltc_encoder_get_bufferptr (encoder, &encoded, 1);
        const int taken = encoded == nullptr ? 0 : std::clamp (produced, 0, room - count);
        std::copy (encoded, encoded + taken, ltcSamples.begin() + count);
        count += taken;
    }
    ltcSampleCount = count;
    ltcSampleIndex = 0;
}
