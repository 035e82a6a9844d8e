// Deck-state datagrams through the deck receiver on one thread with every output off: the handler
// alone, then the receive loop's turn (wait, read, handle) on a real socket against a bare recvfrom
// loop on the same datagrams in the same run; the handler's turn while finished waveform files
// arrive, with each file written on the receiver's own thread as it once was against the hand-over to
// the cache's writer; and the source choosers' refill at 64 and 40,000 known senders, against the
// refill that counted each box's items for every item it added. Run inside a private network
// namespace, as root (the receive buffers are enlarged past the system limit so a whole run can be
// queued before it is read), under Xvfb (the choosers are widgets).
#include "bench/BenchSupport.h"
#include "common/AtomicFile.h"
#include "deckinput/DeckDatagramHandler.h"
#include "deckinput/DeckReceiver.h"
#include "deckinput/DeckReceiverState.h"
#include "tools/deck-sim/DeckSimMessages.h"
#include "tools/deck-sim/DeckSimWaveform.h"
#include "ui/SourceChoosers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int port = 3650;
const juce::String sender = "127.0.0.2";

std::vector<decksim::Datagram> makeDeckStates (int count)
{
    std::vector<decksim::Datagram> datagrams;
    for (int i = 0; i < count; ++i)
    {
        decksim::Deck d;
        d.deck = 1 + i % 4;
        d.position = 12.345 + i * 0.0331; // real floats, as a playing deck sends
        d.position2 = d.position * 2.1;
        d.normalizedPosition = d.position / 240.0;
        d.bpm = 127.98;
        d.pitch = 0.37;
        d.beat = 1 + i % 4;
        datagrams.push_back (decksim::deckStateMessage (d));
    }
    return datagrams;
}

struct Figures
{
    double perSecond = 0;
    double p50us = 0, p99us = 0;
    size_t count = 0;
};

Figures summarise (std::vector<double> microseconds, double seconds)
{
    Figures f;
    f.count = microseconds.size();
    f.perSecond = seconds > 0 ? f.count / seconds : 0;
    f.p50us = benchsupport::percentile (microseconds, 0.5);
    f.p99us = benchsupport::percentile (std::move (microseconds), 0.99);
    return f;
}

void print (const char* name, const Figures& f)
{
    std::printf ("%-44s %10.0f datagrams/s   p50 %6.2f us   p99 %6.2f us   (%zu datagrams)\n", name, f.perSecond,
                 f.p50us, f.p99us, f.count);
}

struct Receiver
{
    explicit Receiver (bool listenMulticast)
    {
        for (int slot = 1; slot <= 4; ++slot)
            state.deckAssignments.assign (slot, sender);
        config.listenMulticast = listenMulticast;
    }

    DeckReceiverState state;
    DeckReceiverOutputs outputsOff;
    DeckDatagramHandler::Config config;
};

Figures handlerAlone (const std::vector<decksim::Datagram>& datagrams, int rounds)
{
    Receiver r (true);
    DeckDatagramHandler handler (r.state.share(), r.config, r.outputsOff);
    std::vector<double> times;
    times.reserve (datagrams.size() * (size_t) rounds);

    const auto start = Clock::now();
    for (int round = 0; round < rounds; ++round)
        for (const auto& d : datagrams)
        {
            const auto t0 = Clock::now();
            handler.handle (d.data(), d.size(), sender);
            times.push_back (std::chrono::duration<double, std::micro> (Clock::now() - t0).count());
        }
    return summarise (std::move (times), std::chrono::duration<double> (Clock::now() - start).count());
}

/** Queues every datagram in the socket's receive buffer first, then times the drain, so the figures
    hold the receiving side's own cost and no waiting for a sender. */
template <typename ReceiveOne>
Figures drain (int fd, const std::vector<decksim::Datagram>& datagrams, ReceiveOne receiveOne)
{
    const int bufferBytes = 256 << 20;
    setsockopt (fd, SOL_SOCKET, SO_RCVBUFFORCE, &bufferBytes, sizeof (bufferBytes));

    juce::DatagramSocket from;
    from.bindToPort (0, sender);
    for (const auto& d : datagrams)
        from.write ("127.0.0.1", port, d.data(), (int) d.size());

    std::vector<double> times;
    times.reserve (datagrams.size());
    const auto start = Clock::now();
    while (times.size() < datagrams.size())
    {
        const auto t0 = Clock::now();
        if (! receiveOne())
            break; // the rest was dropped on the way in
        times.push_back (std::chrono::duration<double, std::micro> (Clock::now() - t0).count());
    }
    return summarise (std::move (times), std::chrono::duration<double> (Clock::now() - start).count());
}

Figures bareRecvfrom (const std::vector<decksim::Datagram>& datagrams)
{
    const int fd = ::socket (AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof (on));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons (port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address));
    timeval timeout { 0, 100000 };
    setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));

    std::vector<uint8_t> buffer (65536);
    const auto figures = drain (fd, datagrams, [&] {
        sockaddr_in from {};
        socklen_t length = sizeof (from);
        return recvfrom (fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*> (&from), &length) > 0;
    });
    ::close (fd);
    return figures;
}

Figures receiverTurns (const std::vector<decksim::Datagram>& datagrams, bool listenMulticast)
{
    Receiver r (listenMulticast);
    juce::DatagramSocket socket (true);
    DeckReceiver::bind (socket, "127.0.0.1", port, false); // a unicast bind either way: the sender sends unicast

    struct Relay : DeckReceiverOutputs
    {
        juce::DatagramSocket* socket = nullptr;
        void relay (const uint8_t* data, std::size_t size) override { DeckReceiver::relay (socket, data, size); }
    } relay;
    relay.socket = &socket;

    DeckDatagramHandler handler (r.state.share(), r.config, listenMulticast ? r.outputsOff : relay);
    std::vector<uint8_t> buffer ((std::size_t) DeckReceiver::readBufferSize);
    bool helloSent = true; // no hello in the figures
    const auto figures = drain (socket.getRawSocketHandle(), datagrams, [&] {
        return DeckReceiver::receiveOne (socket, buffer, helloSent, handler) == DeckReceiver::Turn::handled;
    });
    socket.shutdown();
    return figures;
}
/** Deck states at 60 a second per deck with a finished waveform file (about 160 kB in 20 pieces) after
    every 100 of them, as a deck sender loading tracks one after another sends them. */
struct FileStream
{
    std::vector<decksim::Datagram> datagrams;
    std::vector<bool> completesFile;  // the datagram that is a file's last piece
    std::vector<std::string> keys;    // per completing datagram, in order
    std::vector<uint8_t> file;
};

FileStream makeFileStream (int files)
{
    FileStream stream;
    stream.file = decksim::generateWaveformFile ({ 32000, 1, 150, 128, true });
    const auto states = makeDeckStates (100);
    for (int f = 0; f < files; ++f)
    {
        for (const auto& d : states)
        {
            stream.datagrams.push_back (d);
            stream.completesFile.push_back (false);
        }
        const auto key = "bench" + std::to_string (f);
        const auto pieces = decksim::waveformPieces (key, stream.file, decksim::maxPiecePayload);
        for (size_t i = 0; i < pieces.size(); ++i)
        {
            stream.datagrams.push_back (pieces[i]);
            stream.completesFile.push_back (i + 1 == pieces.size());
        }
        stream.keys.push_back (key);
    }
    return stream;
}

struct TurnFigures
{
    Figures all;
    double maxUs = 0;
    double fileP50us = 0, fileMaxUs = 0; // the turns that finish a file
};

enum class Files
{
    writtenHere, // on this thread, as the receiver once did
    handedOver,  // to the cache's writer
    dropped      // the handler's own work only: reassembly and nothing more
};

/** The handler's turn per datagram. */
TurnFigures turnsWithFiles (const FileStream& stream, Files files, const juce::File& folder)
{
    folder.deleteRecursively();
    Receiver r (true);
    r.state.deckAssignments.assign (0, sender);
    WaveformCache cache (folder, {});
    const bool writtenHere = files == Files::writtenHere;
    if (files == Files::handedOver)
        r.config.waveformCache = &cache;
    DeckDatagramHandler handler (r.state.share(), r.config, r.outputsOff);

    std::vector<double> times, fileTimes;
    size_t file = 0;
    const auto start = Clock::now();
    for (size_t i = 0; i < stream.datagrams.size(); ++i)
    {
        const auto& d = stream.datagrams[i];
        const auto t0 = Clock::now();
        handler.handle (d.data(), d.size(), sender);
        if (writtenHere && stream.completesFile[i])
        {
            folder.createDirectory();
            writeFileAtomically (folder.getChildFile (stream.keys[file++]), stream.file.data(), stream.file.size());
        }
        times.push_back (std::chrono::duration<double, std::micro> (Clock::now() - t0).count());
        if (stream.completesFile[i])
            fileTimes.push_back (times.back());
    }
    const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
    cache.waitUntilWritten();

    TurnFigures f;
    f.maxUs = *std::max_element (times.begin(), times.end());
    f.fileMaxUs = *std::max_element (fileTimes.begin(), fileTimes.end());
    f.fileP50us = benchsupport::percentile (fileTimes, 0.5);
    f.all = summarise (std::move (times), seconds);
    folder.deleteRecursively();
    return f;
}

std::set<juce::String> senderList (int count)
{
    std::set<juce::String> addresses;
    for (int i = 0; i < count; ++i)
        addresses.insert ("127." + juce::String (1 + i / 65536) + "." + juce::String ((i / 256) % 256) + "."
                          + juce::String (i % 256));
    return addresses;
}

/** Milliseconds of one refill of five choosers, each showing one of the senders. counted: the refill
    as it once was, each item's id taken from the box's own item count. */
double refillMs (const std::set<juce::String>& addresses, bool counted)
{
    juce::ComboBox boxes[SourceChoosers::count];
    for (auto& box : boxes)
    {
        box.addItem (*addresses.begin(), 1);
        box.setSelectedId (1, juce::dontSendNotification);
    }
    SourceChoosers choosers { { &boxes[0], &boxes[1], &boxes[2], &boxes[3], &boxes[4] } };

    const auto t0 = Clock::now();
    if (! counted)
        choosers.rebuild (addresses);
    else
    {
        for (auto& box : boxes)
            box.clear (juce::dontSendNotification);
        for (const auto& address : addresses)
            for (auto& box : boxes)
                box.addItem (address, box.getNumItems() + 1);
    }
    return std::chrono::duration<double, std::milli> (Clock::now() - t0).count();
}
} // namespace

int main (int argc, char** argv)
{
    // "files" or "choosers" runs that part alone.
    const std::string only = argc > 1 ? argv[1] : "";
    const auto datagrams = makeDeckStates (only.empty() ? 100000 : 1);
    std::printf ("Deck receiver, deck-state datagrams of %zu to %zu bytes, every output off\n", datagrams.front().size(),
                 datagrams.back().size());

    if (only.empty())
        print ("handler alone (decode, check, store)", handlerAlone (datagrams, 3));

    for (int run = 1; run <= 2 && only.empty(); ++run)
    {
        std::printf ("-- socket run %d\n", run);
        const auto bare = bareRecvfrom (datagrams);
        print ("bare recvfrom loop", bare);
        const auto turns = receiverTurns (datagrams, true);
        print ("receiver turn (wait, read, handle)", turns);
        const auto relayed = receiverTurns (datagrams, false);
        print ("receiver turn, unicast with relay", relayed);
        std::printf ("receiver / bare recvfrom: %.2f (with relay %.2f)\n", turns.perSecond / bare.perSecond,
                     relayed.perSecond / bare.perSecond);
    }

    const auto stream = makeFileStream (100);
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("bench-cache");
    std::printf ("-- %zu datagrams: deck states with a finished waveform file of %zu bytes after every 100\n",
                 stream.datagrams.size(), stream.file.size());
    for (int run = 1; run <= 2 && only != "choosers"; ++run)
    {
        for (const auto files : { Files::writtenHere, Files::handedOver, Files::dropped })
        {
            const auto f = turnsWithFiles (stream, files, folder);
            std::printf ("%-44s p50 %6.2f us   p99 %6.2f us   max %9.2f us   turns finishing a file: p50 %8.2f us  max %9.2f us\n",
                         files == Files::writtenHere  ? "turn, files written on the receiver (before)"
                         : files == Files::handedOver ? "turn, files handed to the writer (after)"
                                                      : "turn, files dropped (reassembly alone)",
                         f.all.p50us, f.all.p99us, f.maxUs, f.fileP50us, f.fileMaxUs);
        }
    }

    if (only == "files")
        return 0;
    const juce::ScopedJuceInitialiser_GUI gui;
    refillMs (senderList (64), false); // the first widgets warm up
    std::printf ("-- source choosers, one refill of all five\n");
    for (const int count : { 64, 40000 })
    {
        const auto addresses = senderList (count);
        const double now = refillMs (addresses, false);
        const double before = refillMs (addresses, true);
        std::printf ("%6d senders: refill %9.2f ms (each id from the box's item count: %9.2f ms)\n", count, now, before);
    }
    return 0;
}
