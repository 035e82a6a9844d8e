/*
 * Tests WaveformCache against a real temporary folder. Files are aged through their modification
 * times, a new file is stored, and the test waits for the writer thread before checking which
 * files remain and what went to standard output. The cache gets two hooks, one returning the names
 * decks now show and one run after each write attempt, plus limits. From the cases, the first
 * limit bounds total bytes and the second bounds the file count. Gate pauses the writer inside the
 * write hook, so the test can store files while the disk is busy.
 */
#include "deckinput/WaveformCache.h"
#include "support/StdoutCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

namespace
{
juce::File cacheFolder()
{
    // Each test clears the temporary home first, so this folder starts empty.
    return testsupport::getTemporaryHome().getChildFile ("cache");
}

juce::MemoryBlock bytesOf (size_t size)
{
    juce::MemoryBlock block (size);
    // The content is irrelevant; only the size counts toward the limits.
    block.fillWith ('w');
    return block;
}

std::set<juce::String> filesIn (const juce::File& folder)
{
    std::set<juce::String> names;
    // Not recursive, and only file names are kept, so the sets compare by name alone.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
        names.insert (file.getFileName());
    return names;
}

/** Holds the writer's thread in its first written hook until opened. */
class Gate
{
public:
    // Counts itself as waiting and notifies before blocking, so waitUntilHeld wakes. The predicate
    // also covers a release that came before this wait.
    void waitOpen()
    {
        std::unique_lock<std::mutex> guard (lock);
        ++waiting;
        changed.notify_all();
        changed.wait (guard, [this] { return open; });
    }
    // Returns once some thread is blocked in waitOpen, so stores made after this find the writer
    // busy.
    void waitUntilHeld()
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait (guard, [this] { return waiting > 0; });
    }
    // open stays true, so any later waitOpen returns at once.
    void release()
    {
        const std::lock_guard<std::mutex> guard (lock);
        open = true;
        changed.notify_all();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
};
} // namespace

TEST (WaveformCache, KeepsTheFolderWithinItsLimitsLeastRecentlyUsedFirstNeverAFileADeckShows)
{
    struct Case
    {
        const char* name;
        WaveformCache::Limits limits;
        std::vector<juce::String> shown;
        std::set<juce::String> left; // after "new" is stored beside old (oldest), older, old
    };
    // For example, "two files' bytes too many" holds 4 × 100 = 400 bytes against 250, so the two
    // oldest go and 200 remain. When "oldest" is shown it is kept, and the next oldest files go
    // instead, even though it is listed twice.
    const std::vector<Case> cases {
        { "within both limits", { 1000, 4, 1 << 20 }, {}, { "oldest", "older", "old", "new" } },
        { "one file too many", { 1000, 3, 1 << 20 }, {}, { "older", "old", "new" } },
        { "one file too many, the oldest on a deck", { 1000, 3, 1 << 20 }, { "oldest" }, { "oldest", "old", "new" } },
        { "two files' bytes too many", { 250, 10, 1 << 20 }, {}, { "old", "new" } },
        { "two files' bytes too many, the oldest on two decks", { 250, 10, 1 << 20 }, { "oldest", "oldest" },
          { "oldest", "new" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        testsupport::clearTemporaryHome();
        const auto folder = cacheFolder();
        ASSERT_TRUE (folder.createDirectory());
        const auto now = juce::Time::getCurrentTime();
        // The post-decrement gives oldest 3 hours, older 2 and old 1, so "new", written now, is
        // the newest.
        int hoursAgo = 3;
        for (const char* name : { "oldest", "older", "old" })
        {
            const auto file = folder.getChildFile (name);
            ASSERT_TRUE (file.replaceWithData (bytesOf (100).getData(), 100));
            ASSERT_TRUE (file.setLastModificationTime (now - juce::RelativeTime::hours (hoursAgo--)));
        }

        int written = 0;
        {
            // The cache lives in this inner scope, so it is destroyed before written and the
            // folder are checked.
            WaveformCache cache (folder, { [&c] { return c.shown; }, [&written] { ++written; } }, c.limits);
            testsupport::StdoutCapture out;
            cache.store ("new", bytesOf (100));
            cache.waitUntilWritten();
            // The only output is the write line and its two empty lines, so eviction prints
            // nothing.
            EXPECT_EQ (out.getText(), "Writing cache file " + folder.getChildFile ("new").getFullPathName().toStdString() + "\n\n\n");
        }
        // The hook runs once for the one store.
        EXPECT_EQ (written, 1);
        EXPECT_EQ (filesIn (folder), c.left);
    }
}

TEST (WaveformCache, AFileOnceShownCountsAsUsedThenSoAnOlderOneGoesFirst)
{
    testsupport::clearTemporaryHome();
    const auto folder = cacheFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto now = juce::Time::getCurrentTime();
    // shownBefore is an hour older than untouched by modification time.
    for (const auto& [name, hoursAgo] : { std::pair<const char*, int> { "shownBefore", 5 }, { "untouched", 4 } })
    {
        const auto file = folder.getChildFile (name);
        ASSERT_TRUE (file.replaceWithData (bytesOf (10).getData(), 10));
        ASSERT_TRUE (file.setLastModificationTime (now - juce::RelativeTime::hours (hoursAgo)));
    }

    std::vector<juce::String> shown { "shownBefore" };
    // The first hook reads shown by reference, so clearing it later changes what the cache sees on
    // the next store. No write hook is given.
    WaveformCache cache (folder, { [&shown] { return shown; }, {} }, { 1000, 3, 1 << 20 });
    cache.store ("first", bytesOf (10));
    cache.waitUntilWritten();
    // Three files against a limit of three, so nothing is evicted yet. This store is where
    // shownBefore is seen on a deck.
    EXPECT_EQ (filesIn (folder), (std::set<juce::String> { "shownBefore", "untouched", "first" }));

    // The deck moved on: the file it showed is now older in use than the untouched one only by its write.
    shown.clear();
    cache.store ("second", bytesOf (10));
    cache.waitUntilWritten();
    // Four files against three: untouched goes even though shownBefore is older on disk, because
    // having been shown counts as later use.
    EXPECT_EQ (filesIn (folder), (std::set<juce::String> { "shownBefore", "first", "second" }));
}

TEST (WaveformCache, FilesAreHandedOverWithoutWaitingForTheDiskAndABacklogBeyondItsBoundIsDropped)
{
    testsupport::clearTemporaryHome();
    const auto folder = cacheFolder();
    Gate gate;
    bool first = true;
    // Only the first write-hook call waits at the gate; first is cleared on that call, so the
    // later writes pass through.
    WaveformCache cache (folder, { {}, [&] { if (std::exchange (first, false)) gate.waitOpen(); } }, { 1 << 20, 100, 3000 });
    const auto path = [&] (const char* name) { return folder.getChildFile (name).getFullPathName().toStdString(); };

    testsupport::StdoutCapture out;
    cache.store ("a", bytesOf (1000));
    // Guarantees "a" is inside the writer before b to e are stored, so they have to wait behind
    // it.
    gate.waitUntilHeld(); // the writer's thread is busy with "a"; the next files wait for it

    // Handed over while the disk is busy; a file beyond what may wait is dropped, said once.
    cache.store ("b", bytesOf (1000));
    cache.store ("c", bytesOf (1000));
    cache.store ("d", bytesOf (1000));
    cache.store ("e", bytesOf (1000));
    // With 1000-byte files, b and c are accepted, d is dropped with one error line, and e is
    // dropped without a line of its own.
    EXPECT_EQ (out.getText(), "Writing cache file " + path ("a") + "\n\n\nWriting cache file " + path ("b")
                                  + "\n\n\nWriting cache file " + path ("c") + "\n\n\nError: cache file " + path ("d")
                                  + " dropped: the cache folder is written too slowly\n");
    // Lets "a" finish, so the queued b and c are written before waitUntilWritten returns.
    gate.release();
    cache.waitUntilWritten();
    // d and e are absent, which confirms they were dropped and not just delayed.
    EXPECT_EQ (filesIn (folder), (std::set<juce::String> { "a", "b", "c" }));

}

TEST (WaveformCache, AFailedWriteIsSaidOnceUntilAWriteSucceedsAgain)
{
    testsupport::clearTemporaryHome();
    const auto folder = cacheFolder();
    const auto path = [&] (const char* name) { return folder.getChildFile (name).getFullPathName().toStdString(); };
    int written = 0;
    // Uses the default limits.
    WaveformCache cache (folder, { {}, [&written] { ++written; } });

    // A full disk: files beyond 4 KiB cannot be written (the captured lines stay far below it).
    testsupport::StdoutCapture out;
    // The size limit lasts until the lambda ends, including waitUntilWritten, so the whole write
    // runs under it.
    auto storeOnAFullDisk = [&] (const char* name) {
        const testsupport::ScopedFileSizeLimit limit (4096);
        cache.store (name, bytesOf (8192));
        cache.waitUntilWritten();
    };
    storeOnAFullDisk ("f");
    storeOnAFullDisk ("g");
    // h is 10 bytes with no limit, so it succeeds and resets the error state.
    cache.store ("h", bytesOf (10));
    cache.waitUntilWritten();
    storeOnAFullDisk ("i");

    // f and i print an error, g fails silently right after f, and h's success lets i's failure be
    // printed again.
    EXPECT_EQ (out.getText(), "Writing cache file " + path ("f") + "\n\n\nError: cannot write cache file " + path ("f")
                                  + "\nWriting cache file " + path ("g") + "\n\n\nWriting cache file " + path ("h")
                                  + "\n\n\nWriting cache file " + path ("i") + "\n\n\nError: cannot write cache file "
                                  + path ("i") + "\n");
    // Failed writes leave no file behind under their names.
    EXPECT_EQ (filesIn (folder), (std::set<juce::String> { "h" }));
    EXPECT_EQ (written, 4); // the views look again after a failed write too
}
