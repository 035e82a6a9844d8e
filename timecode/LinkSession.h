#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace ableton
{
class Link;
}

/** The timecode deck's tempo and beat-in-bar shared through a Link session.

    It remembers the last tempo and beat it applied and touches the session only when one of them changes,
    so a deck that sends the same values many times a second costs the session nothing. Built disabled:
    Link multicasts, so it joins a session only when asked to. */
class LinkSession
{
public:
    LinkSession();
    ~LinkSession();

    /** Any thread. Joins or leaves the session; Link's own threads keep running until destruction. */
    void setEnabled (bool shouldBeEnabled);
    bool isEnabled() const;

    /** Receiver thread and message thread. The session's tempo from now on (Link keeps it within 20 to 999
        bpm). Ignored when Link is off, when bpm is the last tempo applied, or when it is not finite: every
        peer would share a NaN. Holds lock for the whole call. */
    void setTempo (double bpm);

    /** Receiver thread. Deck beat 1 to 4 puts the session's beat at 0 to 3 of a 4-beat bar now, so the
        bars of every peer start on the deck's downbeats. Ignored when Link is off, when beat is the last beat
        applied, or outside 1 to 4. Holds lock for the whole call. */
    void forceBeat (double beat);

    /** What the session holds now, as this peer sees it. Any thread. */
    struct Now
    {
        double tempo = 0.0;
        double beat = 0.0; // for a 4-beat bar
        size_t numPeers = 0;
    };
    Now getNow() const;

    /** How many times this object has changed the session: one for each tempo or beat applied. Any
        thread; lock-free. */
    uint64_t getCommitCount() const { return commitCount.load(); }

    static constexpr double quantum = 4.0;

private:
    std::mutex lock; // held for the whole of setTempo and forceBeat; guards lastTempo and lastBeat
    double lastTempo = 0.0;
    double lastBeat = 0.0;
    std::atomic<uint64_t> commitCount { 0 };
    std::unique_ptr<ableton::Link> link; // behind a pointer so that its network headers stay in one file

    LinkSession (const LinkSession&) = delete;
    LinkSession& operator= (const LinkSession&) = delete;
};
