// Any bytes as last_offsets.csv: loading never faults, and what was loaded survives the save at
// shut-down and the load at the next start unchanged, but for offsets rounded to six digits.
#include "cues/CueCsv.h"
#include "cues/OffsetStore.h"
#include "support/FuzzSupport.h"

#include <algorithm>
#include <vector>

namespace
{
// Returns a copy sorted by track title, so two lists compare entry by entry even when the store
// orders equal offsets in different ways.
std::vector<OffsetEntry> byTitle (std::vector<OffsetEntry> entries)
{
    std::sort (entries.begin(), entries.end(),
               [] (const OffsetEntry& a, const OffsetEntry& b) { return a.track < b.track; });
    return entries;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Deleted first, so the later existence check and the reload see only the file this input's
    // store saves, not one left from an earlier input.
    const auto defaultFile = OffsetStore::getDefaultFile();
    defaultFile.deleteFile();
    const auto input = fuzzsupport::writeScratchFile ("offsets.csv", data, size);

    std::vector<OffsetEntry> expected;
    {
        OffsetStore store;
        store.loadFromFile (input);
        const auto entries = store.getSortedEntries();
        FUZZ_EXPECT (std::is_sorted (entries.begin(), entries.end(),
                                     [] (const OffsetEntry& a, const OffsetEntry& b) { return a.offset < b.offset; }));
        // Each entry is a copy, so the rounding below leaves the store alone; its offset goes
        // through the same text formatting and parsing that a save and load apply, so expected
        // holds what a reload should yield.
        for (auto entry : entries)
        {
            FUZZ_EXPECT (store.getOffset (entry.track) == entry.offset);
            const auto written = CueCsv::parseTime (CueCsv::formatNumber ((double) entry.offset));
            FUZZ_EXPECT (written.has_value());
            entry.offset = *written;
            expected.push_back (entry);
        }
    } // saves last_offsets.csv

    // The inner store's destructor has run by now, and with it the save.
    FUZZ_EXPECT (defaultFile.existsAsFile());
    OffsetStore reloaded;
    const auto actual = byTitle (reloaded.getSortedEntries());
    expected = byTitle (expected);
    // The four-iterator form also fails when the lengths differ, so a dropped or extra entry is
    // caught as well as a changed one.
    FUZZ_EXPECT (std::equal (actual.begin(), actual.end(), expected.begin(), expected.end(),
                             [] (const OffsetEntry& a, const OffsetEntry& b)
                             { return a.track == b.track && a.offset == b.offset; }));
    return 0;
}
