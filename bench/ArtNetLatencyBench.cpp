// End-to-end latency of Art-Net timecode: from a deck-state datagram (built by deck-sim's encoder) sent
// to the program's deck input to its ArtTimeCode received on 127.0.0.1:6454, against a bare forwarder
// (a loop that receives a datagram and sends 19 bytes). Every frame change goes to both at once, the
// order of the two sends alternating, and each answer is timed from its own send: both are measured at
// the same moments of a busy machine, so their ratio stays put from run to run. Answers are timed by the
// kernel as they arrive, so the probe's own wake-ups do not count.
//
// It opens sockets and builds the main component: run it as
//     scripts/netns-exec xvfb-run -a build/bin/bench_ArtNetLatencyBench [frame changes]
#include "bench/BenchSupport.h"
#include "tools/deck-sim/DeckSimMessages.h"
#include "app/MainComponent.h"
#include "timecode/ArtTimeCodePacket.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <time.h>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int programPort = 3650;
constexpr int forwarderPort = 3651;
constexpr int forwarderReplyPort = 6455; // apart from the program's answers, so neither is taken for the other
constexpr double fps = 25.0;
constexpr int replyTimeoutMs = 1000;

/** The receive-one, send-19-bytes loop everything is measured against. */
class BareForwarder
{
public:
    BareForwarder()
    {
        input.bindToPort (forwarderPort, "127.0.0.1");
        output.bindToPort (0, "127.0.0.1");
        thread = std::thread ([this] { run(); });
    }

    ~BareForwarder()
    {
        running = false;
        thread.join();
    }

private:
    // Forwarder thread.
    void run()
    {
        std::vector<uint8_t> buffer (65536);
        const ArtTimeCodePacket packet (0, 0, 0, 0, 1);
        while (running)
        {
            if (input.waitUntilReady (true, 100) != 1)
                continue;
            juce::String sender;
            int senderPort = 0;
            if (input.read (buffer.data(), (int) buffer.size(), false, sender, senderPort) > 0)
                output.write ("127.0.0.1", forwarderReplyPort, packet.getBytes().data(), ArtTimeCodePacket::size);
        }
    }

    juce::DatagramSocket input { false }, output { false };
    std::atomic<bool> running { true };
    std::thread thread;
};

/** Sends deck states of deck 1, one frame further each, to the program and the forwarder at once, and
    times each one's ArtTimeCode. */
class LatencyProbe
{
public:
    LatencyProbe()
    {
        program.bind (ArtTimeCodePacket::port);
        forwarder.bind (forwarderReplyPort);
        deckSender.bindToPort (0, "127.0.0.1");
    }

    bool isReady() const
    {
        return program.socket.getBoundPort() == ArtTimeCodePacket::port
               && forwarder.socket.getBoundPort() == forwarderReplyPort && deckSender.getBoundPort() > 0;
    }

    /** Microseconds per frame change for each; a frame change without an answer counts in lost. */
    void measure (int count, std::vector<double>& bare, int& bareLost, std::vector<double>& full, int& fullLost)
    {
        decksim::Deck deck;
        for (int i = 0; i < count; ++i)
        {
            program.drain();
            forwarder.drain();
            deck.position = ((double) ++frameIndex + 0.5) / fps;
            const auto datagram = decksim::deckStateMessage (deck);

            // Whichever goes first has a head start of one send: it alternates.
            Peer* order[2] = { &program, &forwarder };
            if (frameIndex % 2 == 0)
                std::swap (order[0], order[1]);
            for (auto* peer : order)
            {
                peer->sent = realTimeNs();
                peer->answered = false;
                deckSender.write ("127.0.0.1", peer == &program ? programPort : forwarderPort, datagram.data(),
                                  (int) datagram.size());
            }

            // Only frame changes both answered are timed, so the two series stay paired.
            waitForBoth();
            fullLost += program.answered ? 0 : 1;
            bareLost += forwarder.answered ? 0 : 1;
            if (program.answered && forwarder.answered)
            {
                full.push_back ((double) (program.answeredAt - program.sent) / 1000.0);
                bare.push_back ((double) (forwarder.answeredAt - forwarder.sent) / 1000.0);
            }
        }
    }

    /** One frame change, unmeasured: the program's first only starts the count. */
    void warmUp()
    {
        std::vector<double> ignored;
        int ignoredLost = 0;
        measure (1, ignored, ignoredLost, ignored, ignoredLost);
    }

private:
    // The clock the kernel stamps arriving datagrams with (SO_TIMESTAMPNS).
    static int64_t realTimeNs()
    {
        timespec now {};
        clock_gettime (CLOCK_REALTIME, &now);
        return (int64_t) now.tv_sec * 1'000'000'000 + now.tv_nsec;
    }

    struct Peer
    {
        juce::DatagramSocket socket { false };
        int64_t sent = 0, answeredAt = 0;
        bool answered = false;
        uint8_t buffer[2048];

        void bind (int port)
        {
            socket.bindToPort (port, "127.0.0.1");
            const int on = 1;
            setsockopt (socket.getRawSocketHandle(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        }

        // One datagram and the time it arrived; its size, or -1 when none is waiting.
        int readOne (int64_t& arrived)
        {
            iovec data { buffer, sizeof buffer };
            alignas (cmsghdr) char control[CMSG_SPACE (sizeof (timespec))];
            msghdr message {};
            message.msg_iov = &data;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const auto size = recvmsg (socket.getRawSocketHandle(), &message, MSG_DONTWAIT);
            arrived = realTimeNs();
            for (auto* c = CMSG_FIRSTHDR (&message); size >= 0 && c != nullptr; c = CMSG_NXTHDR (&message, c))
            {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS)
                {
                    timespec stamp {};
                    std::memcpy (&stamp, CMSG_DATA (c), sizeof stamp);
                    arrived = (int64_t) stamp.tv_sec * 1'000'000'000 + stamp.tv_nsec;
                }
            }
            return (int) size;
        }

        void drain()
        {
            int64_t ignored = 0;
            while (readOne (ignored) >= 0)
            {
            }
        }

        // Takes what has arrived, until an ArtTimeCode is among it.
        void poll()
        {
            int64_t arrived = 0;
            for (int size; ! answered && (size = readOne (arrived)) >= 0;)
            {
                if (size == ArtTimeCodePacket::size && buffer[8] == 0x00 && buffer[9] == 0x97)
                {
                    answeredAt = arrived;
                    answered = true;
                }
            }
        }
    };

    void waitForBoth()
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds (replyTimeoutMs);
        pollfd fds[2] = { { program.socket.getRawSocketHandle(), POLLIN, 0 },
                          { forwarder.socket.getRawSocketHandle(), POLLIN, 0 } };
        while (! (program.answered && forwarder.answered) && Clock::now() < deadline)
        {
            fds[0].events = program.answered ? 0 : POLLIN;
            fds[1].events = forwarder.answered ? 0 : POLLIN;
            ::poll (fds, 2, replyTimeoutMs);
            program.poll();
            forwarder.poll();
        }
    }

    Peer program, forwarder;
    juce::DatagramSocket deckSender { false };
    int64_t frameIndex = 0;
};

} // namespace

int main (int argc, char** argv)
{
    const int frameChanges = argc > 1 ? std::max (1, std::atoi (argv[1])) : 10'000;

    if (! benchsupport::hasOnlyLoopbackAddresses())
    {
        std::fprintf (stderr, "This benchmark sends on the network: run it under scripts/netns-exec.\n");
        return 2;
    }

    benchsupport::ScopedTemporaryHome home ("halvane-bench");
    if (! home.isReady())
        return 2;

    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        benchsupport::writeFirstRunFiles ({ 1 });

        LatencyProbe probe;
        if (! probe.isReady())
        {
            std::fprintf (stderr, "Cannot bind 127.0.0.1:%d\n", ArtTimeCodePacket::port);
            return 2;
        }

        BareForwarder forwarder;
        MainComponent program ({});
        program.setTimecodeDeck (1);
        program.toggleLive();

        std::vector<double> bare, full;
        int bareLost = 0, fullLost = 0;

        // The program's first frame change only starts the count; it is not measured.
        probe.warmUp();
        probe.measure (frameChanges, bare, bareLost, full, fullLost);

        using benchsupport::percentile;
        std::printf ("Deck state in to ArtTimeCode out on 127.0.0.1, %d frame changes each, microseconds\n",
                     frameChanges);
        const double bareP99 = percentile (bare, 0.99), fullP99 = percentile (full, 0.99);
        std::printf ("  bare forwarder:  p50 %8.1f  p99 %8.1f  (lost %d)\n", percentile (bare, 0.5), bareP99, bareLost);
        std::printf ("  program:         p50 %8.1f  p99 %8.1f  (lost %d)\n", percentile (full, 0.5), fullP99, fullLost);
        if (bareP99 > 0)
            std::printf ("  p99 ratio program / bare: %.2f over all\n", fullP99 / bareP99);
        // A burst of load on the machine lands in one stretch of frame changes: the median over ten
        // stretches of the ratio within each is what stays put from run to run.
        std::vector<double> ratios;
        const size_t blocks = 10, perBlock = full.size() / blocks;
        for (size_t b = 0; perBlock >= 100 && b < blocks; ++b)
        {
            const auto first = (std::ptrdiff_t) (b * perBlock), last = first + (std::ptrdiff_t) perBlock;
            const double blockBare = percentile ({ bare.begin() + first, bare.begin() + last }, 0.99);
            if (blockBare > 0)
                ratios.push_back (percentile ({ full.begin() + first, full.begin() + last }, 0.99) / blockBare);
        }
        if (! ratios.empty())
            std::printf ("  p99 ratio program / bare: %.2f, median of %zu stretches of %zu (goal at most 1.5)\n",
                         percentile (ratios, 0.5), ratios.size(), perBlock);

        if (full.empty())
            status = 1;
    }

    return status;
}
