// deck-sim: a small deck sender for tests, benchmarks and trying the program without DJ software.
// It sends the mixer, one playing deck, its track info, deck events and a generated waveform file in
// pieces from a chosen local address, and reports the hello datagrams it receives on port 7000.
#include "DeckSimMessages.h"
#include "DeckSimWaveform.h"

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Printed to stdout by --help, and to stderr after every fail message.
const char* const usage = R"(usage: deck-sim [options]

Sending (to --to:--port from --from):
  --from ADDR          local address to send from (default 127.0.0.1; 127.0.0.2 etc. work on lo)
  --to ADDR            destination (default 127.0.0.1)
  --port N             destination port (default 3650)
  --deck N             deck number as sent, before any deck shift (default 1)
  --pitch PERCENT      play speed change; the position advances by 1 + PERCENT/100 per second (default 0)
  --bpm BPM            tempo (default 128)
  --rate HZ            deck-state messages per second; 0 sends as fast as possible (default 30)
  --count N            deck-state messages to send; -1 keeps playing (default -1)
  --seconds S          stop playing after S seconds (default: no limit)
  --start SECONDS      start position (default 0)
  --length SECONDS     track length (default 240)
  --title T --artist A --album B --file-path P   the track (default title "Deck Sim Track")
  --app-state TEXT     the mixer's application state (default "Live")
  --no-mixer           send no mixer message
  --no-track-info      send no track-info message
  --event NAME=VALUE   send a deck event (repeatable)

Waveform file (sent after the track info, before the deck states):
  --waveform           send a generated waveform of --length seconds at 150 points per second
  --waveform-points N  the same with N points
  --group-size N       value pairs per point (default 1)
  --no-colours         leave out the colour block
  --waveform-key KEY   key the pieces carry (default: lower-case hex MD5 of the title)
  --piece-size N       payload bytes per piece, at most 8147 (default 8147)
  --piece-order ORDER  ascending (default), descending, shuffle, or a list of piece indices such as
                       2,0,1,1 (indices may repeat or be left out)
  --waveform-delay MS  pause before the first piece (default 250): a receiver that was idle may be
                       asleep for up to 200 ms, and a burst bigger than its socket buffer is lost
  --piece-gap US       pause between pieces in microseconds, so a receiver's socket buffer keeps up
                       (default 500; 0 sends them in one burst)
  --waveform-out FILE  also write the generated file here
  --waveform-every S   while playing, send the waveform again every S seconds of play, so a receiver
                       that took no pieces at first (its sources not picked yet) gets it (default 5;
                       0 sends it once)

Hello:
  --listen-hello       listen on UDP port 7000 and print "hello from ADDR:PORT" for each hello;
                       after sending, wait for --hellos hellos or --hello-timeout seconds
  --hellos N           hellos to wait for (default 4)
  --hello-timeout S    (default 5)
)";

// Holds the defaults listed in usage. parseOptions fills it once, and Sender keeps a reference to
// it, so it must outlive the Sender.
struct Options
{
    juce::String from = "127.0.0.1", to = "127.0.0.1";
    int port = 3650;
    decksim::Deck deck;
    decksim::Track track { 1, "Deck Sim Track", "deck-sim", "", "" };
    std::string appState = "Live";
    // seconds -1 means no time limit; count -1 keeps playing.
    double rate = 30, seconds = -1;
    long long count = -1;
    bool sendMixer = true, sendTrackInfo = true;
    std::vector<std::pair<std::string, long long>> events;

    long long waveformPoints = -1; // -1: none; -2: from the length
    decksim::WaveformShape shape;
    std::string waveformKey, pieceOrder = "ascending", waveformOut;
    size_t pieceSize = decksim::maxPiecePayload;
    // parseOptions clamps all three at 0, so a negative value never reaches sleep_for.
    double pieceGapUs = 500, waveformDelayMs = 250, waveformEvery = 5;

    bool listenHello = false;
    int hellos = 4;
    double helloTimeout = 5;
};

// Prints the message and the usage text to stderr and exits with status 2. Callers rely on
// [[noreturn]] and go on as if the value were valid.
[[noreturn]] void fail (const std::string& message)
{
    std::fprintf (stderr, "deck-sim: %s\n\n%s", message.c_str(), usage);
    std::exit (2);
}

// The whole text must parse. For example, "12abc" stops strtod at 'a' and fails, "1e3" gives 1000,
// and empty text, inf or nan are refused.
double toNumber (const std::string& text, const std::string& option)
{
    char* end = nullptr;
    const double value = std::strtod (text.c_str(), &end);
    if (text.empty() || *end != 0 || ! std::isfinite (value))
        fail ("not a number for " + option + ": " + text);
    return value;
}

// A later option overrides an earlier one, except --event, which accumulates. Numbers are
// truncated by the casts, so --port 3650.9 becomes 3650.
Options parseOptions (int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];
        // Consumes the next argument by advancing i, so the outer loop does not read it as an
        // option name.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                fail ("missing value for " + name);
            return argv[++i];
        };
        auto number = [&] { return toNumber (value(), name); };

        // Exits 0 at once, whatever options came before it.
        if (name == "--help" || name == "-h")
        {
            std::fputs (usage, stdout);
            std::exit (0);
        }
        else if (name == "--from") o.from = value();
        else if (name == "--to") o.to = value();
        else if (name == "--port") o.port = (int) number();
        else if (name == "--deck") o.deck.deck = o.track.deck = (int32_t) number();
        else if (name == "--pitch") o.deck.pitch = number();
        else if (name == "--bpm") o.deck.bpm = o.shape.bpm = number();
        else if (name == "--rate") o.rate = number();
        else if (name == "--count") o.count = (long long) number();
        else if (name == "--seconds") o.seconds = number();
        else if (name == "--start") o.deck.position = number();
        else if (name == "--length") o.deck.length = number();
        else if (name == "--title") o.track.title = value();
        else if (name == "--artist") o.track.artist = value();
        else if (name == "--album") o.track.album = value();
        else if (name == "--file-path") o.track.filePath = value();
        else if (name == "--app-state") o.appState = value();
        else if (name == "--no-mixer") o.sendMixer = false;
        else if (name == "--no-track-info") o.sendTrackInfo = false;
        else if (name == "--event")
        {
            // The text is split at the first '='. "loop=3" adds ("loop", 3), while "a=b=1" fails
            // because "b=1" is not a number.
            const std::string text = value();
            const auto equals = text.find ('=');
            if (equals == std::string::npos)
                fail ("--event wants NAME=VALUE: " + text);
            o.events.emplace_back (text.substr (0, equals), (long long) toNumber (text.substr (equals + 1), name));
        }
        else if (name == "--waveform") o.waveformPoints = -2;
        else if (name == "--waveform-points") o.waveformPoints = (long long) number();
        else if (name == "--group-size") o.shape.groupSize = (int32_t) number();
        else if (name == "--no-colours") o.shape.colours = false;
        else if (name == "--waveform-key") o.waveformKey = value();
        else if (name == "--piece-size") o.pieceSize = (size_t) std::max (1.0, number());
        else if (name == "--piece-order") o.pieceOrder = value();
        else if (name == "--waveform-delay") o.waveformDelayMs = std::max (0.0, number());
        else if (name == "--piece-gap") o.pieceGapUs = std::max (0.0, number());
        else if (name == "--waveform-out") o.waveformOut = value();
        else if (name == "--waveform-every") o.waveformEvery = std::max (0.0, number());
        else if (name == "--listen-hello") o.listenHello = true;
        else if (name == "--hellos") o.hellos = (int) number();
        else if (name == "--hello-timeout") o.helloTimeout = number();
        else
            fail ("unknown option " + name);
    }
    // Checked only after every option has been read. A piece size above maxPiecePayload fails; 0
    // has already become 1 through the max above.
    if (o.rate < 0 || o.pieceSize > decksim::maxPiecePayload || o.port <= 0 || o.port > 65535)
        fail ("--rate, --piece-size or --port out of range");
    // -1 and -2 are the markers for no waveform and a waveform from the length. Anything below -2,
    // or beyond what the int32_t pointCount can hold, fails.
    if (o.waveformPoints < -2 || o.waveformPoints > std::numeric_limits<int32_t>::max())
        fail ("--waveform-points out of range");
    return o;
}

/** The order in which pieces 0 .. count - 1 are sent. */
std::vector<size_t> pieceSequence (const std::string& order, size_t count)
{
    // Starts from the identity order 0 … count - 1, which ascending returns as it is.
    std::vector<size_t> sequence (count);
    for (size_t i = 0; i < count; ++i)
        sequence[i] = i;

    if (order == "ascending")
        return sequence;
    if (order == "descending")
        return { sequence.rbegin(), sequence.rend() };
    if (order == "shuffle")
    {
        // The fixed seed gives the same shuffle on every run for the same piece count.
        std::mt19937 random (12345);
        std::shuffle (sequence.begin(), sequence.end(), random);
        return sequence;
    }

    // Any other text is read as a comma list. For example, with count 3, "2,0,1,1" gives [2, 0, 1,
    // 1], while "3", "-1" or a misspelt order name fails because it is not a digit string naming
    // an existing piece.
    sequence.clear();
    for (const auto& item : juce::StringArray::fromTokens (juce::String (order), ",", ""))
    {
        const int index = item.trim().getIntValue();
        if (! item.trim().containsOnly ("0123456789") || index < 0 || (size_t) index >= count)
            fail ("--piece-order names no piece: " + item.toStdString());
        sequence.push_back ((size_t) index);
    }
    return sequence;
}

// Binds UDP port 7000 on construction, exiting through fail if that is impossible. A background
// thread then counts hello datagrams until the listener is destroyed.
class HelloListener
{
public:
    HelloListener() : socket (false)
    {
        if (! socket.bindToPort (7000))
            fail ("cannot listen on UDP port 7000");
        // The thread starts only after the bind has succeeded, so run never reads an unbound
        // socket.
        thread = std::thread ([this] { run(); });
    }

    // The thread sees stop within one 50 ms wait, so the join returns promptly.
    ~HelloListener()
    {
        stop = true;
        thread.join();
    }

    int count() const { return received.load(); }

private:
    // Hello listener thread.
    void run()
    {
        uint8_t buffer[65536];
        while (! stop)
        {
            // Timeouts and errors both loop back to test stop again.
            if (socket.waitUntilReady (true, 50) != 1)
                continue;
            juce::String sender;
            int senderPort = 0;
            const int n = socket.read (buffer, (int) sizeof (buffer), false, sender, senderPort);
            // Only a datagram of exactly one byte equal to 0x09 counts; anything else is read and
            // dropped.
            if (n == 1 && buffer[0] == 0x09)
            {
                // Atomic, because main polls it through count() from its own thread.
                ++received;
                std::printf ("hello from %s:%d\n", sender.toRawUTF8(), senderPort);
                std::fflush (stdout);
            }
        }
    }

    juce::DatagramSocket socket;
    std::atomic<bool> stop { false };
    std::atomic<int> received { 0 };
    std::thread thread;
};

// Binds an ephemeral port on --from, so every datagram carries that source address, and sends
// everything to --to:--port.
class Sender
{
public:
    explicit Sender (const Options& o) : options (o), socket (false)
    {
        if (! socket.bindToPort (0, o.from))
            fail ("cannot send from " + o.from.toStdString());
    }

    void send (const decksim::Datagram& datagram)
    {
        // A failed or short write is reported but not retried.
        if (socket.write (options.to, options.port, datagram.data(), (int) datagram.size()) != (int) datagram.size())
            std::fprintf (stderr, "deck-sim: send failed\n");
    }

    // Called once at start and then about once a second from play. Each message can be switched
    // off with its --no option.
    void sendMixerAndTrack()
    {
        if (options.sendMixer)
        {
            decksim::Mixer mixer;
            mixer.appState = options.appState;
            send (decksim::mixerMessage (mixer));
        }
        if (options.sendTrackInfo)
            send (decksim::trackInfoMessage (options.track));
    }

    void sendWaveform()
    {
        auto shape = options.shape;
        // The -2 marker rounds length × points per second; a negative length counts as 0. For
        // example, 240 s at 150 points per second gives 36000 points.
        shape.pointCount = (int32_t) (options.waveformPoints == -2
                                          ? std::lround (std::max (0.0, options.deck.length) * shape.pointsPerSecond)
                                          : options.waveformPoints);
        const auto file = decksim::generateWaveformFile (shape);

        if (! options.waveformOut.empty())
            if (! juce::File (options.waveformOut).replaceWithData (file.data(), file.size()))
                fail ("cannot write " + options.waveformOut);

        // The default key is the MD5 of the title's UTF-8 bytes, so the same title always gives
        // the same key.
        const std::string key = options.waveformKey.empty()
                                    ? juce::MD5 (juce::String::fromUTF8 (options.track.title.c_str()).toUTF8())
                                          .toHexString()
                                          .toStdString()
                                    : options.waveformKey;
        // Kept in members so that play resends exactly these pieces in this order.
        pieces = decksim::waveformPieces (key, file, options.pieceSize);
        sequence = pieceSequence (options.pieceOrder, pieces.size());
        std::this_thread::sleep_for (std::chrono::duration<double, std::milli> (options.waveformDelayMs));
        sendPieces();
        std::printf ("sent waveform %s: %zu bytes in %zu pieces, %zu sent\n", key.c_str(), file.size(), pieces.size(),
                     sequence.size());
    }

    // Sends in sequence order, so a piece listed twice goes out twice and one left out never goes.
    void sendPieces()
    {
        for (size_t index : sequence)
        {
            send (pieces[index]);
            if (options.pieceGapUs > 0)
                std::this_thread::sleep_for (std::chrono::duration<double, std::micro> (options.pieceGapUs));
        }
    }

    // Sends deck states at --rate until --count or --seconds is reached, repeating the mixer,
    // track and waveform along the way.
    void play()
    {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        const double speed = 1.0 + options.deck.pitch / 100.0;
        // At rate 30 the mixer and track follow messages 30, 60 and so on. Any rate below 0.5
        // rounds to 0, which never repeats them.
        const long long everySecond = std::llround (options.rate);

        long long sent = 0, waveformRepeats = 0;
        double nextWaveform = options.waveformEvery;
        for (; options.count < 0 || sent < options.count; ++sent)
        {
            // At rate 30, message 45 is at 1.5 s. At rate 0 elapsed stays 0, so the position never
            // advances and only --count or --seconds 0 ends the loop.
            const double elapsed = options.rate > 0 ? sent / options.rate : 0.0;
            if (options.seconds >= 0 && elapsed >= options.seconds)
                break;

            // Positions follow the message count, not the clock, so a run is the same every time.
            auto deck = options.deck;
            // For example, start 10, pitch 8 and 1.5 s give speed 1.08 and position 11.62.
            deck.position = options.deck.position + elapsed * speed;
            // In beats: 11.62 × 128 / 60 ≈ 24.79, so beat = 24 % 4 + 1 = 1.
            deck.position2 = deck.position * deck.bpm / 60.0;
            deck.beat = (int32_t) ((long long) std::floor (deck.position2) % 4) + 1;
            // A length of 0 or less gives 0 instead of dividing by it.
            deck.normalizedPosition = deck.length > 0 ? std::clamp (deck.position / deck.length, 0.0, 1.0) : 0.0;
            send (decksim::deckStateMessage (deck));

            // A sender repeats its mixer and track once a second, so a receiver started later catches up.
            if (everySecond > 0 && sent > 0 && sent % everySecond == 0)
                sendMixerAndTrack();

            // And its waveform every few seconds: one sent before its sources were picked was dropped.
            if (! pieces.empty() && options.waveformEvery > 0 && elapsed >= nextWaveform)
            {
                // Moving the deadline by a fixed step keeps resends at 5, 10, 15 s of play even
                // when a message is late. At rate 0 elapsed never reaches it.
                nextWaveform += options.waveformEvery;
                ++waveformRepeats;
                sendPieces();
            }

            // Sleeping until an absolute time from start keeps delays from adding up; a late
            // message is followed at once by the next.
            if (options.rate > 0)
                std::this_thread::sleep_until (start + std::chrono::duration<double> ((sent + 1) / options.rate));
        }
        // sent is the number of deck states actually sent, including the break at --seconds.
        std::printf ("sent %lld deck states\n", sent);
        if (waveformRepeats > 0)
            std::printf ("sent the waveform %lld more times\n", waveformRepeats);
    }

private:
    const Options& options;
    juce::DatagramSocket socket;
    std::vector<decksim::Datagram> pieces;
    std::vector<size_t> sequence;
};
} // namespace

// Parses the options and starts the listener. It then sends the mixer and track, the waveform, the
// events and the deck states in that order, and finally waits for hellos.
int main (int argc, char** argv)
{
    const Options options = parseOptions (argc, argv);

    std::unique_ptr<HelloListener> helloListener;
    // Created before anything is sent, so a hello answering the first datagrams is not missed.
    if (options.listenHello)
        helloListener = std::make_unique<HelloListener>();

    Sender sender (options);
    sender.sendMixerAndTrack();
    // -1 is the only value that means no waveform.
    if (options.waveformPoints != -1)
        sender.sendWaveform();
    for (const auto& [event, value] : options.events)
        sender.send (decksim::deckEventMessage (event, value));
    std::printf ("sent from %s to %s:%d\n", options.from.toRawUTF8(), options.to.toRawUTF8(), options.port);
    std::fflush (stdout);
    sender.play();

    if (helloListener != nullptr)
    {
        // Polls every 10 ms until enough hellos have come or the timeout passes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (options.helloTimeout);
        while (helloListener->count() < options.hellos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        const int hellos = helloListener->count();
        // Read before the reset, which stops and joins the listener thread.
        helloListener.reset();
        std::printf ("hellos: %d\n", hellos);
    }
    std::fflush (stdout);
    return 0;
}
