#pragma once

/** When the samples of each audio block play, on the monotonic clock deck messages are timed by.

    The device's callbacks come with the jitter of its thread's scheduling; a delay-locked loop smooths the
    time of each block's first sample from the callback times and the samples played, so ordinary jitter
    never shows as a change of the deck's speed. A callback later than the loop expects by more than a block
    (and than lateSeconds) is a late or missing block: the time lost is lost (the device plays on from now), so the loop starts again from the
    callback's time and LTC resumes at the label for that moment instead of running fast to make it up.
    A burst of early callbacks only pulls the loop gently.

    Every function runs on the audio thread: plain arithmetic, no lock, no allocation. */
class AudioBlockClock
{
public:
    /** Forgets the blocks so far: the next one starts the loop. */
    void reset() noexcept { started = false; }

    /** Audio thread: a block of numSamples at sampleRate whose callback came at callbackTime (monotonic
        seconds, with the device's output latency added when known). Returns when its first sample plays. */
    double blockStart (double callbackTime, int numSamples, double sampleRate) noexcept;

    /** The seconds one sample lasts, as measured. */
    double secondsPerSample() const noexcept { return perSample; }

    /** True when the block last timed came late (time was lost before it). */
    bool lastBlockWasLate() const noexcept { return late; }

    /** A callback this much later than expected, and later than a block lasts, is a late block, not
        jitter: within a block the device still had samples to play. */
    static constexpr double lateSeconds = 0.03;
    /** The loop's bandwidth in hertz: jitter much faster than this is smoothed away. */
    static constexpr double bandwidth = 0.5;

private:
    bool started = false;
    bool late = false;
    double nextStart = 0.0; // when the next block is expected to start
    double perSample = 0.0;
    double nominalPerSample = 0.0;
    int lastLength = 0;
};
