// The deck's position and speed as the LTC clock measures them from late, jittered messages timed where
// they arrive.
#include "timecode/DeckMotionTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
constexpr double fps = 25.0;

/** A deck at speed from frame 250, sending messagesPerSecond that arrive up to jitter seconds late. */
struct Sender
{
    double speed;
    double messagesPerSecond;
    double jitter;
    std::mt19937 random { 7 };
    double lastArrival = 0.0;

    double framesAt (double seconds) const { return 250.0 + speed * fps * seconds; }

    /** Feeds the tracker every message sent before `until`, each timed when it arrives. */
    void send (DeckMotionTracker& tracker, double from, double until, double jumpBy = 0.0)
    {
        std::uniform_real_distribution<double> late (0.0, jitter);
        for (double sent = from; sent < until; sent += 1.0 / messagesPerSecond)
        {
            const double arrival = sent + late (random);
            lastArrival = std::max (lastArrival, arrival);
            tracker.observe (arrival, framesAt (sent) + jumpBy);
        }
    }
};
} // namespace

TEST (DeckMotionTracker, MeasuresSpeedAndPositionFromJitteredMessages)
{
    struct Case
    {
        double speed, messagesPerSecond, jitter;
    };
    for (const auto& c : { Case { 1.0, 5.0, 0.02 }, Case { 1.0, 100.0, 0.06 }, Case { 0.92, 10.0, 0.02 },
                           Case { 1.5, 30.0, 0.02 } })
    {
        SCOPED_TRACE (std::to_string (c.speed) + " at " + std::to_string (c.messagesPerSecond) + "/s");
        DeckMotionTracker tracker;
        tracker.setFps (fps);
        Sender sender { c.speed, c.messagesPerSecond, c.jitter };
        sender.send (tracker, 0.0, 3.0);

        // The line spans half a second, short enough to follow a DJ riding the pitch: the jitter is averaged
        // over that long.
        EXPECT_NEAR (tracker.speedAt (3.0), c.speed, 1.5 * c.jitter);
        // Late messages make the line trail the deck, by about their mean delay, and the jitter left.
        const double behind = sender.framesAt (3.0) - tracker.positionAt (3.0);
        EXPECT_GE (behind, -0.25);
        EXPECT_LT (behind, fps * c.speed * c.jitter + 0.3);
        EXPECT_EQ (tracker.getJumpBackCount(), 0u);
    }
}

TEST (DeckMotionTracker, JumpKeepsTheSpeedStandingAndSilenceStopIt)
{
    DeckMotionTracker tracker;
    tracker.setFps (fps);
    Sender sender { 1.0, 30.0, 0.02 };
    sender.send (tracker, 0.0, 2.0);
    sender.send (tracker, 2.0, 2.1, -500.0); // a cue back by 20 s
    EXPECT_EQ (tracker.getJumpBackCount(), 1u);
    EXPECT_NEAR (tracker.positionAt (2.1), sender.framesAt (2.1) - 500.0, 1.0);
    EXPECT_NEAR (tracker.speedAt (2.1), 1.0, 0.05);

    // The same position twice: the deck stands.
    tracker.observe (2.13, 700.0);
    tracker.observe (2.16, 700.0);
    EXPECT_EQ (tracker.speedAt (2.16), 0.0);
    EXPECT_EQ (tracker.positionAt (3.16), 700.0);

    // Playing again, then the sender falls silent.
    Sender again { 1.0, 30.0, 0.0 };
    again.send (tracker, 3.0, 5.0);
    const double lastHeard = again.lastArrival;
    EXPECT_NEAR (tracker.speedAt (lastHeard), 1.0, 0.02);
    EXPECT_EQ (tracker.speedAt (lastHeard + 0.6), 0.0);
    EXPECT_NEAR (tracker.positionAt (lastHeard + 10.0), tracker.positionAt (lastHeard + 1.0), 1e-9);
}

TEST (DeckMotionTracker, CarriesTheDeckOnForAboutOneAndAHalfMessageIntervals)
{
    for (const double messagesPerSecond : { 5.0, 10.0, 30.0, 100.0 })
    {
        SCOPED_TRACE (messagesPerSecond);
        DeckMotionTracker tracker;
        tracker.setFps (fps);
        Sender sender { 1.0, messagesPerSecond, 0.004 };
        sender.send (tracker, 0.0, 3.0);

        const double interval = 1.0 / messagesPerSecond;
        EXPECT_NEAR (tracker.carrySeconds(), 1.5 * interval, 0.2 * interval + 0.006);
        EXPECT_GT (tracker.speedAt (sender.lastArrival + 1.2 * interval), 0.9);
        EXPECT_EQ (tracker.speedAt (sender.lastArrival + 1.8 * interval + 0.01), 0.0);
    }
}

// A playing deck is judged at the reading, and carried on to a moment a device's latency and a block later:
// looking ahead never makes it stand.
TEST (DeckMotionTracker, LooksAheadOfTheLastReadingWhileTheDeckPlays)
{
    DeckMotionTracker tracker;
    tracker.setFps (fps);
    for (int i = 0; i <= 20; ++i)
        tracker.observe (i * 0.1, 250.0 + 2.5 * i);
    // Read just before the next message is due; the sample plays 0.25 s later.
    tracker.setReadAt (2.09);
    EXPECT_NEAR (tracker.speedAt (2.34), 1.0, 0.01);
    EXPECT_NEAR (tracker.positionAt (2.34), 250.0 + 2.34 * fps, 0.1);
    // No message for longer than the carry at the reading: it stood, however the moment asked for lies.
    tracker.setReadAt (2.4);
    EXPECT_EQ (tracker.speedAt (2.45), 0.0);
}

// A DJ loop: two jumps back by one length from one place teach it; then the deck jumps back at the loop's end
// before its message tells, and a deck played past the end has left the loop.
TEST (DeckMotionTracker, LearntLoopJumpsBackAtItsEndUntilTheDeckPlaysPastIt)
{
    DeckMotionTracker tracker;
    tracker.setFps (fps);
    // 25 frames a second from frame 250, in a 1 s loop from 0.03 s (frames 250.75 to 275.75) that jumps back
    // at most `jumps` times.
    const auto deckAt = [] (double t, int jumps)
    { return 250.0 + fps * t - 25.0 * std::min (jumps, static_cast<int> (std::floor (std::max (0.0, t - 0.03)))); };
    for (int i = 0; i <= 30; ++i)
        tracker.observe (i * 0.1, deckAt (i * 0.1, 8));
    EXPECT_EQ (tracker.getJumpBackCount(), 2u);
    EXPECT_TRUE (tracker.isLooping());
    // Between the last message of the third pass and the next one, the deck passes the end and jumps.
    tracker.setReadAt (3.0);
    EXPECT_NEAR (tracker.positionAt (3.1), deckAt (3.1, 8), 2.0);
    EXPECT_EQ (tracker.jumpsBackAt (3.1), 3u);
    EXPECT_EQ (tracker.jumpsBackAt (3.0), 2u);

    // The DJ lets the loop go: the deck plays on past its end, and the tracker follows it there.
    for (int i = 31; i <= 45; ++i)
        tracker.observe (i * 0.1, deckAt (i * 0.1, 2));
    EXPECT_FALSE (tracker.isLooping());
    tracker.setReadAt (4.5);
    EXPECT_NEAR (tracker.positionAt (4.55), deckAt (4.55, 2), 0.5);
}

TEST (DeckMotionTracker, ADeckThatStoodThenPlaysOnIsNoJump)
{
    // Silent while it stood 2 s at frame 300: the first message after it lies before the line, not behind the deck.
    DeckMotionTracker tracker;
    tracker.setFps (fps);
    for (int i = 0; i <= 20; ++i)
        tracker.observe (i * 0.1, 250.0 + 2.5 * i);
    for (int i = 0; i < 10; ++i)
        tracker.observe (4.0 + i * 0.1, 300.0 + 2.5 * i);
    EXPECT_EQ (tracker.getJumpBackCount(), 0u);
    EXPECT_NEAR (tracker.speedAt (4.9), 1.0, 0.05);
}

TEST (DeckMotionTracker, TakesATempoStepWithinAFewMessages)
{
    struct Case
    {
        double toSpeed, messagesPerSecond;
    };
    for (const auto& c : { Case { 1.16, 10.0 }, Case { 0.84, 10.0 }, Case { 1.16, 100.0 }, Case { 0.84, 30.0 },
                           Case { 0.46, 60.0 } })
    {
        SCOPED_TRACE (std::to_string (c.toSpeed) + " at " + std::to_string (c.messagesPerSecond) + "/s");
        DeckMotionTracker tracker;
        tracker.setFps (fps);
        std::mt19937 random (5);
        std::uniform_real_distribution<double> late (0.0, 0.004);
        const auto deckAt = [&] (double t) { return 250.0 + fps * (std::min (t, 3.0) + c.toSpeed * std::max (0.0, t - 3.0)); };
        double arrival = 0.0;
        for (double sent = 0.0; sent < 4.0; sent += 1.0 / c.messagesPerSecond)
        {
            arrival = std::max (arrival, sent + late (random));
            tracker.observe (arrival, deckAt (sent));
            if (sent >= 3.6)
            {
                EXPECT_NEAR (tracker.positionAt (sent), deckAt (sent), 0.5) << "at " << sent;
            }
        }
        EXPECT_NEAR (tracker.speedAt (arrival), c.toSpeed, 0.03);
        EXPECT_EQ (tracker.getJumpBackCount(), 0u);
    }
}

TEST (DeckMotionTracker, SpeedStaysWithinWhatLtcFollowsWhateverTheSender)
{
    // Each message a little past the line through the ones before: a speed without end, were it believed.
    for (const double creep : { 0.5, 2.0, 3.5 })
    {
        SCOPED_TRACE (creep);
        DeckMotionTracker tracker;
        tracker.setFps (fps);
        double position = 250.0, step = 1.0;
        for (int i = 0; i < 3000; ++i)
        {
            step += creep;
            position += step;
            tracker.observe (i / 30.0, position);
            ASSERT_LE (std::abs (tracker.speedAt (i / 30.0)), DeckMotionTracker::fastestSpeed);
            ASSERT_TRUE (std::isfinite (tracker.positionAt (i / 30.0 + 0.01)));
        }
    }
}
