#pragma once

#include "timecode/CurrentTimecode.h"
#include "timecode/DeckMotionTracker.h"
#include "timecode/MetronomePlayer.h"
#include "timecode/SpscQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <ltc.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

/** Renders the LTC signal and the metronome click into the output channels the routing gives them.

    LTC runs on a frame clock of its own, as a chasing timecode generator does: each LTC frame carries the
    label after the one before, encoded at the deck's speed (measured from the deck's positions by a
    DeckMotionTracker) and trimmed by a few percent to hold the deck's phase, so message rate and arrival
    jitter never make it stutter. Only when the deck is more than a frame away from the clock (a jump, a
    stop, a new track) does the next frame take the deck's label. Below half speed, or while the deck
    stands, LTC plays at the nominal rate and repeats or steps its label with the deck; above double
    speed it plays at double speed and skips. Before any deck message it repeats the published label.
    The frames the engine queues are taken and dropped: the clock needs only the deck's positions.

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

    /** The queues, the metronome and the published timecode must outlive the renderer. */
    LtcAudioRenderer (SpscQueue<SMPTETimecode>& ltcQueue, SpscQueue<uint8_t>& beatQueue, MetronomePlayer& metronome,
                      const CurrentTimecode& publishedTimecode);
    ~LtcAudioRenderer();

    /** Where the device is started, under the device's callback lock: prepares the metronome, sets the
        encoder up for the device rate and fps, starts it at the published frame and sizes the block buffers. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate, double fps);

    /** Message thread (and prepareToPlay). Matches the encoder to the rates; a sample rate or frame rate below
        1 (or not finite) leaves no encoder. When the rates change the next block starts a fresh frame; when
        they are the ones the encoder has, the frame being played goes on untouched (a settings save must
        not cut it). */
    void setupLtcEncoder (double sampleRate, double fps);

    /** Message thread: drops the frame being played, resets the encoder and forgets the deck's motion (a new
        deck drives the timecode), so the next block starts a fresh LTC frame at the deck's label. */
    void startFreshFrame();

    /** Audio thread. Follows the deck's messages also while not live. */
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

    void renderPiece (const juce::AudioSourceChannelInfo& piece, const BlockSettings& settings);
    void followDeck();
    int renderLtc (int numSamples, float gain);
    void startNextFrame (int64_t atSample);
    void dropQueuedFrames();
    void goLive();
    void encodeFrame (SMPTETimecode frame, double speed);

    SpscQueue<SMPTETimecode>& ltcQueue;
    SpscQueue<uint8_t>& beatQueue;
    MetronomePlayer& metronome;
    const CurrentTimecode& published;

    // Audio thread only (and prepareToPlay, which never runs beside a block).
    juce::AudioBuffer<float> ltcBuffer;
    juce::AudioBuffer<float> metronomeBuffer;
    SMPTETimecode lastLtcTimecode {};
    bool wasLive = false;
    int64_t renderedSamples = 0; // the sample clock the deck's motion is measured on
    DeckMotionTracker deckMotion;
    uint32_t lastMessageCount = 0;
    bool heardDeck = false;
    int64_t ltcFrameIndex = 0; // the frame on the air, while onClock
    bool onClock = false;
    bool followingSpeed = false; // the labels run at the deck's speed, not at one label a frame

    // Guarded by ltcMutex: the message thread replaces them while the audio thread encodes.
    std::vector<uint8_t> ltcSamples;
    std::unique_ptr<LTCEncoder, EncoderDeleter> ltcEncoder;
    double encoderSampleRate = 0.0, encoderFps = 0.0; // the rates ltcEncoder was set up for
    bool clockRestart = true; // the frame clock and the deck's motion start again at the next block
    mutable std::mutex ltcMutex;
    int32_t ltcSampleIndex = 0;
    int32_t ltcSampleCount = 0;

    JUCE_DECLARE_NON_COPYABLE (LtcAudioRenderer)
};
