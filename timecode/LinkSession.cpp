#include "timecode/LinkSession.h"

#include <ableton/Link.hpp>

#include <chrono>
#include <cmath>

LinkSession::LinkSession()
    : link (std::make_unique<ableton::Link> (0.0)) // Link raises a tempo of 0 to its minimum
{
}

LinkSession::~LinkSession() = default;

void LinkSession::setEnabled (bool shouldBeEnabled)
{
    link->enable (shouldBeEnabled);
}

bool LinkSession::isEnabled() const
{
    return link->isEnabled();
}

void LinkSession::setTempo (double bpm)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (! std::isfinite (bpm) || bpm == lastTempo || ! link->isEnabled())
        return;

    lastTempo = bpm;
    auto state = link->captureAppSessionState();
    state.setTempo (bpm, link->clock().micros()); // the beat now stays where it was
    link->commitAppSessionState (state);
    ++commitCount;
}

void LinkSession::forceBeat (double beat)
{
    const std::lock_guard<std::mutex> guard (lock);

    // Also refuses NaN; a beat outside the bar would shift every peer's downbeat.
    if (! (beat >= 1.0 && beat <= 4.0) || beat == lastBeat || ! link->isEnabled())
        return;

    lastBeat = beat;
    auto state = link->captureAppSessionState();
    const auto now = link->clock().micros();
    state.forceBeatAtTime (beat - 1.0, now, quantum);

    // Link may land a hair past the beat when it maps back to time; force again a microsecond later so the
    // beat now never reads as already past the deck's.
    if (state.beatAtTime (now, quantum) > beat - 1.0)
        state.forceBeatAtTime (beat - 1.0, now + std::chrono::microseconds (1), quantum);

    link->commitAppSessionState (state);
    ++commitCount;
}

LinkSession::Now LinkSession::getNow() const
{
    const auto state = link->captureAppSessionState();
    return { state.tempo(), state.beatAtTime (link->clock().micros(), quantum), link->numPeers() };
}
