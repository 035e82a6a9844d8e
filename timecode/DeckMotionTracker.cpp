#include "timecode/DeckMotionTracker.h"

#include <algorithm>
#include <cmath>

void DeckMotionTracker::setRates (double newSampleRate, double newFps) noexcept
{
    if (newSampleRate != sampleRate || newFps != fps)
        reset();
    sampleRate = newSampleRate;
    fps = newFps;
}

void DeckMotionTracker::reset() noexcept
{
    observations = 0;
    velocity = 0.0;
    meanInterval = 0.0;
}

void DeckMotionTracker::observe (int64_t atSample, double deckFrames) noexcept
{
    if (! std::isfinite (deckFrames))
        return;

    if (observations == 0)
    {
        position = deckFrames;
        lastRaw = deckFrames;
        lastSample = atSample;
        observations = 1;
        return;
    }

    const double elapsed = static_cast<double> (atSample - lastSample);
    if (elapsed <= 0.0)
    {
        // Two messages in one block: the newer one stands for both.
        lastRaw = deckFrames;
        return;
    }

    const bool standing = deckFrames == lastRaw;
    lastRaw = deckFrames;
    meanInterval = meanInterval > 0.0 ? meanInterval + 0.1 * (elapsed - meanInterval) : elapsed;

    const double predicted = position + velocity * elapsed;
    const double offLine = deckFrames - predicted;
    lastSample = atSample;
    if (standing)
    {
        position = deckFrames;
        velocity = 0.0;
        observations = 1;
        return;
    }

    // With one message there is no line yet: the second gives the speed unless no deck plays that fast.
    const double jumpLimit = 1.0 + std::abs (velocity) * sampleRate * jumpAfterSeconds;
    const bool firstStep = observations == 1 && std::abs (offLine / elapsed) <= fastestSpeed * framesPerSample();
    if (! firstStep && std::abs (offLine) > jumpLimit)
    {
        // A jump keeps the speed, but the line starts again from a few messages' memory.
        position = deckFrames;
        observations = std::min (observations, 4);
        return;
    }

    // The growing-memory least-squares gains, held at about memorySeconds of messages.
    const double most = std::clamp (memorySeconds * sampleRate / meanInterval, 3.0, 400.0);
    const double n = std::min (static_cast<double> (observations + 1), most);
    const double alpha = 2.0 * (2.0 * n - 1.0) / (n * (n + 1.0));
    const double beta = 6.0 / (n * (n + 1.0));
    position = predicted + alpha * offLine;
    velocity += beta * offLine / elapsed;
    if (observations < 1000000)
        ++observations;
}

double DeckMotionTracker::framesPerSample() const noexcept
{
    return fps / sampleRate;
}

double DeckMotionTracker::positionAt (int64_t atSample) const noexcept
{
    const double silence = silenceSeconds * sampleRate;
    const double elapsed = std::min (static_cast<double> (atSample - lastSample), silence);
    return position + velocity * std::max (0.0, elapsed);
}

double DeckMotionTracker::speedAt (int64_t atSample) const noexcept
{
    if (observations == 0 || static_cast<double> (atSample - lastSample) > silenceSeconds * sampleRate)
        return 0.0;
    return velocity / framesPerSample();
}
