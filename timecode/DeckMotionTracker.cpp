#include "timecode/DeckMotionTracker.h"

#include <algorithm>
#include <cmath>

namespace
{
// The line's memory, in messages: at least three, since two only fix a line and a third averages; and
// at most four hundred, since from a faster sender the gains would grow so small that the line took a new
// speed too slowly.
constexpr double fewestMemoryMessages = 3.0;
constexpr double mostMemoryMessages = 400.0;
// The longest memory spans at least this many messages: from a slow sender a line through three of them
// follows each one's jitter.
constexpr double fewestLongMemoryMessages = 4.0;
// The count of messages on the line stops here: it only has to pass the longest memory, and must never
// overflow however long the show runs.
constexpr int mostObservations = 1000000;
// A change of tempo shortens the line's memory to this long (and at least fewestMemoryMessages).
constexpr double shortMemorySeconds = 0.1;
// After a jump the line keeps its speed with the weight of at most this many messages: enough that the next
// message does not throw the speed away, few enough that the line corrects it within a few messages.
constexpr int keptAfterJump = 4;
// Messages in a row off the line on one side, beyond their usual distance, that make a change of tempo: at
// least two, and those of this long at fast senders, whose messages are jittered more than they are apart.
constexpr int tempoChangeRun = 2;
constexpr double tempoChangeRunSeconds = 0.05;
// Positions closer than this are the same; one further behind the last than this is a jump back.
constexpr double sameFrames = 1.0e-6;
constexpr double backFrames = 0.5;
// No deck plays faster than the fastest speed followed; a first speed above twice that (room for the arrival
// jitter of two messages close together) is a jump forward, not a speed.
constexpr double fastestFirstSpeed = 2.0 * DeckMotionTracker::fastestSpeed;
// The send interval and its jitter are running means that take this share of each new interval, so about
// the last ten messages count.
constexpr double intervalSmoothing = 0.1;
// An interval this many usual intervals long, and at least silenceSeconds, is a silence (the sender paused,
// or its deck stopped), which says nothing of how often the sender sends.
constexpr double silenceIntervals = 3.0;
constexpr double silenceSeconds = 0.25;
// Uniform arrival jitter J makes the mean deviation of an interval J/3: this many of them cover the latest
// message.
constexpr double jitterDeviations = 3.0;
// A message is beyond the usual noise when further off the line than this many times its mean distance,
// plus a floor in frames so a sender without jitter still has room for rounding.
constexpr double beyondNoiseTimes = 3.0;
constexpr double beyondNoiseFloorFrames = 0.05;
// The noise is a running mean learnt at this rate from messages about the line and only at the slow rate
// from those beyond it: a change of tempo must stand out, while a sender that grows more jittered is learnt
// all the same. The first messages all teach at the full rate, since there is no noise to compare with yet.
constexpr double noiseRate = 0.05;
constexpr double noiseSlowRate = 0.005;
constexpr int noiseWarmUpMessages = 10;
// Two jumps back are one loop's when their lengths and the places they left from agree within this many frames.
constexpr double loopToleranceFrames = 1.0;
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
    loop = {};
}

void DeckMotionTracker::learnLoop (double lastBefore, double reached, double landed) noexcept
{
    const double length = reached - landed;
    const bool sameLoop = loop.passes > 0 && std::abs (length - loop.length) <= loopToleranceFrames
                          && lastBefore <= loop.earliest + loopToleranceFrames
                          && reached >= loop.latest - loopToleranceFrames;
    if (! sameLoop)
    {
        loop = { lastBefore, reached, length, 1 };
        return;
    }
    loop.latest = std::max (loop.latest, lastBefore);
    loop.earliest = std::max (loop.latest, std::min (loop.earliest, reached));
    loop.length += (length - loop.length) / static_cast<double> (std::min (loop.passes + 1, 8));
    loop.passes = std::min (loop.passes + 1, 1000);
}

double DeckMotionTracker::carrySeconds() const noexcept
{
    if (meanInterval <= 0.0)
        return 0.0;
    return std::min (longestCarrySeconds, carryIntervals * meanInterval + jitterDeviations * intervalJitter);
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

    if (meanInterval <= 0.0)
    {
        meanInterval = elapsed;
    }
    else if (elapsed < std::max (silenceIntervals * meanInterval, silenceSeconds))
    {
        intervalJitter += intervalSmoothing * (std::abs (elapsed - meanInterval) - intervalJitter);
        meanInterval += intervalSmoothing * (elapsed - meanInterval);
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
        restartLine (deckFrames, jumpedBack || speed > fastestFirstSpeed * fps ? velocity : speed, 2);
        return;
    }
    if (loop.passes > 0 && deckFrames > previousRaw - backFrames)
    {
        // Inside the loop the deck never passes its end; a message past it means the DJ let the loop go.
        if (deckFrames > loop.earliest + loopToleranceFrames)
            loop = {};
        else
            loop.latest = std::max (loop.latest, deckFrames);
    }
    if (deckFrames < previousRaw - backFrames || offLine > jumpFrames)
    {
        if (deckFrames < previousRaw - backFrames)
        {
            ++jumpsBack;
            learnLoop (previousRaw, predicted, deckFrames);
        }
        // A jump (back, or forward beyond what any deck plays) keeps the speed, but the line starts again
        // from a few messages' memory.
        restartLine (deckFrames, velocity, std::min (observations, keptAfterJump));
        return;
    }
    if (offLine < -jumpFrames)
    {
        // It went on, but far less than the line says: it stood for a while or slowed down. The next
        // message gives the speed again.
        restartLine (deckFrames, 0.0, 1);
        return;
    }

    const double beyondNoise = beyondNoiseTimes * noise + beyondNoiseFloorFrames;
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
        const int shortMemory = static_cast<int> (std::max (fewestMemoryMessages, shortMemorySeconds / meanInterval));
        observations = std::min (observations, shortMemory);
        sameSideRun = 0;
    }
    else
    {
        const double rate =
            std::abs (offLine) <= beyondNoise || noiseSamples < noiseWarmUpMessages ? noiseRate : noiseSlowRate;
        noise += rate * (std::min (std::abs (offLine), jumpFrames) - noise);
        ++noiseSamples;
    }

    // The growing-memory least-squares gains, held at about memorySeconds of messages: short enough that the
    // line follows a DJ riding the pitch.
    const double most = std::clamp (memorySeconds / meanInterval, fewestLongMemoryMessages, mostMemoryMessages);
    const double n = std::min (static_cast<double> (observations + 1), most);
    const double alpha = 2.0 * (2.0 * n - 1.0) / (n * (n + 1.0));
    const double beta = 6.0 / (n * (n + 1.0));
    const double fastest = fastestSpeed * fps;
    position = predicted + alpha * offLine;
    // Messages that arrive bunched (a receiver that was held up) say nothing of the speed over so short a time.
    velocity = std::clamp (velocity + beta * offLine / std::max (elapsed, meanInterval), -fastest, fastest);
    if (observations < mostObservations)
        ++observations;
}

double DeckMotionTracker::judgedAt (double seconds) const noexcept
{
    return std::isnan (readAt) ? seconds : std::min (readAt, seconds);
}

bool DeckMotionTracker::standsAt (double seconds) const noexcept
{
    return observations == 0 || judgedAt (seconds) - lastTime > carrySeconds();
}

double DeckMotionTracker::lineAt (double seconds) const noexcept
{
    // Also a little before the last message: the audio block may play before it arrived.
    const double carry = carrySeconds();
    const double judged = judgedAt (seconds);
    const double furthest = standsAt (seconds)
                                ? carry
                                : judged - lastTime + std::min (seconds - judged, longestLookAheadSeconds);
    const double elapsed = std::clamp (seconds - lastTime, -carry, std::max (-carry, furthest));
    return position + velocity * elapsed;
}

double DeckMotionTracker::positionAt (double seconds) const noexcept
{
    const double line = lineAt (seconds);
    // A learnt loop jumps back at its end before its message can tell: a desk expects the step at once.
    const double end = loopEndEstimate();
    if (isLooping() && loop.length > 0.0 && position <= end && line > end)
        return line - loop.length * std::ceil ((line - end) / loop.length);
    return line;
}

uint32_t DeckMotionTracker::jumpsBackAt (double seconds) const noexcept
{
    const double end = loopEndEstimate();
    const bool loopJumped = isLooping() && loop.length > 0.0 && position <= end && lineAt (seconds) > end;
    return jumpsBack + (loopJumped ? 1u : 0u);
}

double DeckMotionTracker::speedAt (double seconds) const noexcept
{
    if (standsAt (seconds))
        return 0.0;
    return velocity / fps;
}
