#pragma once

#include <cstdint>
#include <limits>

/** Follows the deck's position in frames on the monotonic clock, from the positions its messages carry and
    the moments they arrived (taken where they are received, so network and scheduling jitter show as noise
    about a line, never as a fast or slow deck).

    A least-squares line over the recent messages (an alpha-beta filter whose memory grows after each restart
    up to half a second) gives the deck's position and speed between messages. Its speed is held to what
    LTC follows. A message further off the line than a fixed limit is a jump (a cue, a new track) and restarts
    the line there, keeping the speed; it never raises the speed. A message far before the line but not
    behind the one before means the deck stood or slowed down: the line starts again there, and the next
    message gives the speed. A run of messages off the line on one side is a change of tempo: the memory
    shortens, so the line takes the new speed within a few messages. Between messages the deck is carried on
    for about one and a half message intervals; after that it counts as standing until the next message.

    Every function runs on the audio thread (the LTC renderer's): plain arithmetic, no lock, no allocation. */
class DeckMotionTracker
{
public:
    /** The frame rate the positions count in; a new rate forgets the deck. */
    void setFps (double fps) noexcept;

    /** Forgets the deck, its speed too. */
    void reset() noexcept;

    /** A message with the deck at deckFrames, arrived at arrivedAt seconds (monotonic). */
    void observe (double arrivedAt, double deckFrames) noexcept;

    bool hasPosition() const noexcept { return observations > 0; }

    /** The deck's position in frames at a time at or after the last message. While the deck counts as
        playing it is carried on to that time, however far ahead of the last reading it lies (a sample that
        plays a device's latency and a block after its callback), up to longestLookAheadSeconds. */
    double positionAt (double seconds) const noexcept;

    /** The deck's speed against the nominal frame rate (1 at normal speed, 0 while it stands). */
    double speedAt (double seconds) const noexcept;

    /** When the reader last took in the messages (the audio callback): every message that arrived by then has
        been observed. Whether the deck still plays is judged at that moment, not at the later moment a
        position is asked for, so looking ahead never makes a playing deck look stopped. Without a reading
        the deck is judged at the moment asked for. */
    void setReadAt (double seconds) noexcept { readAt = seconds; }

    /** Counts the jumps back seen (a cue point, a new track): a change tells the caller the deck really went
        back, so its label may go back too. A jump forward needs no telling: the deck is then ahead. */
    uint32_t getJumpBackCount() const noexcept { return jumpsBack; }

    /** The jumps back seen, and the one a DJ loop makes by this time if the deck has played past the loop's
        end since the last message (see positionAt). */
    uint32_t jumpsBackAt (double seconds) const noexcept;

    /** True while the deck plays a DJ loop the tracker has learnt: it jumped back by the same length from
        the same place twice in a row, and has not played past that place since. */
    bool isLooping() const noexcept { return loop.passes >= loopPassesLearnt; }

    /** How long after a message the deck is still carried on. */
    double carrySeconds() const noexcept;

    /** A message further off the line than this many seconds of play is a jump, at any speed. */
    static constexpr double jumpSeconds = 0.15;
    /** The fastest speed the line believes: LTC follows no faster deck. */
    static constexpr double fastestSpeed = 2.0;
    /** Between messages the deck is carried on for this many message intervals (and the arrival jitter). */
    static constexpr double carryIntervals = 1.5;
    /** Never carried on longer than this, however slow the sender. */
    static constexpr double longestCarrySeconds = 0.5;
    /** A playing deck is carried on at most this far past the last reading. */
    static constexpr double longestLookAheadSeconds = 0.5;
    /** Jumps back of one length from one place that make a DJ loop, which positionAt then plays ahead. */
    static constexpr int loopPassesLearnt = 2;
    /** The line's longest memory: half a second of a pitch ridden by hand bends the line by a fraction of a
        frame, while longer ones let it drift by frames. */
    static constexpr double memorySeconds = 0.5;

private:
    /** The moment whether the deck plays is judged at, for a position asked for at seconds. */
    double judgedAt (double seconds) const noexcept;
    bool standsAt (double seconds) const noexcept;
    void restartLine (double deckFrames, double newVelocity, int keptObservations) noexcept;
    /** A jump back seen: the deck played on from lastBefore to no further than reached, then landed. */
    void learnLoop (double lastBefore, double reached, double landed) noexcept;
    /** The line at seconds, before any jump of a learnt loop. */
    double lineAt (double seconds) const noexcept;
    /** Where a learnt loop sends the deck back: the middle of what the messages leave open. */
    double loopEndEstimate() const noexcept { return 0.5 * (loop.latest + loop.earliest); }

    /** A DJ loop: where its end lies (at or after the latest position seen inside it, at or before the
        earliest point a jump back was seen from), and its length, all in frames. */
    struct Loop
    {
        double latest = 0.0;
        double earliest = 0.0;
        double length = 0.0;
        int passes = 0;
    };
    Loop loop;

    double fps = 25.0;
    int observations = 0;
    double lastTime = 0.0;
    double lastRaw = 0.0;
    double position = 0.0;       // at lastTime
    double velocity = 0.0;       // frames per second
    double meanInterval = 0.0;   // seconds between messages
    double intervalJitter = 0.0; // mean deviation from it
    double noise = 0.0;          // mean size of a message's distance from the line, in frames
    int noiseSamples = 0;
    int sameSideRun = 0; // messages in a row well off the line on one side (the sign gives the side)
    uint32_t jumpsBack = 0;
    double readAt = std::numeric_limits<double>::quiet_NaN();
};
