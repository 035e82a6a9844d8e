// When each audio block plays, from callbacks that come with jitter, late or in a burst.
#include "timecode/AudioBlockClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockLength = 256;
constexpr double blockSeconds = blockLength / sampleRate;
} // namespace

TEST (AudioBlockClock, SmoothsCallbackJitterAwayAndKeepsTheDevicesRate)
{
    // A device whose clock runs 0.1 % fast, called up to 3 ms late.
    AudioBlockClock clock;
    std::mt19937 random (11);
    std::uniform_real_distribution<double> late (0.0, 0.003);
    const double truePerSample = 0.999 / sampleRate;
    double worst = 0.0;
    for (int block = 0; block < 4000; ++block)
    {
        const double plays = 100.0 + block * blockLength * truePerSample;
        const double start = clock.blockStart (plays + late (random), blockLength, sampleRate);
        EXPECT_FALSE (clock.lastBlockWasLate());
        if (block > 1000) // settled after a few seconds
            worst = std::max (worst, std::abs (start - plays - 0.0015));
    }
    EXPECT_LT (worst, 0.0006) << "the mean lateness stays, its jitter goes";
    EXPECT_NEAR (clock.secondsPerSample() * sampleRate, 0.999, 0.0002);
}

TEST (AudioBlockClock, ALateBlockStartsAgainFromItsCallbackAndAnEarlyBurstOnlyPulls)
{
    AudioBlockClock clock;
    double time = 50.0;
    for (int block = 0; block < 200; ++block, time += blockSeconds)
        clock.blockStart (time, blockLength, sampleRate);

    // The device lost 60 ms: this block and the ones after it play that much later.
    time += 0.060;
    EXPECT_DOUBLE_EQ (clock.blockStart (time, blockLength, sampleRate), time);
    EXPECT_TRUE (clock.lastBlockWasLate());
    time += blockSeconds;
    EXPECT_NEAR (clock.blockStart (time, blockLength, sampleRate), time, 1e-6);
    EXPECT_FALSE (clock.lastBlockWasLate());

    // Five callbacks at once: the times still advance by most of a block each, never back.
    double previous = clock.blockStart (time + blockSeconds, blockLength, sampleRate);
    for (int block = 0; block < 5; ++block)
    {
        const double start = clock.blockStart (time + blockSeconds, blockLength, sampleRate);
        EXPECT_GT (start - previous, 0.8 * blockSeconds);
        EXPECT_FALSE (clock.lastBlockWasLate());
        previous = start;
    }
}

TEST (AudioBlockClock, ACallbackLateByLessThanALongBlockIsJitter)
{
    // 4096 samples a period: a callback 40 ms late still finds the device playing the block before.
    constexpr int longBlock = 4096;
    constexpr double longSeconds = longBlock / sampleRate;
    AudioBlockClock clock;
    double time = 50.0;
    for (int block = 0; block < 50; ++block, time += longSeconds)
        clock.blockStart (time, longBlock, sampleRate);

    const double start = clock.blockStart (time + 0.040, longBlock, sampleRate);
    EXPECT_FALSE (clock.lastBlockWasLate());
    EXPECT_LT (start - time, 0.020) << "pulled, not taken";
    time += longSeconds;
    EXPECT_NEAR (clock.blockStart (time, longBlock, sampleRate), time, 0.020);

    // Later than the block lasts: the device ran dry, and the time is lost.
    time += longSeconds + 0.100;
    EXPECT_DOUBLE_EQ (clock.blockStart (time, longBlock, sampleRate), time);
    EXPECT_TRUE (clock.lastBlockWasLate());
}
