#pragma once

// The show situations LTC must get through, each an LtcShow with what a lighting desk may see at most:
// stops, tempo steps, slow decks, a loaded device and a sender that leads the deck's speed astray. The tests
// hold the renderer to these bounds; the benchmark prints the figures.

#include "LtcShow.h"

#include <cmath>
#include <string>
#include <vector>

namespace testsupport
{
struct LtcScenario
{
    std::string name;
    LtcShowConfig config;
    double seconds = 10.0; // how long the show runs
    double from = 2.0;     // figures count from here
    // What may be seen from `from` on.
    int maxRepeats = 0;
    int maxSkipped = 0;
    int maxBackwards = 0;
    /** From here on every label starts within a frame of the deck (or, for a stop, of the label held). */
    double settledAfter = 2.0;
    /** Stops: how far the label may run past the deck's label at the stop. */
    int64_t maxPastTheStop = -1;
    /** Labels decoded from `from` on, at least. */
    int minFrames = 0;
    /** The shortest LTC frame from `from` on, in samples, at least: LTC never runs fast to catch up. */
    int64_t minShortestFrame = 0;
    /** Loops: from the jump with this number on, no label past the loop's end by more than a frame, and
        the deck's label within returnSeconds of each jump. */
    int learntFromJump = 0;
    double returnSeconds = 0.1;
};

struct LtcScenarioFigures
{
    LabelSteps steps;
    int64_t worstLag = 0;    // from `from`, either way, against the deck
    int64_t settledLag = 0;  // from settledAfter
    int64_t pastTheStop = 0; // stops only
    LoopFigures loop;        // loops only, from learntFromJump on
};

inline LtcScenarioFigures measure (const LtcScenario& scenario)
{
    LtcShow show (scenario.config);
    show.run (scenario.seconds);
    LtcScenarioFigures figures;
    figures.steps = show.steps (scenario.from);
    figures.worstLag = show.deckLag (scenario.from).worst;
    if (scenario.learntFromJump > 0)
        figures.loop = show.loop (scenario.learntFromJump);
    if (scenario.maxPastTheStop >= 0)
    {
        figures.pastTheStop = show.pastTheStop (scenario.from);
        // While the deck stands LTC holds its label: measured against that label, until the deck plays again.
        const double resumed = scenario.config.stopAfter + scenario.config.stopFor;
        int64_t worst = 0;
        for (const auto& frame : show.decodedFrom (scenario.settledAfter))
        {
            const double at = static_cast<double> (frame.startSample) / scenario.config.sampleRate;
            if (at >= scenario.config.stopAfter && at < resumed + 1.0)
                continue;
            const auto behind = show.deckIndexAt (frame.startSample) - show.indexOf (frame.label);
            if (std::abs (behind) > std::abs (worst))
                worst = behind;
        }
        figures.settledLag = worst;
    }
    else
    {
        figures.settledLag = show.deckLag (scenario.settledAfter).worst;
    }
    return figures;
}

/** Frames a deck carried on for 1.5 message intervals (and the arrival jitter) covers, and the frame on the air. */
inline int64_t framesCarriedPastAStop (double fps, double messagesPerSecond, double jitter)
{
    return static_cast<int64_t> (std::ceil (fps * (1.5 / messagesPerSecond + 2.0 * jitter))) + 1;
}

inline std::vector<LtcScenario> ltcScenarios()
{
    std::vector<LtcScenario> scenarios;
    const auto rate = [] (double r) { return std::to_string (static_cast<int> (r)) + "/s"; };

    // A deck that stops at 00:00:15:00 and plays on 3 s later, its sender going on or falling silent meanwhile.
    for (const bool silent : {false, true})
        for (const double messagesPerSecond : {5.0, 10.0, 30.0})
        {
            LtcScenario s;
            s.name = std::string (silent ? "stop, sender silent" : "stop, sender on") + ", " + rate (messagesPerSecond);
            s.config.messagesPerSecond = messagesPerSecond;
            s.config.startPosition = 10.0;
            s.config.stopAfter = 5.0;
            s.config.stopFor = 3.0;
            s.config.silentWhileStopped = silent;
            s.seconds = 12.0;
            s.maxPastTheStop = framesCarriedPastAStop (25.0, messagesPerSecond, s.config.arrivalJitter);
            // The deck passes the label held, then LTC follows it again: a start, like a step of tempo, may
            // skip a label or two until the sender's next messages show the speed.
            s.maxRepeats = 200;
            s.maxSkipped = 2;
            s.settledAfter = 2.0;
            scenarios.push_back (s);
        }

    // A step from normal speed to toPitch: at most two labels repeated or skipped.
    const auto tempoStep = [&] (double toPitch, double messagesPerSecond, double stepAfter)
    {
        LtcScenario s;
        s.name = "tempo 1.00 -> " + std::to_string (toPitch).substr (0, 4) + ", " + rate (messagesPerSecond);
        s.config = LtcShowConfig::playing (1.0, messagesPerSecond, 0.004);
        s.config.stepAfter = stepAfter;
        s.config.stepToPitch = toPitch;
        s.maxRepeats = 2;
        s.maxSkipped = 2;
        return s;
    };

    // Tempo steps at 5 s: within a second LTC is within a frame of the deck again.
    for (const double toPitch : {1.08, 0.92, 1.16, 0.84})
        for (const double messagesPerSecond : { 10.0, 30.0, 100.0 })
        {
            auto s = tempoStep (toPitch, messagesPerSecond, 5.0);
            s.seconds = 11.0;
            s.settledAfter = 6.0;
            scenarios.push_back (s);
        }

    // Slow decks after a step down: every label decoded whole.
    for (const double toPitch : {0.45, 0.46, 0.48, 0.5})
    {
        auto s = tempoStep (toPitch, 60.0, 3.0);
        s.seconds = 10.0;
        s.from = 4.0;
        s.settledAfter = 4.0;
        s.minFrames = static_cast<int> (6.0 * 25.0 * toPitch) - 3;
        scenarios.push_back (s);
    }

    // A deck moved back at 5 s: a nudge of a few frames is waited for, with no step back; a cue five frames
    // back is a real jump, which LTC follows with one step back.
    for (const double backFrames : {2.0, 3.0, 5.0})
        for (const double messagesPerSecond : { 10.0, 30.0, 100.0 })
        {
            const bool nudge = backFrames <= 3.0;
            LtcScenario s;
            s.name = std::string (nudge ? "nudged back " : "cue back ") + std::to_string (static_cast<int> (backFrames))
                     + " frames, " + rate (messagesPerSecond);
            s.config = LtcShowConfig::playing (1.0, messagesPerSecond, 0.004);
            s.config.jumpAfter = 5.0;
            s.config.jumpBy = -backFrames / 25.0;
            s.seconds = 8.0;
            s.maxBackwards = nudge ? 0 : 1;
            s.maxRepeats = nudge ? static_cast<int> (backFrames) + 1 : 1;
            s.maxSkipped = 1; // catching up on a slow sender's next message
            s.settledAfter = 6.0;
            scenarios.push_back (s);
        }

    // A loaded device: blocks 60 ms late every 2 s (the time is lost, as a paused server loses it), or
    // callbacks up to 8 ms late with the samples contiguous.
    for (const double messagesPerSecond : { 10.0, 30.0, 100.0 })
    {
        LtcScenario s;
        s.name = "blocks 60 ms late every 2 s, " + rate (messagesPerSecond);
        s.config = LtcShowConfig::playing (1.0, messagesPerSecond, 0.004);
        s.config.stallEvery = 2.0;
        s.seconds = 13.0;
        // Each stall skips the labels for the time lost, once.
        s.maxSkipped = 2 * 6;
        s.maxRepeats = 6;
        s.settledAfter = 1e9;
        s.minShortestFrame = 1800; // 1920 at normal speed, less the phase trim
        scenarios.push_back (s);
    }
    for (const double messagesPerSecond : {10.0, 30.0})
    {
        LtcScenario s;
        s.name = "callbacks jittered 8 ms, " + rate (messagesPerSecond);
        s.config = LtcShowConfig::playing (1.0, messagesPerSecond, 0.004);
        s.config.blockJitter = 0.008;
        s.seconds = 11.0;
        s.minShortestFrame = 1800;
        scenarios.push_back (s);
    }

    // Devices that call back once a period, with two periods of output latency: every label once and within
    // a frame of the deck, however long a block and at any rate.
    struct Device
    {
        int rate, period;
        double messagesPerSecond;
    };
    for (const auto& d : { Device { 44100, 2048, 10.0 }, Device { 48000, 1024, 30.0 }, Device { 48000, 4096, 10.0 },
                           Device { 96000, 256, 60.0 }, Device { 48000, 64, 30.0 } })
    {
        LtcScenario s;
        s.name = std::to_string (d.rate) + " Hz, " + std::to_string (d.period) + " samples, " + rate (d.messagesPerSecond);
        s.config = LtcShowConfig::playing (1.0, d.messagesPerSecond, 0.004).onDevice (d.period, d.rate);
        s.seconds = 10.0;
        scenarios.push_back (s);
    }

    // A DJ riding the pitch 8 % either way on a device of 2048 samples a period: once the bend has run a
    // period, at most two labels repeated or skipped and within a frame of the deck.
    for (const double bendPeriod : { 1.0, 2.0, 4.0 })
        for (const double messagesPerSecond : { 10.0, 30.0, 100.0 })
        {
            LtcScenario s;
            s.name = "pitch +-8 % over " + std::to_string (static_cast<int> (bendPeriod)) + " s, 2048 samples, "
                     + rate (messagesPerSecond);
            s.config = LtcShowConfig::playing (1.0, messagesPerSecond, 0.004).onDevice (2048, 48000.0);
            s.config.bendDepth = 0.08;
            s.config.bendPeriod = bendPeriod;
            s.from = 1.0 + bendPeriod;
            s.settledAfter = s.from;
            s.seconds = s.from + 12.0;
            s.maxRepeats = 2;
            s.maxSkipped = 2;
            scenarios.push_back (s);
        }

    // DJ loops of half a second to four seconds on a device of 1024 samples a period, then playing on: each
    // jump back steps LTC back; once two jumps have shown the loop, LTC jumps with the deck. Leaving the loop
    // costs one step back to the loop's start and one forward, until the sender's next state.
    for (const double length : { 0.5, 1.0, 4.0 })
        for (const double messagesPerSecond : { 10.0, 30.0, 100.0 })
        {
            LtcScenario s;
            s.name = std::to_string (length).substr (0, 3) + " s loop, 1024 samples, " + rate (messagesPerSecond);
            s.config = LtcShowConfig::playing (1.0, messagesPerSecond, 0.004).onDevice (1024, 48000.0);
            s.config.loopAfter = 2.037; // between two states of any sender here
            s.config.loopLength = length;
            s.config.loopJumps = length < 2.0 ? 8 : 4;
            s.seconds = s.config.loopAfter + length * (s.config.loopJumps + 1) + 1.0;
            s.from = 1.0;
            s.settledAfter = 1e9;
            s.maxBackwards = s.config.loopJumps + 1;
            s.maxRepeats = 0;
            s.maxSkipped = static_cast<int> (length * 25.0) + 1;
            s.learntFromJump = DeckMotionTracker::loopPassesLearnt + 1;
            scenarios.push_back (s);
        }

    // Each message a little past the line through the ones before: the deck seems to speed up without end.
    // The last sender stays just inside the jump limit, the most a filter with that limit can be led by.
    const double justInsideTheJumpLimit = 0.95 * DeckMotionTracker::jumpSeconds * 25.0;
    for (const double creep : {1.0, 2.5, justInsideTheJumpLimit})
    {
        LtcScenario s;
        s.name = "sender creeping " + std::to_string (creep).substr (0, 3) + " frames ahead, 30/s";
        s.config = LtcShowConfig::playing (1.0, 30.0, 0.0);
        s.config.creepFrames = creep;
        s.seconds = 6.0;
        // LTC cannot follow such a deck: it goes to the deck's label as it can, never faster than it encodes.
        s.maxSkipped = 1 << 30;
        s.settledAfter = 1e9;
        s.minFrames = static_cast<int> (3.0 * 25.0);
        s.minShortestFrame = 870; // twice normal speed, and the phase trim
        scenarios.push_back (s);
    }
    return scenarios;
}
} // namespace testsupport
