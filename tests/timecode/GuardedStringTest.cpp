/*
 * A writer thread alternates set() between two heap-sized texts 200000 times while the main thread
 * keeps calling get() until it finishes. Every read must be empty or exactly one of the two texts,
 * and the last write, b (i = 199999 is odd), must remain.
 */
#include "timecode/GuardedString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Run under ThreadSanitizer as well (HALVANE_TSAN).
TEST (GuardedString, ReadersAlwaysGetAWholeText)
{
    GuardedString name;
    const juce::String a ("first cue with a long enough label to be allocated");
    const juce::String b ("second cue, another label that lives on the heap");
    std::atomic<bool> done { false };
    std::thread writer ([&] {
        for (int i = 0; i < 200000; ++i)
            name.set (i % 2 == 0 ? a : b);
        done = true;
    });

    int torn = 0;
    while (! done)
    {
        const auto text = name.get();
        if (text.isNotEmpty() && text != a && text != b)
            ++torn;
    }
    writer.join();
    EXPECT_EQ (torn, 0);
    EXPECT_EQ (name.get(), b);
}
