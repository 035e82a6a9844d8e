// The deck's position and speed as the LTC clock measures them from late, jittered messages.
#include "timecode/DeckMotionTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double fps = 25.0;

/** A deck at speed from frame 250, sending messagesPerSecond that arrive up to jitter seconds late. */
struct Sender
{
    double speed;
    double messagesPerSecond;
    double jitter;
    std::mt19937 random { 7 };

    double framesAt (double seconds) const { return 250.0 + speed * fps * seconds; }

    /** Feeds the tracker every message sent before `until`, each seen at the block after it arrives. */
    void send (DeckMotionTracker& tracker, double from, double until, double jumpBy = 0.0)
    {
        std::uniform_real_distribution<double> late (0.0, jitter);
        for (double sent = from; sent < until; sent += 1.0 / messagesPerSecond)
        {
            const double seen = std::ceil ((sent + late (random)) * sampleRate / 512.0) * 512.0;
            tracker.observe (static_cast<int64_t> (seen), framesAt (sent) + jumpBy);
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
        tracker.setRates (sampleRate, fps);
        Sender sender { c.speed, c.messagesPerSecond, c.jitter };
        sender.send (tracker, 0.0, 3.0);

        const auto at = static_cast<int64_t> (3.0 * sampleRate);
        EXPECT_NEAR (tracker.speedAt (at), c.speed, 0.01);
        // Late messages make the line trail the deck, by less than a frame.
        const double behind = sender.framesAt (3.0) - tracker.positionAt (at);
        EXPECT_GE (behind, -0.25);
        EXPECT_LT (behind, 1.0);
    }
}

TEST (DeckMotionTracker, JumpKeepsTheSpeedStandingAndSilenceStopIt)
{
    DeckMotionTracker tracker;
    tracker.setRates (sampleRate, fps);
    Sender sender { 1.0, 30.0, 0.02 };
    sender.send (tracker, 0.0, 2.0);
    sender.send (tracker, 2.0, 2.1, -500.0); // a cue back by 20 s
    const auto afterJump = static_cast<int64_t> (2.1 * sampleRate);
    EXPECT_NEAR (tracker.positionAt (afterJump), sender.framesAt (2.1) - 500.0, 1.0);
    EXPECT_NEAR (tracker.speedAt (afterJump), 1.0, 0.05);

    // The same position twice: the deck stands.
    tracker.observe (afterJump + 1000, 700.0);
    tracker.observe (afterJump + 2000, 700.0);
    EXPECT_EQ (tracker.speedAt (afterJump + 2000), 0.0);
    EXPECT_EQ (tracker.positionAt (afterJump + 48000), 700.0);

    // Playing again, then the sender falls silent.
    Sender again { 1.0, 30.0, 0.0 };
    again.send (tracker, 3.0, 5.0);
    const auto lastHeard = static_cast<int64_t> (5.0 * sampleRate);
    EXPECT_NEAR (tracker.speedAt (lastHeard), 1.0, 0.02);
    EXPECT_EQ (tracker.speedAt (lastHeard + static_cast<int64_t> (0.6 * sampleRate)), 0.0);
    EXPECT_NEAR (tracker.positionAt (lastHeard + 10 * 48000), tracker.positionAt (lastHeard + 48000), 1e-9);
}
