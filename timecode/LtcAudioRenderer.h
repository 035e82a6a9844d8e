#pragma once

#include "timecode/MetronomePlayer.h"
#include "timecode/SpscQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <ltc.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

/** Renders the LTC signal and the metronome click into the output channels the routing gives them.

    LTC plays the frames the timecode engine queues, one LTC frame each, and repeats the last frame while
    none is queued. It stays within one frame of the newest queued frame (older ones are dropped when the
    deck runs faster than LTC plays; a block longer than a frame keeps the frames its later part needs),
    and going live starts it at the published frame, not at frames that were queued while not live.
    Blocks of any length are rendered in pieces of the prepared length; after the encoder is set up
    nothing is allocated on the audio thread.

    Needs no device: the owner's audio callback calls renderNextBlock with the device's buffer. */
class LtcAudioRenderer
{
public:
    /** What one block reads from the live settings. */
    struct BlockSettings
    {
        bool live = false;
        double tcGain = 1.0;
        double mtGain = 1.0;
        const std::unordered_map<uint8_t, int>& routing;
    };

    /** publishedTimecode returns the timecode as last published (any thread may call it; it must not block).
        The queues and the metronome must outlive the renderer. */
    LtcAudioRenderer (SpscQueue<SMPTETimecode>& ltcQueue, SpscQueue<uint8_t>& beatQueue, MetronomePlayer& metronome,
                      std::function<SMPTETimecode()> publishedTimecode);
    ~LtcAudioRenderer();

    /** Where the device is started, under the device's callback lock: prepares the metronome, sets the
        encoder up for the device rate and fps, starts it at the published frame and sizes the block buffers. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate, double fps);

    /** Message thread (and prepareToPlay). Matches the encoder to the rates; a sample rate or frame rate below
        1 (or not finite) leaves no encoder. When the rates change the next block starts a fresh frame; when
        they are the ones the encoder has, the frame being played goes on untouched (a settings save must
        not cut it). */
    void setupLtcEncoder (double sampleRate, double fps);

    /** Message thread: drops the frame being played and resets the encoder, so the next block starts a fresh
        LTC frame. The queue is left as it is. */
    void startFreshFrame();

    /** Audio thread. */
    void renderNextBlock (const juce::AudioSourceChannelInfo& block, const BlockSettings& settings);

    /** Any thread. */
    bool hasEncoder() const;
    /** Any thread: the encoder's internal buffer size in bytes (one frame), 0 without an encoder. */
    size_t getEncoderBufferSize() const;

private:
    struct EncoderDeleter
    {
        void operator() (LTCEncoder* encoder) const { ltc_encoder_free (encoder); }
    };

    void renderPiece (const juce::AudioSourceChannelInfo& piece, int samplesAfterPiece, const BlockSettings& settings);
    int renderLtc (int numSamples, int samplesAfterPiece, float gain);
    void takeNextFrame (int samplesAhead);
    void collectQueuedFrames (int mostWaiting);
    void dropOldestWaitingFrame();
    void goLive();
    void encodeFrame (SMPTETimecode frame);

    SpscQueue<SMPTETimecode>& ltcQueue;
    SpscQueue<uint8_t>& beatQueue;
    MetronomePlayer& metronome;
    std::function<SMPTETimecode()> publishedTimecode;

    // Audio thread only (and prepareToPlay, which never runs beside a block).
    juce::AudioBuffer<float> ltcBuffer;
    juce::AudioBuffer<float> metronomeBuffer;
    SMPTETimecode lastLtcTimecode {};
    // Frames taken from the queue but not yet played, oldest first.
    static constexpr int maxWaitingFrames = 8;
    SMPTETimecode waitingFrames[maxWaitingFrames] {};
    int waitingCount = 0;
    bool wasLive = false;

    // Guarded by ltcMutex: the message thread replaces them while the audio thread encodes.
    std::vector<uint8_t> ltcSamples;
    std::unique_ptr<LTCEncoder, EncoderDeleter> ltcEncoder;
    double encoderSampleRate = 0.0, encoderFps = 0.0; // the rates ltcEncoder was set up for
    mutable std::mutex ltcMutex;
    int32_t ltcSampleIndex = 0;
    int32_t ltcSampleCount = 0;

    JUCE_DECLARE_NON_COPYABLE (LtcAudioRenderer)
};
