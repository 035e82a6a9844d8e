#pragma once

#include "common/BackgroundWriter.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

/** The cache folder of finished waveform files. A file is handed over on the receiver thread and
    written on a thread of its own, so the receiver never waits on the disk; after each write the
    folder is brought back within its limits by removing the least recently used files, never one
    that a deck shows. */
class WaveformCache
{
public:
    struct Limits
    {
        int64_t maxBytes = int64_t { 256 } << 20;
        std::size_t maxFiles = 1000;
        // Files handed over and not yet written: beyond this a file is dropped, so a disk slower
        // than the network cannot fill memory.
        int64_t maxWaitingBytes = int64_t { 64 } << 20;
    };

    struct Hooks
    {
        /** The names of the files the decks show now; they stay. Writer thread. */
        std::function<std::vector<juce::String>()> shownFiles;
        /** After each write, whether it succeeded or not, so the views look the file up. Writer thread. */
        std::function<void()> written;
    };

    WaveformCache (const juce::File& folder, Hooks hooks);
    WaveformCache (const juce::File& folder, Hooks hooks, Limits limits);

    /** Finishes the writes handed over. */
    ~WaveformCache();

    /** Hands a finished file over under its key (a plain file name) and prints "Writing cache
        file ..." with its path. Receiver thread; takes the writer's lock briefly, keeps the bytes
        without copying them. */
    void store (const std::string& key, juce::MemoryBlock bytes);

    /** Returns once every file handed over before the call is written. Any thread but the writer's. */
    void waitUntilWritten() { writer.waitUntilDone(); }

    const juce::File& getFolder() const { return folder; }

private:
    void write (const juce::File& file, const juce::String& printedName, const juce::MemoryBlock& bytes); // writer thread
    void keepWithinLimits();                                                                                // writer thread

    const juce::File folder;
    const Hooks hooks;
    const Limits limits;

    std::shared_ptr<std::atomic<int64_t>> waitingBytes = std::make_shared<std::atomic<int64_t>> (0);
    bool droppingFiles = false; // receiver thread: a dropped file is reported once until one goes through

    // Writer thread only.
    bool writesFailing = false;           // a failed write is reported once until one succeeds
    std::map<juce::String, int64_t> lastShownMs; // when each file was last seen on a deck

    BackgroundWriter writer; // last: its thread ends before the members above go
};
