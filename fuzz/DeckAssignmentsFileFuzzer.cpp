// Any bytes as deck_assignments.json: loading never faults, and what loads is saved and loads back
// the same.
#include "deckinput/DeckAssignments.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto input = fuzzsupport::writeScratchFile ("deck_assignments.json", data, size);
    const auto loaded = DeckAssignments::load (input);

    const auto saved = fuzzsupport::getHome().getChildFile ("scratch").getChildFile ("saved.json");
    FUZZ_EXPECT (loaded.save (saved));
    const auto reloaded = DeckAssignments::load (saved);
    for (int key = 0; key < DeckAssignments::numKeys; ++key)
        FUZZ_EXPECT (reloaded.lookUp (key) == loaded.lookUp (key));
    return 0;
}
