#include "timecode/AudioBlockClock.h"

#include <algorithm>
#include <cmath>

double AudioBlockClock::blockStart (double callbackTime, int numSamples, double sampleRate) noexcept
{
    late = false;
    const int length = std::max (1, numSamples);
    if (!std::isfinite (callbackTime) || !(sampleRate > 0.0))
        return callbackTime;

    if (!started || 1.0 / sampleRate != nominalPerSample)
    {
        started = true;
        nominalPerSample = 1.0 / sampleRate;
        perSample = nominalPerSample;
        nextStart = callbackTime + length * perSample;
        lastLength = length;
        return callbackTime;
    }

    // A device buffers a period or more ahead: a callback late by less than that lost no time.
    const double lateAfter = std::max (lateSeconds, lastLength * perSample);
    const double error = callbackTime - nextStart;
    double start = 0.0;
    if (error > lateAfter)
    {
        late = true;
        start = callbackTime;
    }
    else
    {
        // A second-order loop: b pulls the phase, c the rate, tuned to the bandwidth at this block length.
        const double omega = 2.0 * 3.141592653589793 * bandwidth * lastLength * perSample;
        const double b = std::sqrt (2.0) * omega;
        const double c = omega * omega;
        const double pulled = std::clamp (error, -lateSeconds, lateSeconds);
        start = nextStart + b * pulled;
        perSample = std::clamp (perSample + c * pulled / lastLength, 0.95 * nominalPerSample, 1.05 * nominalPerSample);
    }
    nextStart = start + length * perSample;
    lastLength = length;
    return start;
}
