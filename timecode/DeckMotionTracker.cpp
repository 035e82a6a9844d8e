#include "timecode/DeckMotionTracker.h"

#include <algorithm>
#include <cmath>

namespace
{
// A change of tempo shortens the line's memory to this long (and at least three messages).
constexpr double shortMemorySeconds = 0.1;
// Messages in a row off the line on one side, beyond their usual distance, that make a change of tempo: at
// least two, and those of this long at fast senders, whose messages are jittered more than they are apart.
constexpr int tempoChangeRun = 2;
constexpr double tempoChangeRunSeconds = 0.05;
// Positions closer than this are the same; one further behind the last than this is a jump back.
constexpr double sameFrames = 1.0e-6;
constexpr double backFrames = 0.5;
} // namespace

void DeckMotionTracker::setFps (double newFps) noexcept
{
    if (newFps != fps)
        reset();
    fps = newFps;
}

void DeckMotionTracker::reset() noexcept
{
    observations = 0;
    velocity = 0.0;
    meanInterval = 0.0;
    intervalJitter = 0.0;
    noise = 0.0;
    noiseSamples = 0;
    sameSideRun = 0;
}

double DeckMotionTracker::carrySeconds() const noexcept
{
    if (meanInterval <= 0.0)
        return 0.0;
    // Uniform arrival jitter J makes the mean deviation of an interval J/3: three of them cover the latest message.
    return std::min (longestCarrySeconds, carryIntervals * meanInterval + 3.0 * intervalJitter);
}

void DeckMotionTracker::restartLine (double deckFrames, double newVelocity, int keptObservations) noexcept
{
    const double fastest = fastestSpeed * fps;
    position = deckFrames;
    velocity = std::clamp (newVelocity, -fastest, fastest);
    observations = keptObservations;
    sameSideRun = 0;
}

void DeckMotionTracker::observe (double arrivedAt, double deckFrames) noexcept
{
    if (!std::isfinite (deckFrames) || !std::isfinite (arrivedAt))
        return;

    if (observations == 0)
    {
        position = deckFrames;
        lastRaw = deckFrames;
        lastTime = arrivedAt;
        observations = 1;
        return;
    }

    const double elapsed = arrivedAt - lastTime;
    if (elapsed <= 0.0)
        return; // two messages at one moment: the first one stands for both

    // The line itself runs on between messages (a message missed by the reader is no stop); only what the
    // deck is taken to do between messages stops after carrySeconds.
    const double predicted = position + velocity * elapsed;
    const double offLine = deckFrames - predicted;
    const double previousRaw = lastRaw;
    lastRaw = deckFrames;
    lastTime = arrivedAt;

    // A silence (the sender paused, or its deck stopped) says nothing of how often it sends.
    if (meanInterval <= 0.0)
    {
        meanInterval = elapsed;
    }
    else if (elapsed < std::max (3.0 * meanInterval, 0.25))
    {
        intervalJitter += 0.1 * (std::abs (elapsed - meanInterval) - intervalJitter);
        meanInterval += 0.1 * (elapsed - meanInterval);
    }

    const double jumpFrames = jumpSeconds * fps;
    // The same position again, but for the rounding of the sender's and the engine's arithmetic.
    if (std::abs (deckFrames - previousRaw) < sameFrames)
    {
        restartLine (deckFrames, 0.0, 1); // the deck stands
        return;
    }
    if (observations == 1)
    {
        // No line yet: the second message gives the speed, unless no deck plays that fast. Messages that
        // arrive bunched say nothing of the speed over so short a time.
        const double speed = (deckFrames - previousRaw) / std::max (elapsed, meanInterval);
        const bool jumpedBack = deckFrames < previousRaw - backFrames;
        if (jumpedBack)
            ++jumpsBack;
        restartLine (deckFrames, jumpedBack || speed > 2.0 * fastestSpeed * fps ? velocity : speed, 2);
        return;
    }
    if (deckFrames < previousRaw - backFrames || offLine > jumpFrames)
    {
        if (deckFrames < previousRaw - backFrames)
            ++jumpsBack;
        // A jump (back, or forward beyond what any deck plays) keeps the speed, but the line starts again
        // from a few messages' memory.
        restartLine (deckFrames, velocity, std::min (observations, 4));
        return;
    }
    if (offLine < -jumpFrames)
    {
        // It went on, but far less than the line says: it stood for a while or slowed down. The next
        // message gives the speed again.
        restartLine (deckFrames, 0.0, 1);
        return;
    }

    const double beyondNoise = 3.0 * noise + 0.05;
    if (std::abs (offLine) > beyondNoise)
    {
        const int side = offLine > 0.0 ? 1 : -1;
        sameSideRun = sameSideRun * side > 0 ? sameSideRun + side : side;
    }
    else
    {
        sameSideRun = 0;
    }

    if (std::abs (sameSideRun) >= std::max (static_cast<double> (tempoChangeRun), tempoChangeRunSeconds / meanInterval))
    {
        const int shortMemory = static_cast<int> (std::max (3.0, shortMemorySeconds / meanInterval));
        observations = std::min (observations, shortMemory);
        sameSideRun = 0;
    }
    else
    {
        // Learnt from messages about the line, and only slowly from those beyond it: a change of tempo must
        // stand out, while a sender that grows more jittered is learnt all the same.
        const double rate = std::abs (offLine) <= beyondNoise || noiseSamples < 10 ? 0.05 : 0.005;
        noise += rate * (std::min (std::abs (offLine), jumpFrames) - noise);
        ++noiseSamples;
    }

    // The growing-memory least-squares gains, held at about memorySeconds of messages.
    const double most = std::clamp (memorySeconds / meanInterval, 3.0, 400.0);
    const double n = std::min (static_cast<double> (observations + 1), most);
    const double alpha = 2.0 * (2.0 * n - 1.0) / (n * (n + 1.0));
    const double beta = 6.0 / (n * (n + 1.0));
    const double fastest = fastestSpeed * fps;
    position = predicted + alpha * offLine;
    // Messages that arrive bunched (a receiver that was held up) say nothing of the speed over so short a time.
    velocity = std::clamp (velocity + beta * offLine / std::max (elapsed, meanInterval), -fastest, fastest);
    if (observations < 1000000)
        ++observations;
}

double DeckMotionTracker::positionAt (double seconds) const noexcept
{
    // Also a little before the last message: the audio block may play before it arrived.
    const double carry = carrySeconds() + readerDelay;
    const double elapsed = std::clamp (seconds - lastTime, -carry, carry);
    return position + velocity * elapsed;
}

double DeckMotionTracker::speedAt (double seconds) const noexcept
{
    if (observations == 0 || seconds - lastTime > carrySeconds() + readerDelay)
        return 0.0;
    return velocity / fps;
}
