// What one autosave costs the message thread, for a large show (2,000 cues, a third with scripts, and
// 10,000 setlist entries): before, the two files were written on it; now it only takes the copies
// under the stores' locks and hands them to the writer's thread. The write itself is timed too.
#include "BenchSupport.h"
#include "common/BackgroundWriter.h"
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
    return 0;
}
