#include "timecode/BeatAndTempo.h"
#include "timecode/LinkSession.h"

#include "support/WaitUntil.h"

#include <ableton/Link.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

// Link multicasts: these run only in the test command's private network, where it stays on loopback.
namespace
{
class LinkSessionTest : public ::testing::Test
{
protected:
    void SetUp() override { session.setEnabled (true); }

    void route (uint8_t beat, double bpm, double position2 = 1.5)
    {
        routeBeatAndTempo (beatQueue, session, beat, position2, bpm);
    }

    /** Link's own thread finishes enabling after enable() returns, and until then its session shows the
        state it was enabled with for a moment: what the session settles on is waited for. */
    bool sessionTempoBecomes (double tempo)
    {
        return testsupport::waitUntil ([&] { return session.getNow().tempo == tempo; }, std::chrono::seconds (1));
    }

    /** The beat the metronome was handed, or 0 for none. */
    uint8_t takeQueuedBeat()
    {
        uint8_t beat = 0;
        return beatQueue.tryDequeue (beat) ? beat : 0;
    }

    SpscQueue<uint8_t> beatQueue { 1 };
    LinkSession session;
};

double peerTempo (const ableton::Link& peer) { return peer.captureAppSessionState().tempo(); }

// Link carries a tempo as microseconds per beat, so a peer sees it within a few millionths of a bpm.
bool sameTempo (double a, double b) { return std::abs (a - b) < 1e-3; }
} // namespace

TEST_F (LinkSessionTest, APeerJoinsAndFollowsTheDecksTempo)
{
    // Meeting sessions settle on one timeline of Link's choosing, so the deck's tempo is sent once they met.
    ableton::Link peer (120.0);
    const auto start = std::chrono::steady_clock::now();
    peer.enable (true);
    ASSERT_TRUE (testsupport::waitUntil ([&] { return peer.numPeers() == 1 && session.getNow().numPeers == 1; },
                                         std::chrono::seconds (2)));
    const auto joined = std::chrono::steady_clock::now();

    double lagMs[2] {};
    const double tempos[] = { 128.0, 132.5 };
    for (int i = 0; i < 2; ++i)
    {
        const auto sent = std::chrono::steady_clock::now();
        route (1, tempos[i]);
        ASSERT_TRUE (testsupport::waitUntil ([&] { return sameTempo (peerTempo (peer), tempos[i]); },
                                             std::chrono::seconds (2)))
            << "the peer's tempo is " << peerTempo (peer) << " for " << tempos[i];
        lagMs[i] = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - sent).count();
    }

    std::printf ("Link: peer seen after %.1f ms; tempo reached the peer after %.1f ms, a change after %.1f ms\n",
                 std::chrono::duration<double, std::milli> (joined - start).count(), lagMs[0], lagMs[1]);
}

TEST_F (LinkSessionTest, TempoIsClampedAndNonFiniteTemposNeverReachTheSession)
{
    struct Case
    {
        double deckTempo, sessionTempo;
    };
    const Case cases[] = {
        { 128.0, 128.0 },
        { 1000.0, 999.0 },
        { std::numeric_limits<double>::quiet_NaN(), 999.0 },
        { std::numeric_limits<double>::infinity(), 999.0 },
        { -std::numeric_limits<double>::infinity(), 999.0 },
        { 10.0, 20.0 },
        { 174.0, 174.0 },
    };
    for (const auto& c : cases)
    {
        session.setTempo (c.deckTempo);
        EXPECT_TRUE (sessionTempoBecomes (c.sessionTempo))
            << "deck tempo " << c.deckTempo << ", session tempo " << session.getNow().tempo;
    }
}

TEST_F (LinkSessionTest, RepeatedBeatAndTempoTouchTheSessionOnlyWhenOneChanges)
{
    for (int i = 0; i < 200; ++i)
        route (1, 128.0);
    EXPECT_EQ (session.getCommitCount(), 2u) << "one beat and one tempo";

    for (int i = 0; i < 200; ++i)
        route (2, 128.0);
    EXPECT_EQ (session.getCommitCount(), 3u);

    for (int i = 0; i < 200; ++i)
        route (2, 129.0);
    EXPECT_EQ (session.getCommitCount(), 4u);
}

TEST_F (LinkSessionTest, DeckBeatsStartTheSessionsBarsOnTheDownbeat)
{
    // Two seconds a beat, so that a twentieth of a beat is 100 ms: room for a slow (sanitizer) build.
    session.setTempo (30.0);
    ASSERT_TRUE (sessionTempoBecomes (30.0));
    const auto beatInBar = [&] {
        const auto now = session.getNow().beat;
        return now - LinkSession::quantum * std::floor (now / LinkSession::quantum);
    };
    for (int bar = 0; bar < 2; ++bar)
    {
        for (uint8_t beat = 1; beat <= 4; ++beat)
        {
            route (beat, 30.0);
            double inBar = 0.0;
            EXPECT_TRUE (testsupport::waitUntil ([&] {
                inBar = beatInBar();
                return inBar >= beat - 1.0 && inBar < beat - 1.0 + 0.05;
            }, std::chrono::milliseconds (100)))
                << "deck beat " << int (beat) << " in bar " << bar << ": the session's beat in the bar is " << inBar;
        }
    }
}

TEST_F (LinkSessionTest, BeatsOutsideTheBarReachOnlyTheMetronome)
{
    route (2, 128.0);
    takeQueuedBeat();
    ASSERT_TRUE (sessionTempoBecomes (128.0));
    const auto commits = session.getCommitCount();
    const auto before = session.getNow().beat;
    for (uint8_t beat : { 0, 5, 255 })
    {
        route (beat, 128.0);
        EXPECT_EQ (takeQueuedBeat(), beat);
        session.forceBeat (std::numeric_limits<double>::quiet_NaN());
    }
    EXPECT_EQ (session.getCommitCount(), commits);
    EXPECT_TRUE (testsupport::waitUntil ([&] { return session.getNow().beat >= before; }, std::chrono::seconds (1)))
        << "the session's beat moved back";
}

TEST_F (LinkSessionTest, ADeckThatHasNotStartedTouchesNothing)
{
    route (3, 128.0, 0.0);
    EXPECT_EQ (takeQueuedBeat(), 0);
    EXPECT_EQ (session.getCommitCount(), 0u);
    EXPECT_TRUE (sessionTempoBecomes (20.0)) << "Link's floor for the tempo it was built with";
}

TEST_F (LinkSessionTest, WithLinkOffTheMetronomeStillGetsEveryBeat)
{
    session.setEnabled (false);
    for (uint8_t beat : { 1, 2, 3, 4, 1 })
    {
        route (beat, 128.0);
        EXPECT_EQ (takeQueuedBeat(), beat);
    }
    EXPECT_EQ (session.getCommitCount(), 0u);

    // Back on, the deck's next tempo goes out though it was sent while off.
    session.setEnabled (true);
    route (1, 128.0);
    EXPECT_TRUE (sessionTempoBecomes (128.0)) << session.getNow().tempo;
}

TEST_F (LinkSessionTest, TheSettingsTempoAndTheDecksMeetUnderOneLock)
{
    std::thread receiver ([this] {
        for (int i = 0; i < 2000; ++i)
            route (static_cast<uint8_t> (1 + i % 4), 100.0 + i % 7);
    });
    for (int i = 0; i < 200; ++i)
        session.setTempo (120.0 + i % 2);
    receiver.join();

    const auto tempo = session.getNow().tempo;
    EXPECT_TRUE ((tempo >= 100.0 && tempo <= 106.0) || tempo == 120.0 || tempo == 121.0) << tempo;
}
