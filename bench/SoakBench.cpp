// Soak: the program in its main window for a long run under four busy decks. deck-sim plays decks 1 to 4
// at 60 deck states a second each; decks 2 to 4 change track every minute or two, each new track with
// its waveform file and deck events; deck 1 drives the timecode at pitch 1.0 for the whole run, and the
// settings are saved once a minute. Printed: resident memory after the warm-up and at the end, Art-Net
// timecode frames received against those expected (lost and repeated ones apart), and the CPU the
// program used.
//
// It opens sockets and a window: run it as
//     scripts/netns-exec xvfb-run -a build/bin/bench_SoakBench [minutes] [warm-up seconds] [--no-window] [--monitor] [--standing]
// (default 10 minutes, the first 150 s of them warm-up: by then every deck has changed track once and
// two settings saves have run, so what is allocated once per kind of work is in). deck-sim is taken
// from beside this program.
// --no-window runs the main component off screen, which leaves out what painting costs; --monitor also
// opens the monitor window, whose four mini decks draw their waveforms too; --standing has every deck
// stand (its states still arrive, its position stays), for what views cost that show nothing new.
// --compare runs, one after another in one run of this program, off screen, the main window, the main
// window with the monitor, and that with the decks standing, each for the given minutes, and prints
// their CPU and each view's frames side by side.
// Each minute's line gives the heap in use beside the resident memory: growth of the one without the
// other is not the program's allocations (freed memory the allocator keeps, the GL driver's own).
#include "bench/BenchSupport.h"
#include "app/MainComponent.h"
#include "app/VelkorLTCApplication.h"
#include "timecode/ArtTimeCodePacket.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int fps = 25; // the first-run settings' rate
constexpr int decksPerSecond = 60;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** Resident memory of this process in KiB. */
long residentKiB()
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::atol (line.c_str() + 6);
    return 0;
}

/** The bytes the allocator has handed out and not had back, in KiB; and what it holds from the
    system besides (freed but kept). */
struct HeapFigures
{
    long inUse = 0, keptFree = 0;
};

HeapFigures heapKiB()
{
    const auto info = mallinfo2();
    return { (long) ((info.uordblks + info.hblkhd) / 1024), (long) (info.fordblks / 1024) };
}

/** User and system CPU seconds of the process, or of one of its threads. */
double cpuSeconds (const std::string& statPath)
{
    std::ifstream file (statPath);
    std::string text ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    const auto close = text.rfind (')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields (text.substr (close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) // state ... cmajflt: fields 3 to 13
        fields >> skip;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / (double) sysconf (_SC_CLK_TCK);
}

/** CPU seconds of every living thread of this process, by thread name (unnamed ones share the
    program's name). */
std::map<std::string, double> cpuByThread()
{
    std::map<std::string, double> result;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream commFile (task.path() / "comm");
        std::string name;
        std::getline (commFile, name);
        if (task.path().filename() == std::to_string (getpid()))
            name = "message thread";
        result[name] += cpuSeconds ((task.path() / "stat").string());
    }
    return result;
}

/** The program's ArtTimeCode datagrams, checked frame by frame. */
class ArtNetCounter
{
public:
    ArtNetCounter()
    {
        socket.bindToPort (ArtTimeCodePacket::port, "127.0.0.1");
        thread = std::thread ([this] { run(); });
    }

    ~ArtNetCounter()
    {
        running = false;
        thread.join();
    }

    bool isBound() const { return socket.getBoundPort() == ArtTimeCodePacket::port; }

    struct Figures
    {
        long received = 0, lost = 0, repeated = 0, backwards = 0, lostAtSaves = 0;
        long long firstIndex = -1, lastIndex = -1;
    };

    /** Counting starts afresh (after the warm-up). */
    void restart()
    {
        const std::lock_guard<std::mutex> guard (lock);
        figures = {};
    }

    /** Gaps that begin within a second after this are put down to the settings save. */
    void settingsSaved()
    {
        const std::lock_guard<std::mutex> guard (lock);
        lastSave = Clock::now();
    }

    Figures get() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return figures;
    }

    double getCpuSeconds() const
    {
        return tid > 0 ? cpuSeconds ("/proc/self/task/" + std::to_string (tid) + "/stat") : 0;
    }

private:
    // Counter thread.
    void run()
    {
        tid = (pid_t) syscall (SYS_gettid);
        juce::Thread::setCurrentThreadName ("Art-Net counter");
        uint8_t buffer[2048];
        while (running)
        {
            if (socket.waitUntilReady (true, 100) != 1)
                continue;
            juce::String sender;
            int senderPort = 0;
            const int n = socket.read (buffer, (int) sizeof (buffer), false, sender, senderPort);
            if (n != ArtTimeCodePacket::size || std::memcmp (buffer, "Art-Net", 8) != 0 || buffer[8] != 0x00
                || buffer[9] != 0x97)
                continue;

            const long long index = (((long long) buffer[17] * 60 + buffer[16]) * 60 + buffer[15]) * fps + buffer[14];
            count (index);
        }
    }

    void count (long long index)
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++figures.received;
        if (figures.firstIndex < 0)
            figures.firstIndex = index;
        else if (index == figures.lastIndex)
            ++figures.repeated;
        else if (index < figures.lastIndex)
            ++figures.backwards;
        else if (index > figures.lastIndex + 1)
        {
            const long gap = (long) (index - figures.lastIndex - 1);
            figures.lost += gap;
            if (secondsSince (lastSave) < 1.0)
                figures.lostAtSaves += gap;
        }
        figures.lastIndex = std::max (figures.lastIndex, index);
    }

    juce::DatagramSocket socket { false };
    std::atomic<bool> running { true };
    std::atomic<pid_t> tid { 0 };
    mutable std::mutex lock;
    Figures figures;
    Clock::time_point lastSave {};
    std::thread thread;
};

/** One deck played by deck-sim; decks other than the timecode deck change track whenever a run ends. */
class SimulatedDeck
{
public:
    SimulatedDeck (juce::File deckSimFile, int deckNumber, double runSeconds, bool standingToUse)
        : deckSim (std::move (deckSimFile)), deck (deckNumber), seconds (runSeconds), standing (standingToUse)
    {
    }

    /** Starts the next track when none is playing. Message thread. */
    void keepPlaying()
    {
        if (process != nullptr && process->isRunning())
            return;
        if (process != nullptr)
            process->readAllProcessOutput(); // the output is not needed
        ++tracks;
        process = std::make_unique<juce::ChildProcess>();
        juce::StringArray args { deckSim.getFullPathName(), "--deck", juce::String (deck), "--rate",
                                 juce::String (decksPerSecond), "--seconds", juce::String (seconds), "--length",
                                 juce::String (seconds + 60), "--title",
                                 "Soak deck " + juce::String (deck) + " track " + juce::String (tracks), "--waveform",
                                 "--waveform-every", "0", // one transfer per track, as a deck sender sends
                                 "--event", "Play=1", "--event", "Cue=" + juce::String (tracks % 256) };
        if (standing)
            args.addArray ({ "--pitch", "-100" }); // the position stays where it starts
        process->start (args, 0);
    }

    int getTracks() const { return tracks; }

    void stop()
    {
        if (process != nullptr)
            process->kill();
    }

private:
    juce::File deckSim;
    int deck;
    double seconds;
    bool standing;
    int tracks = 0;
    std::unique_ptr<juce::ChildProcess> process;
};

/** The waveform views that draw in this run, by name. */
struct View
{
    std::string name;
    WaveformComponent* waveform;
};

std::vector<View> viewsOf (MainComponent& program)
{
    std::vector<View> views;
    for (int deck = 1; deck <= 4; ++deck)
        if (auto* view = program.getDeckView (deck); view != nullptr && view->isShowing())
            views.push_back ({ "deck " + std::to_string (deck), &view->getWaveform() });
    if (auto* monitor = program.getMonitorWindow())
        for (int deck = 1; deck <= (monitor->getContent().hasFourDecks() ? 4 : 2); ++deck)
            views.push_back ({ "monitor " + std::to_string (deck), &monitor->getContent().getWaveform (deck) });
    return views;
}

/** CPU seconds of the threads that draw the views: the OpenGL render thread and the software
    renderer's own. */
double viewCpu (const std::map<std::string, double>& threads)
{
    double sum = 0;
    for (const auto& [name, seconds] : threads)
        if (name == "OpenGL Renderer" || name.rfind ("llvmpipe", 0) == 0)
            sum += seconds;
    return sum;
}

/** The soak's own work on the message thread, five times a second: keeps the decks playing, takes the
    figures at the end of the warm-up, reports each minute, saves the settings once a minute, and ends
    the dispatch loop when the run is over. */
class SoakSchedule : private juce::Timer
{
public:
    struct WarmUp
    {
        Clock::time_point time {};
        long resident = 0;
        HeapFigures heap;
        double cpu = 0, listenerCpu = 0;
        std::map<std::string, double> threads;
        std::vector<int> frames; // per view of viewsOf
    };

    SoakSchedule (MainComponent& programToUse, ArtNetCounter& artNetToUse,
                  std::vector<std::unique_ptr<SimulatedDeck>>& decksToUse, double totalSecondsToUse,
                  double warmUpSecondsToUse)
        : program (programToUse), artNet (artNetToUse), decks (decksToUse), totalSeconds (totalSecondsToUse),
          warmUpSeconds (warmUpSecondsToUse), nextReport (warmUpSecondsToUse + 60.0)
    {
        timerCallback();
        startTimer (200);
    }

    ~SoakSchedule() override { stopTimer(); }

    const WarmUp& getWarmUp() const { return warmUp; }
    int getSaves() const { return saves; }

private:
    void timerCallback() override
    {
        const double now = secondsSince (start);
        if (now >= totalSeconds)
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }

        for (auto& deck : decks)
            deck->keepPlaying();

        if (! warm && now >= warmUpSeconds)
        {
            warm = true;
            warmUp.time = Clock::now();
            warmUp.resident = residentKiB();
            warmUp.heap = heapKiB();
            warmUp.cpu = cpuSeconds ("/proc/self/stat");
            warmUp.listenerCpu = artNet.getCpuSeconds();
            warmUp.threads = cpuByThread();
            for (const auto& view : viewsOf (program))
                warmUp.frames.push_back (view.waveform->getFrameCount());
            artNet.restart();
        }

        if (warm && now >= nextReport)
        {
            nextReport += 60.0;
            const auto heap = heapKiB();
            const long resident = residentKiB();
            std::printf ("  %4.0f s: resident %ld KiB (%+ld), heap in use %ld KiB (%+ld), kept free %ld KiB, "
                         "%ld Art-Net frames\n",
                         now, resident, resident - warmUp.resident, heap.inUse, heap.inUse - warmUp.heap.inUse,
                         heap.keptFree, artNet.get().received);
            std::fflush (stdout);
        }

        if (now >= nextSave)
        {
            nextSave += 60.0;
            ++saves;
            const Settings copy = program.getSettings();
            artNet.settingsSaved();
            program.saveSettings (copy);
        }
    }

    MainComponent& program;
    ArtNetCounter& artNet;
    std::vector<std::unique_ptr<SimulatedDeck>>& decks;
    const double totalSeconds, warmUpSeconds;
    const Clock::time_point start = Clock::now();
    bool warm = false;
    WarmUp warmUp;
    double nextSave = 60.0, nextReport;
    int saves = 0;
};

/** Runs this program once per mode, one after another, and prints the modes side by side. */
int compareModes (const char* self, double minutes, double warmUpSeconds)
{
    struct Mode
    {
        const char* name;
        const char* flags;
        std::string result;
    };
    Mode modes[] = { { "off screen", "--no-window", {} },
                     { "main window", "", {} },
                     { "main window + monitor", "--monitor", {} },
                     { "main window + monitor, decks standing", "--monitor --standing", {} } };

    for (auto& mode : modes)
    {
        const auto command = std::string ("'") + self + "' " + std::to_string (minutes) + " "
                             + std::to_string (warmUpSeconds) + " " + mode.flags + " 2>&1";
        std::printf ("== %s\n", mode.name);
        std::fflush (stdout);
        FILE* child = popen (command.c_str(), "r");
        if (child == nullptr)
            return 2;
        char line[4096];
        while (std::fgets (line, sizeof (line), child) != nullptr)
        {
            std::fputs (line, stdout);
            std::fflush (stdout);
            if (std::strncmp (line, "RESULT ", 7) == 0)
                mode.result = std::string (line + 7);
        }
        pclose (child);
    }

    auto figure = [] (const std::string& result, const char* key)
    {
        const auto at = result.find (std::string (key) + "=");
        return at == std::string::npos ? -1.0 : std::atof (result.c_str() + at + std::strlen (key) + 1);
    };
    const double offScreen = figure (modes[0].result, "cpu");
    std::printf ("\nSide by side (%.1f min each, warm-up %.0f s; CPU in %% of one core):\n", minutes, warmUpSeconds);
    for (const auto& mode : modes)
    {
        const double cpu = figure (mode.result, "cpu");
        std::printf ("  %-40s CPU %6.2f %%  (%.1f x off screen)  views %5.2f %%  Art-Net lost %.0f\n", mode.name, cpu,
                     offScreen > 0 ? cpu / offScreen : 0.0, figure (mode.result, "views"), figure (mode.result, "lost"));
        const auto frames = mode.result.find ("frames");
        if (frames != std::string::npos && frames + 6 < mode.result.size())
            std::printf ("  %-40s frames a second:%s", "", mode.result.c_str() + frames + 6);
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const double minutes = argc > 1 ? std::max (0.1, std::atof (argv[1])) : 10.0;
    const double warmUpSeconds = argc > 2 ? std::max (1.0, std::atof (argv[2])) : 150.0;
    const double totalSeconds = minutes * 60.0;
    bool withWindow = true, withMonitor = false, standing = false;
    for (int i = 3; i < argc; ++i)
    {
        const std::string flag = argv[i];
        if (flag == "--no-window")
            withWindow = false;
        else if (flag == "--monitor")
            withMonitor = true;
        else if (flag == "--standing")
            standing = true;
        else if (flag == "--compare")
            return compareModes (argv[0], minutes, warmUpSeconds);
        else
        {
            std::fprintf (stderr, "Unknown option %s\n", flag.c_str());
            return 2;
        }
    }

    if (! benchsupport::hasOnlyLoopbackAddresses())
    {
        std::fprintf (stderr, "The soak sends on the network: run it under scripts/netns-exec.\n");
        return 2;
    }

    const auto deckSimFile =
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("deck-sim");
    if (! deckSimFile.existsAsFile())
    {
        std::fprintf (stderr, "No deck-sim beside this program: %s\n", deckSimFile.getFullPathName().toRawUTF8());
        return 2;
    }

    benchsupport::ScopedTemporaryHome home ("halvane-soak");
    if (! home.isReady())
        return 2;

    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        benchsupport::writeFirstRunFiles ({ 0, 1, 2, 3, 4 }); // every deck and the control from 127.0.0.1

        ArtNetCounter artNet;
        if (! artNet.isBound())
        {
            std::fprintf (stderr, "Cannot bind 127.0.0.1:%d\n", ArtTimeCodePacket::port);
            return 2;
        }

        benchsupport::ignoreXErrors();
        std::unique_ptr<VelkorLTCApplication::MainWindow> window;
        std::unique_ptr<MainComponent> offScreen;
        MainComponent* program = nullptr;
        if (withWindow)
        {
            window = std::make_unique<VelkorLTCApplication::MainWindow> ("HalvaneViewer");
            program = dynamic_cast<MainComponent*> (window->getContentComponent());
        }
        else
        {
            offScreen = std::make_unique<MainComponent> ([] {});
            program = offScreen.get();
        }
        program->setTimecodeDeck (1);
        program->toggleLive();
        if (withMonitor)
        {
            program->getMonitorButton().triggerClick(); // as the operator opens it
            juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
            if (program->getMonitorWindow() == nullptr)
            {
                std::fprintf (stderr, "The monitor window did not open\n");
                return 2;
            }
        }

        // Deck 1 plays one track for the whole run; the others change track every 70 to 130 s.
        std::vector<std::unique_ptr<SimulatedDeck>> decks;
        decks.push_back (std::make_unique<SimulatedDeck> (deckSimFile, 1, totalSeconds + 30, standing));
        for (int deck = 2; deck <= 4; ++deck)
            decks.push_back (std::make_unique<SimulatedDeck> (deckSimFile, deck, 50.0 + deck * 20.0, standing));

        std::printf ("Soak: %.1f min, warm-up %.0f s, four decks at %d deck states/s%s, settings saved every "
                     "minute, %s%s\n",
                     minutes, warmUpSeconds, decksPerSecond, standing ? " standing" : "",
                     withWindow ? "in the main window" : "off screen", withMonitor ? ", monitor window open" : "");
        std::fflush (stdout);

        SoakSchedule schedule (*program, artNet, decks, totalSeconds, warmUpSeconds);
        // The blocking loop the program itself runs: runDispatchLoopUntil polls every millisecond and
        // would count its own polling as the program's CPU.
        juce::MessageManager::getInstance()->runDispatchLoop();
        auto warmUp = schedule.getWarmUp();

        const long residentAtEnd = residentKiB();
        const double measured = secondsSince (warmUp.time);
        const double programCpu = (cpuSeconds ("/proc/self/stat") - warmUp.cpu)
                                  - (artNet.getCpuSeconds() - warmUp.listenerCpu);
        const auto f = artNet.get();
        const long expected = f.firstIndex >= 0 ? (long) (f.lastIndex - f.firstIndex + 1) : 0;

        int trackChanges = 0;
        for (auto& d : decks)
        {
            trackChanges += d->getTracks() - 1;
            d->stop();
        }

        std::printf ("Measured %.0f s after the warm-up; %d settings saves, %d track changes\n", measured, schedule.getSaves(),
                     trackChanges);
        std::printf ("  resident memory: %ld KiB after warm-up, %ld KiB at the end, growth %+ld KiB "
                     "(goal under 1024)\n",
                     warmUp.resident, residentAtEnd, residentAtEnd - warmUp.resident);
        const auto heapAtEnd = heapKiB();
        std::printf ("  heap in use: %ld KiB after warm-up, %ld KiB at the end, growth %+ld KiB; kept free %ld KiB "
                     "(%ld KiB after warm-up)\n",
                     warmUp.heap.inUse, heapAtEnd.inUse, heapAtEnd.inUse - warmUp.heap.inUse, heapAtEnd.keptFree,
                     warmUp.heap.keptFree);
        // What of the growth is freed memory the allocator keeps: handed back, the rest is what is in use.
        malloc_trim (0);
        const long residentTrimmed = residentKiB();
        std::printf ("  resident after the allocator hands its free memory back: %ld KiB, growth %+ld KiB\n",
                     residentTrimmed, residentTrimmed - warmUp.resident);
        std::printf ("  Art-Net frames: %ld received, %ld expected from the first to the last; %ld lost (%ld of them "
                     "within a second after a settings save), %ld repeated, %ld backwards\n",
                     f.received, expected, f.lost, f.lostAtSaves, f.repeated, f.backwards);
        std::printf ("  CPU: %.1f s in %.0f s, %.2f %% of one core (goal under 5 %%)\n", programCpu, measured,
                     measured > 0 ? 100.0 * programCpu / measured : 0.0);

        // The deck receiver is replaced at every settings save: what ended threads used is the rest.
        std::printf ("  CPU by thread (seconds):");
        double living = 0;
        for (const auto& [name, seconds] : cpuByThread())
        {
            const double used = seconds - warmUp.threads[name];
            if (name == "Art-Net counter")
                continue;
            living += used;
            if (used >= 0.05)
                std::printf (" %s %.1f;", name.c_str(), used);
        }
        std::printf (" threads that ended (earlier deck receivers, cue scripts) %.1f\n",
                     std::max (0.0, programCpu - living));

        const auto threadsAtEnd = cpuByThread();
        const double views = viewCpu (threadsAtEnd) - viewCpu (warmUp.threads);
        std::printf ("  views (OpenGL render and software renderer threads): %.1f s, %.2f %% of one core\n", views,
                     measured > 0 ? 100.0 * views / measured : 0.0);
        std::printf ("  frames drawn a second per view:");
        std::string frameFigures;
        const auto shownViews = viewsOf (*program);
        for (size_t i = 0; i < shownViews.size() && i < warmUp.frames.size(); ++i)
        {
            const double perSecond = measured > 0 ? (shownViews[i].waveform->getFrameCount() - warmUp.frames[i]) / measured : 0.0;
            std::printf (" %s %.1f;", shownViews[i].name.c_str(), perSecond);
            frameFigures += " " + shownViews[i].name + "=" + juce::String (perSecond, 1).toStdString();
        }
        std::printf ("%s\n", shownViews.empty() ? " none (off screen)" : "");
        // One line for --compare to read.
        std::printf ("RESULT cpu=%.3f views=%.3f lost=%ld received=%ld frames%s\n",
                     measured > 0 ? 100.0 * programCpu / measured : 0.0, measured > 0 ? 100.0 * views / measured : 0.0,
                     f.lost, f.received, frameFigures.c_str());

        if (f.received == 0 && ! standing)
            status = 1;

        decks.clear();
        window.reset();
        offScreen.reset();
    }

    return status;
}
