#pragma once

#include "deckinput/WaveformChunkPacket.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

/** One received piece of a waveform file. */
struct WaveformChunk
{
    int64_t order = 0;      // the piece's unsigned 32-bit order number
    juce::MemoryBlock data; // its payload
};

/** A waveform file being received in pieces. */
struct WaveformTransfer
{
    int64_t totalSize = 0;             // from the most recent piece
    int64_t receivedSize = 0;          // payload bytes of the pieces kept
    std::vector<WaveformChunk> chunks; // kept sorted by order: a repeat is found by binary search, the join needs no sort
    int64_t lastPieceMs = 0;           // when the last piece arrived
};

/** The waveform files being received, by key, each reassembled from its pieces.

    Bounded, so that no sequence of datagrams grows memory without limit: a file may be at most
    maxTotalSize bytes in at most maxPieces pieces, at most maxPending files are pending (the one
    longest without a piece is dropped for a new one), and a file without a piece for idleTimeoutMs
    is dropped. Not locked: only the receiver thread uses it. */
class WaveformTransfers
{
public:
    // The largest waveform file at a sane point count: 2^21 points (almost four hours at 150
    // points per second) of one value pair each, and a colour for each point:
    // a 24-byte header, 2 bytes per pair, "CLRS" with its count, 3 bytes per colour.
    static constexpr int64_t maxPoints = int64_t { 1 } << 21;
    static constexpr int64_t maxTotalSize = 24 + maxPoints * 2 + 8 + maxPoints * 3; // 10,485,792 bytes

    // A file of maxTotalSize in full pieces takes 1,288; this leaves room for senders that cut finer.
    static constexpr std::size_t maxPieces = 16384;
    static constexpr std::size_t maxPending = 8;
    static constexpr int64_t idleTimeoutMs = 10000;

    /** Adds one piece under its key. Returns the whole file, pieces joined in ascending order, when
        this piece completes it; the transfer is then forgotten. A total size below 0 or above
        maxTotalSize is refused (the piece is ignored); a total size other than the pending one
        starts the transfer afresh; a piece whose order is already held is ignored; a transfer whose
        bytes would pass its total size, or that would hold more than maxPieces pieces, is dropped.
        Receiver thread; allocates what it keeps of the piece and the joined file. */
    std::optional<juce::MemoryBlock> add (const WaveformChunkPacket& piece, int64_t nowMs);

    /** Drops every transfer that has had no piece for idleTimeoutMs. Receiver thread; allocates nothing. */
    void dropIdle (int64_t nowMs);

    const WaveformTransfer* find (const std::string& key) const;
    std::size_t getNumPending() const { return transfers.size(); }

    /** Payload bytes held over all pending transfers. */
    int64_t getBufferedBytes() const;

private:
    void makeRoomForOneMore();

    std::unordered_map<std::string, WaveformTransfer> transfers;
};
