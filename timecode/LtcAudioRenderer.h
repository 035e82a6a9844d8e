#pragma once

#include "timecode/AudioBlockClock.h"
#include "timecode/CurrentTimecode.h"
#include "timecode/DeckMotionTracker.h"
#include "timecode/MetronomePlayer.h"
#include "timecode/MonotonicClock.h"
#include "timecode/SpscQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <ltc.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

/** Renders the LTC signal and the metronome click into the output channels the routing gives them.

    LTC runs on a frame clock of its own, as a chasing timecode generator does: each LTC frame carries the
    label after the one before, encoded at the deck's speed and trimmed by a few percent to hold the deck's
    phase, so message rate and arrival jitter never make it stutter. The deck's motion is measured by a
    DeckMotionTracker from the deck's messages timed where they arrive; each block is timed on the same
    clock by an AudioBlockClock, so a late or missing block makes LTC go to the label for the moment it
    plays instead of running fast. A jump of the deck (a cue, a new track) takes the deck's label at once;
    a clock more than a frame behind the deck goes to its label; a clock more than a frame ahead holds its
    label until the deck passes it, so a deck that turns out to have stood, or was nudged back a few frames,
    never makes LTC step back; a jump further back, or steps back one after another (reverse play), do.
    Below the slowest speed followed (0.44 of normal), or while the deck stands, LTC plays at the nominal
    rate and repeats or steps its label with the deck; above double speed it plays at double speed and
    skips. Before any deck message it repeats the published label. The frames the engine queues are taken
    and dropped: the clock needs only the deck's positions.

    Blocks of any length are rendered in pieces of the prepared length; after the encoder is set up
    nothing is allocated on the audio thread, and the audio thread never waits for the message thread: a
    set-up builds the new encoder aside and swaps it in, and a block that finds it being swapped plays on
    with the frame it has.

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

    /** Message thread (and prepareToPlay). Matches the encoder to the rates; a sample rate below 1 or a frame
        rate that makes no timecode (see labelsPerSecond), or any that is not finite, leaves no encoder. When the rates change the next block starts a fresh frame; when
        they are the ones the encoder has, the frame being played goes on untouched (a settings save must
        not cut it). */
    void setupLtcEncoder (double sampleRate, double fps);

    /** Message thread: drops the frame being played, resets the encoder and forgets the deck's motion (a new
        deck drives the timecode), so the next block starts a fresh LTC frame at the deck's label. */
    void startFreshFrame();

    /** Audio thread. callbackTime: monotonicSeconds at the callback, when the deck's messages are read;
        outputLatency: the seconds from then until the block's first sample leaves the device. Follows the
        deck's messages also while not live. */
    void renderNextBlock (const juce::AudioSourceChannelInfo& block, const BlockSettings& settings,
                          double callbackTime = monotonicSeconds(), double outputLatency = 0.0);

    /** The slowest speed an LTC frame is encoded at: it sizes the frame's samples, so every frame the
        clock follows is encoded whole. */
    static constexpr double slowestEncodedSpeed = 0.4;
    /** The fastest: the fastest deck followed, with the phase trim. */
    static constexpr double fastestEncodedSpeed = DeckMotionTracker::fastestSpeed * 1.05;

    /** Any thread. */
    bool hasEncoder() const;
    /** Any thread: the encoder's internal buffer size in bytes (one frame), 0 without an encoder. */
    size_t getEncoderBufferSize() const;

private:
    struct EncoderDeleter
    {
        void operator() (LTCEncoder* encoder) const { ltc_encoder_free (encoder); }
    };

    /** Audio thread: tries ltcMutex itself and never waits for it; allocates nothing. */
    void renderPiece (const juce::AudioSourceChannelInfo& piece, const BlockSettings& settings, double pieceTime);
    /** Audio thread. Caller holds ltcMutex. Swaps, never allocates. */
    void takeChanges();
    /** Audio thread. Caller holds ltcMutex. */
    void followDeck();
    /** Audio thread. Caller holds ltcMutex when encoderHeld; without it the frame on the air plays again. */
    int renderLtc (int numSamples, float gain, double pieceTime, bool encoderHeld);
    /** Audio thread. Caller holds ltcMutex. */
    void startNextFrame (double atTime);
    /** Audio thread; touches only audio-thread state. The next piece starts a new frame. */
    void dropFrameOnAir();
    /** Audio thread; takes no lock. */
    void dropQueuedFrames();
    /** Audio thread; touches only audio-thread state. */
    void goLive();
    /** Audio thread. Caller holds ltcMutex. Encodes into ltcSamples, allocating nothing. */
    void encodeFrame (SMPTETimecode frame, double speed);
    /** Message thread (and prepareToPlay). Caller holds ltcMutex. The next block drops the frame on the air
        and starts the frame clock and the deck's motion again. */
    void restartAtNextBlock();
    /** Any thread. */
    static size_t frameRoom (size_t encoderBufferSize);

    SpscQueue<SMPTETimecode>& ltcQueue;
    SpscQueue<uint8_t>& beatQueue;
    MetronomePlayer& metronome;
    const CurrentTimecode& published;

    // Audio thread only (and prepareToPlay, which never runs beside a block).
    juce::AudioBuffer<float> ltcBuffer;
    juce::AudioBuffer<float> metronomeBuffer;
    bool wasLive = false;
    AudioBlockClock blockClock;
    double clockSampleRate = 0.0; // the rates the frame clock counts in: the encoder's
    double clockFps = 0.0;
    DeckMotionTracker deckMotion;
    uint32_t lastMessageCount = 0;
    bool heardDeck = false;
    uint32_t seenJumpsBack = 0;
    double lastStepBackAt = -std::numeric_limits<double>::infinity(); // when the deck last went back
    int64_t ltcFrameIndex = 0; // the frame on the air, while onClock
    bool onClock = false;
    bool followingSpeed = false; // the labels run at the deck's speed, not at one label a frame
    std::vector<uint8_t> ltcSamples; // the frame on the air
    int32_t ltcSampleIndex = 0;
    int32_t ltcSampleCount = 0;

    // Guarded by ltcMutex: the message thread builds a new encoder and sample storage aside and swaps them
    // in here; the audio thread takes them over at its next block.
    std::unique_ptr<LTCEncoder, EncoderDeleter> ltcEncoder;
    std::vector<uint8_t> pendingSamples; // storage for the new encoder's frames, taken by the audio thread
    bool samplesPending = false;
    double encoderSampleRate = 0.0, encoderFps = 0.0; // the rates ltcEncoder was set up for
    bool clockRestart = true; // the frame clock and the deck's motion start again at the next block
    bool freshFrame = false;  // the frame on the air is dropped at the next block
    mutable std::mutex ltcMutex;

    JUCE_DECLARE_NON_COPYABLE (LtcAudioRenderer)
};
