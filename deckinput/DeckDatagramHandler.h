#pragma once

#include "deckinput/DeckAssignments.h"
#include "deckinput/DeckReceiverOutputs.h"
#include "deckinput/DeckState.h"
#include "deckinput/KnownSenders.h"
#include "deckinput/MixerState.h"
#include "deckinput/TrackInfo.h"
#include "deckinput/WaveformCache.h"
#include "deckinput/WaveformTransfers.h"

#include <juce_core/juce_core.h>

#include <msgpack.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

/** Handles one deck datagram after another: records the sender, relays the datagram when listening
    by unicast, decodes it, checks the sender against the deck assignments, stores the record in the
    mixer state or a deck slot, reassembles waveform files into the cache folder and drives the
    outputs. Needs no socket and no window: the receive loop feeds it, and so can a test. */
class DeckDatagramHandler
{
public:
    /** The owner's records and flags; they outlive the handler. */
    struct Shared
    {
        MixerState& mixerState;
        DeckState (&deckStates)[4];  // deck slot n at index n - 1
        TrackInfo (&trackInfos)[4];
        std::mutex& deckDataMutex;   // held while a record is stored
        KnownSenders& knownSources;
        const DeckAssignments& deckAssignments;
        std::mutex& sourcesMutex;    // guards knownSources and deckAssignments
        std::atomic<bool>& sourcesChanged;
        std::atomic<bool>& titlesChanged;
        const std::atomic<uint8_t>& timecodeDeck;
        WaveformTransfers& pendingWaveforms;
    };

    /** What holds for one receiver run: the settings change only while the receiver is stopped. */
    struct Config
    {
        bool listenMulticast = false;
        uint8_t deckShiftOffset = 0;
        bool sendTCNet = false;
        WaveformCache* waveformCache = nullptr; // where finished waveform files go; none: they are dropped
    };

    DeckDatagramHandler (const Shared&, const Config&, DeckReceiverOutputs&);

    /** One datagram of at most 8192 bytes as read from the sender's dotted IPv4 address; anything
        longer, or empty, is ignored whole. Receiver thread. Takes sourcesMutex to check the sender and
        deckDataMutex to store; decoding the body allocates. */
    void handle (const uint8_t* data, std::size_t size, const juce::String& sender);

    /** The same at a given steady-clock time, which times out idle waveform transfers. */
    void handle (const uint8_t* data, std::size_t size, const juce::String& sender, int64_t nowMs);

    /** Drops waveform transfers idle too long; the receive loop calls it while nothing arrives.
        Receiver thread; takes no lock; frees what it drops and allocates nothing. */
    void dropIdleTransfers (int64_t nowMs);

    /** Milliseconds of the steady clock. Any thread; no lock, no allocation. */
    static int64_t getNowMs();

    /** A waveform key names a file inside the cache folder: not empty, well-formed UTF-8 (no
        overlong form, which JUCE would read as "." or "/"), no slash, backslash or colon, and not
        "." or "..". Any thread; no lock, no allocation. */
    static bool isUsableKey (const std::string& key);

    /** The text with control characters written as \xNN, for printing a key from the network.
        Any thread; no lock; allocates the text. */
    static juce::String escapeControlCharacters (const std::string& text);

private:
    std::optional<msgpack::object_handle> parseBody (const uint8_t* data, std::size_t size) const;
    bool senderIsAssigned (int key, const juce::String& sender) const;
    bool senderIsAssignedAnywhere (const juce::String& sender) const;
    std::optional<int> toSlot (int32_t deck) const;

    void handleMixer (const uint8_t* data, std::size_t size, const juce::String& sender);
    void handleDeckState (const uint8_t* data, std::size_t size, const juce::String& sender);
    void handleTrackInfo (const uint8_t* data, std::size_t size, const juce::String& sender);
    void handleWaveformPiece (const uint8_t* data, std::size_t size, const juce::String& sender, int64_t nowMs);
    void handleDeckEvent (const uint8_t* data, std::size_t size, const juce::String& sender);

    Shared shared;
    Config config;
    DeckReceiverOutputs& outputs;
};
