// Any sequence of deck datagrams, of all five types, from an assigned and an unassigned sender: the
// handler stores, reassembles and writes what it accepts and drives the outputs the program gives it
// (the per-deck offsets and cues from the real stores, the event log), with memory bounded and every
// cache file inside the cache folder.
//
// Input: records of one control byte (bit 0: the sender; bits 1 to 7: the clock advances that many
// times 100 ms first), a 16-bit little-endian length and that many bytes of datagram.
#include "app/TimecodeDeck.h"
#include "deckinput/DeckDatagramHandler.h"
#include "deckinput/DeckReceiverState.h"
#include "cues/CueStore.h"
#include "cues/OffsetStore.h"
#include "support/FuzzSupport.h"
#include "timecode/EventLog.h"

#include <filesystem>

namespace
{
const juce::String senders[] { "127.0.0.1", "127.0.0.2" }; // the second is assigned nothing

// The program's own records and the parts of it the receiver drives.
struct Program
{
    DeckReceiverState records;
    std::atomic<float> deckOffsets[4] { 0, 0, 0, 0 };
    std::vector<Cue> deckCues[4];
    GuardedString nextCueName;
    std::atomic<double> cueProgress { 0 };
    std::atomic<int32_t> cueCountdown { 0 };
    OffsetStore offsetStore;
    CueStore cueStore;
    TimecodeDeck timecode { { records.timecodeDeck, deckOffsets, deckCues, records.deckDataMutex, nextCueName,
                              cueProgress, cueCountdown },
                            offsetStore,
                            cueStore,
                            makeHooks() };
    EventLog eventLog;

    Program()
    {
        records.timecodeDeck = 1;
        for (int key = 0; key < DeckAssignments::numKeys; ++key)
            records.deckAssignments.assign (key, senders[0]);
        // Tracks the datagrams may name, so offsets and cues are found and compared.
        offsetStore.setOffset ("Deck Sim Track", 12.5f);
        cueStore.addCue ("Drop", 30.0f, "Deck Sim Track", "");
        cueStore.addCue ("Intro", 1.0f, "", "");
    }

    TimecodeDeck::Hooks makeHooks()
    {
        TimecodeDeck::Hooks hooks;
        hooks.titleOf = [this] (size_t index)
        {
            const std::lock_guard<std::mutex> guard (records.deckDataMutex);
            return juce::String::fromUTF8 (records.trackInfos[index].Title.c_str()); // as MainComponent does
        };
        hooks.cuePositionOf = [this] (size_t index) { return records.deckStates[index].Position; };
        hooks.cuesFollowBeat = [] { return false; };
        return hooks;
    }
};

struct Outputs : DeckReceiverOutputs
{
    explicit Outputs (Program& p) : program (p) {}

    void updateTimecode (int slot, double) override { FUZZ_EXPECT (slot >= 1 && slot <= 4); }
    void updateCueProgress() override { program.timecode.updateCueProgress(); }
    void setLayerTimes (int layer, double, double) override { FUZZ_EXPECT (layer >= 1 && layer <= 4); }
    void updateDeckOffset (int slot) override { program.timecode.updateDeckOffset (slot); }
    void loadDeckCues (int slot) override { program.timecode.loadDeckCues (slot); }
    void setLayerMetadata (int layer, const std::string&, const std::string&) override
    {
        FUZZ_EXPECT (layer >= 1 && layer <= 4);
    }
    void logDeckEvent (const std::string& event, uint8_t value) override
    {
        program.eventLog.add (event, value);
        program.eventLog.getText();
    }

    Program& program;
};

juce::File cacheFolder()
{
    return fuzzsupport::getHome().getChildFile ("cache");
}

// Every file below the home, apart from the data folder's own and the scratch folder, is in the cache folder.
void expectNothingOutsideTheCache()
{
    const auto home = std::filesystem::path (fuzzsupport::getHome().getFullPathName().toStdString());
    const auto cache = std::filesystem::path (cacheFolder().getFullPathName().toStdString());
    for (const auto& entry : std::filesystem::recursive_directory_iterator (home))
    {
        if (! entry.is_regular_file())
            continue;
        const auto parent = entry.path().parent_path();
        const auto name = entry.path().filename().string();
        const bool inDataFolder = parent.filename() == "HalvaneViewer"
                                  && (name == "last_cues.csv" || name == "last_offsets.csv");
        FUZZ_EXPECT (parent == cache || inDataFolder);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    cacheFolder().deleteRecursively();

    Program program;
    Outputs outputs (program);
    WaveformCache cache (cacheFolder(), { {}, [&program] { program.records.titlesChanged = true; } });
    DeckDatagramHandler::Config config;
    config.waveformCache = &cache;
    config.sendTCNet = true;
    DeckDatagramHandler handler (program.records.share(), config, outputs);

    int64_t nowMs = 0;
    for (size_t at = 0; at + 3 <= size;)
    {
        const uint8_t control = data[at];
        const size_t length = std::min<size_t> ((size_t) data[at + 1] | ((size_t) data[at + 2] << 8), size - at - 3);
        nowMs += (control >> 1) * 100;
        handler.handle (data + at + 3, length, senders[control & 1], nowMs);
        at += 3 + length;

        FUZZ_EXPECT (program.records.pendingWaveforms.getNumPending() <= WaveformTransfers::maxPending);
        FUZZ_EXPECT (program.records.pendingWaveforms.getBufferedBytes()
                     <= (int64_t) WaveformTransfers::maxPending * WaveformTransfers::maxTotalSize);
        FUZZ_EXPECT (program.records.knownSources.size() <= 2);
    }

    cache.waitUntilWritten();
    expectNothingOutsideTheCache();
    return 0;
}
