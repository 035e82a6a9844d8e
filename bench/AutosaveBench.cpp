// What one autosave costs the message thread, for a large show (2,000 cues, a third with scripts, and
// 10,000 setlist entries): before, the two files were written on it; now it only takes the copies
// under the stores' locks and hands them to the writer's thread. The write itself is timed too.
//
// Then a show with one cue script of 1 MiB of double quotes: saving it, and the save at quit. Before,
// every quote was doubled with juce::String::replace, which copies the whole text for each quote;
// that quoting is timed here at smaller sizes (it grows with the square of the quotes) beside the
// one-pass quoting the files use now.
#include "BenchSupport.h"
#include "common/BackgroundWriter.h"
#include "cues/CueCsv.h"
#include "cues/CueStore.h"
#include "cues/OffsetStore.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

void print (const char* what, std::vector<double> times)
{
    std::sort (times.begin(), times.end());
    std::printf ("%-58s p50 %8.3f ms   p99 %8.3f ms   max %8.3f ms\n", what, benchsupport::percentile (times, 0.5),
                 benchsupport::percentile (times, 0.99), times.back());
}
} // namespace

// The quoting the cue file used before: one copy of the whole text per quote.
juce::String quoteBefore (const juce::String& field)
{
    auto quoted = field.replace ("\"", "\"\"");
    if (quoted.containsAnyOf (",\"\n\r"))
        return "\"" + quoted + "\"";
    return quoted;
}

template <typename Fn>
double timeOnce (Fn&& fn)
{
    const auto start = Clock::now();
    fn();
    return millisecondsSince (start);
}

void quoteHeavyScript()
{
    std::printf ("\nOne cue script of double quotes:\n");
    double before64 = 0;
    for (int kib : { 16, 32, 64 })
    {
        const auto script = juce::String::repeatedString ("\"", kib * 1024);
        const double before = timeOnce ([&] { quoteBefore (script); });
        std::printf ("  %4d KiB: quoting before %9.1f ms, now %7.3f ms\n", kib, before,
                     timeOnce ([&] { quoteCsvField (script); }));
        before64 = before;
    }

    const auto megabyte = juce::String::repeatedString ("\"", 1 << 20);
    std::vector<double> quoting;
    for (int round = 0; round < 20; ++round)
        quoting.push_back (timeOnce ([&] { quoteCsvField (megabyte); }));
    print ("1 MiB of quotes: quoteCsvField into a String (not the save path)", quoting);

    // The save's own work, on a file in memory (/dev/shm), where the sync to the disk costs nothing.
    const auto inMemory = juce::File ("/dev/shm").getNonexistentChildFile ("halvane-autosave-bench", ".csv");
    const std::vector<Cue> cueList { Cue { megabyte, 1.0f, "Track", "Quotes" } };
    std::vector<double> inMemorySaves;
    for (int round = 0; round < 20; ++round)
        inMemorySaves.push_back (timeOnce ([&] { CueStore::writeCues (inMemory, cueList); }));
    inMemory.deleteFile();
    print ("1 MiB of quotes: the cue file saved to memory (now)", inMemorySaves);

    // The whole save: the text, then the file written whole and synced to the disk.
    std::vector<double> saves;
    CueStore cues;
    cues.addCue ("Quotes", 1.0f, "Track", megabyte);
    OffsetStore offsets;
    for (int round = 0; round < 20; ++round)
        saves.push_back (timeOnce ([&] { cues.saveToDefaultFile(); }));
    print ("1 MiB of quotes: the whole cue file saved (now)", saves);
    std::printf ("  before, its quoting alone by the square of the 64 KiB figure: about %.0f s\n", before64 * 256.0 / 1000.0);

    // The save at quit: the last copies through the writer, waited for a second at most.
    std::vector<double> quits;
    for (int round = 0; round < 20; ++round)
    {
        BackgroundWriter writer;
        quits.push_back (timeOnce ([&]
        {
            writer.post ("last_cues.csv", cues.prepareDefaultFileSave());
            writer.post ("last_offsets.csv", offsets.prepareDefaultFileSave());
            writer.stopWithin (std::chrono::seconds (1));
        }));
    }
    print ("1 MiB of quotes: the save at quit (now)", quits);
}

int main()
{
    benchsupport::ScopedTemporaryHome home ("halvane-autosave-bench");
    CueStore cues;
    OffsetStore offsets;
    for (int i = 0; i < 2000; ++i)
        cues.addCue ("Cue " + juce::String (i), (float) i, "Track " + juce::String (i % 40),
                     i % 3 == 0 ? "sendMidiNote(1, 60, 127)\nsendOSC(\"/cue\", " + juce::String (i) + ")" : juce::String());
    for (int i = 0; i < 10000; ++i)
        offsets.setOffset ("Track " + juce::String (i), (float) (i % 3600));

    std::vector<double> onThread, posting, writing;
    BackgroundWriter writer;
    for (int round = 0; round < 200; ++round)
    {
        auto start = Clock::now();
        cues.saveToDefaultFile();
        offsets.saveToDefaultFile();
        onThread.push_back (millisecondsSince (start));

        start = Clock::now();
        writer.post ("last_cues.csv", cues.prepareDefaultFileSave());
        writer.post ("last_offsets.csv", offsets.prepareDefaultFileSave());
        posting.push_back (millisecondsSince (start));
        writer.waitUntilDone();
        writing.push_back (millisecondsSince (start));
    }

    print ("before: both files written on the message thread", onThread);
    print ("after: the message thread takes the copies and posts", posting);
    print ("after: until the writer's thread has written both", writing);

    quoteHeavyScript();
    return 0;
}
