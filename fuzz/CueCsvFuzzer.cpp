// Any bytes as last_cues.csv: loading never faults, and what was loaded survives the save at shut-down
// and the load at the next start unchanged, but for positions rounded to six digits.
#include "cues/CueCsv.h"
#include "cues/CueStore.h"
#include "support/FuzzSupport.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace
{
bool lessCue (const Cue& a, const Cue& b)
{
    return std::make_tuple (a.position, a.label, a.track, a.exec)
           < std::make_tuple (b.position, b.label, b.track, b.exec);
}

bool sameCue (const Cue& a, const Cue& b)
{
    return a.position == b.position && a.label == b.label && a.track == b.track && a.exec == b.exec;
}

// Cues at one position keep no defined order, so lists are compared sorted.
std::vector<Cue> sorted (std::vector<Cue> cues)
{
    std::sort (cues.begin(), cues.end(), lessCue);
    return cues;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto defaultFile = CueStore::getDefaultFile();
    defaultFile.deleteFile();
    const auto input = fuzzsupport::writeScratchFile ("cues.csv", data, size);

    std::vector<Cue> expected;
    {
        CueStore store;
        store.loadFromFile (input);
        store.loadFromFile (input); // a second load of the same file adds nothing
        for (auto cue : store.getAllCues())
        {
            const auto written = CueCsv::parseTime (CueCsv::formatNumber ((double) cue.position));
            FUZZ_EXPECT (written.has_value());
            cue.position = *written;
            expected.push_back (cue);
        }

        const auto list = store.getAllCues();
        FUZZ_EXPECT (std::is_sorted (list.begin(), list.end(),
                                     [] (const Cue& a, const Cue& b) { return a.position < b.position; }));
    } // saves last_cues.csv

    FUZZ_EXPECT (defaultFile.existsAsFile());
    CueStore reloaded;
    const auto actual = sorted (reloaded.getAllCues());
    expected = sorted (expected);
    FUZZ_EXPECT (std::equal (actual.begin(), actual.end(), expected.begin(), expected.end(), sameCue));
    return 0;
}
