#pragma once

#include <cstdint>

/** Follows the deck's position in frames on the audio device's sample clock, from the positions its messages
    carry as they arrive late by network and scheduling jitter.

    A least-squares line over the recent messages (an alpha-beta filter whose memory grows after each reset
    up to about two seconds) gives the deck's position and speed between messages. A message far off the
    line is a jump (a cue, a new track) and restarts the line there, keeping the speed; a message with the
    same position as the one before means the deck stands; no message for half a second, that it stopped.

    Plain arithmetic, no allocation: the LTC renderer runs it on the audio thread. */
class DeckMotionTracker
{
public:
    /** The device's sample rate and the frame rate the positions count in. */
    void setRates (double sampleRate, double fps) noexcept;

    /** Forgets the deck, its speed too. */
    void reset() noexcept;

    /** A message with the deck at deckFrames, first seen at sample atSample. */
    void observe (int64_t atSample, double deckFrames) noexcept;

    bool hasPosition() const noexcept { return observations > 0; }

    /** The deck's position in frames at a sample at or after the last message. */
    double positionAt (int64_t atSample) const noexcept;

    /** The deck's speed against the nominal frame rate (1 at normal speed, 0 while it stands). */
    double speedAt (int64_t atSample) const noexcept;

    /** Messages further off the line than this many seconds of play count as a jump. */
    static constexpr double jumpAfterSeconds = 0.08;
    /** Without a message for this long the deck counts as stopped. */
    static constexpr double silenceSeconds = 0.5;
    /** A first step faster than this many times normal speed is a jump, not the deck's speed. */
    static constexpr double fastestSpeed = 4.0;
    /** The line's longest memory. */
    static constexpr double memorySeconds = 2.0;

private:
    double framesPerSample() const noexcept;

    double sampleRate = 48000.0;
    double fps = 25.0;
    int observations = 0;
    int64_t lastSample = 0;
    double lastRaw = 0.0;
    double position = 0.0; // at lastSample
    double velocity = 0.0; // frames per sample
    double meanInterval = 0.0; // samples between messages
};
