#include "deckinput/WaveformCache.h"

#include "common/AtomicFile.h"
#include "common/LinkRefusal.h"
#include "deckinput/DeckDatagramHandler.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

namespace
{
/** A file handed over and not yet written; counted as waiting for as long as it is held, also when
    a newer file of the same name takes its place before it is written. */
struct WaitingFile
{
    WaitingFile (juce::File f, juce::String p, juce::MemoryBlock b, std::shared_ptr<std::atomic<int64_t>> w)
        : file (std::move (f)), printedPath (std::move (p)), bytes (std::move (b)), waiting (std::move (w))
    {
        *waiting += (int64_t) bytes.getSize();
    }
    ~WaitingFile() { *waiting -= (int64_t) bytes.getSize(); }

    const juce::File file;
    const juce::String printedPath;
    const juce::MemoryBlock bytes;
    const std::shared_ptr<std::atomic<int64_t>> waiting;
};
} // namespace

WaveformCache::WaveformCache (const juce::File& folderToUse, Hooks hooksToUse)
    : WaveformCache (folderToUse, std::move (hooksToUse), Limits {})
{
}

WaveformCache::WaveformCache (const juce::File& folderToUse, Hooks hooksToUse, Limits limitsToUse)
    : folder (folderToUse), hooks (std::move (hooksToUse)), limits (limitsToUse)
{
}

WaveformCache::~WaveformCache()
{
    writer.waitUntilDone();
}

void WaveformCache::store (const std::string& key, juce::MemoryBlock bytes)
{
    // Not getChildFile: it would take a key starting with "~" for a home folder.
    const auto prefix = folder.getFullPathName() + juce::File::getSeparatorString();
    const juce::String name = juce::String::fromUTF8 (key.data(), (int) key.size());
    const auto printedPath = prefix + DeckDatagramHandler::escapeControlCharacters (key);

    if (waitingBytes->load() + (int64_t) bytes.getSize() > limits.maxWaitingBytes)
    {
        if (! droppingFiles)
            std::printf ("Error: cache file %s dropped: the cache folder is written too slowly\n", printedPath.toRawUTF8());
        std::fflush (stdout);
        droppingFiles = true;
        return;
    }
    droppingFiles = false;

    std::printf ("Writing cache file %s\n\n\n", printedPath.toRawUTF8());
    std::fflush (stdout);

    auto waiting = std::make_shared<WaitingFile> (juce::File (prefix + name), printedPath, std::move (bytes), waitingBytes);
    writer.post (name, [this, waiting] {
        write (waiting->file, waiting->printedPath, waiting->bytes);
        keepWithinLimits();
        return true;
    });
}

void WaveformCache::write (const juce::File& file, const juce::String& printedPath, const juce::MemoryBlock& bytes)
{
    // A link in the cache folder's place would take the files wherever it points.
    if (LinkRefusal::refuse (folder))
        return;
    folder.createDirectory();
    const bool written = writeFileAtomically (file, bytes.getData(), bytes.getSize());
    if (! written && ! writesFailing)
    {
        std::printf ("Error: cannot write cache file %s\n", printedPath.toRawUTF8());
        std::fflush (stdout);
    }
    writesFailing = ! written;

    // A failed write leaves the old file; the views are told all the same, as after a good one.
    if (hooks.written)
        hooks.written();
}

void WaveformCache::keepWithinLimits()
{
    // Only the folder's own files are ever removed, never those of a folder a link points to.
    if (folder.isSymbolicLink())
        return;

    const int64_t nowMs = juce::Time::currentTimeMillis();
    std::set<juce::String> shown;
    if (hooks.shownFiles)
        for (const auto& name : hooks.shownFiles())
            shown.insert (name);
    for (const auto& name : shown)
        lastShownMs[name] = nowMs;

    struct Entry
    {
        std::filesystem::path path;
        int64_t size = 0;
        int64_t lastUsedMs = 0;
    };
    std::vector<Entry> removable;
    std::set<juce::String> present;
    int64_t totalBytes = 0;
    std::size_t totalFiles = 0;

    std::error_code error;
    for (std::filesystem::directory_iterator it (std::filesystem::u8path (folder.getFullPathName().toStdString()), error), end; ! error && it != end;
         it.increment (error))
    {
        std::error_code statError;
        if (it->symlink_status (statError).type() != std::filesystem::file_type::regular || statError)
            continue;

        const auto size = (int64_t) it->file_size (statError);
        if (statError)
            continue;

        const auto fileName = it->path().filename().u8string();
        const auto name = juce::String::fromUTF8 (fileName.data(), (int) fileName.size());
        present.insert (name);
        totalBytes += size;
        ++totalFiles;
        if (shown.count (name) > 0)
            continue;

        int64_t lastUsedMs = juce::File (juce::String::fromUTF8 (it->path().u8string().c_str())).getLastModificationTime().toMilliseconds();
        if (const auto seen = lastShownMs.find (name); seen != lastShownMs.end())
            lastUsedMs = std::max (lastUsedMs, seen->second);
        removable.push_back ({ it->path(), size, lastUsedMs });
    }

    // Forget the files that are gone, so the record stays as small as the folder.
    for (auto it = lastShownMs.begin(); it != lastShownMs.end();)
        it = present.count (it->first) > 0 ? std::next (it) : lastShownMs.erase (it);

    std::sort (removable.begin(), removable.end(), [] (const Entry& a, const Entry& b) {
        return a.lastUsedMs != b.lastUsedMs ? a.lastUsedMs < b.lastUsedMs : a.path < b.path;
    });

    for (const auto& entry : removable)
    {
        if (totalFiles <= limits.maxFiles && totalBytes <= limits.maxBytes)
            break;
        std::error_code removeError;
        if (std::filesystem::remove (entry.path, removeError))
        {
            totalBytes -= entry.size;
            --totalFiles;
        }
    }
}
