/*
 * Reassembles waveform files from pieces kept per key. add sorts each piece into its transfer and
 * returns the joined file once the bytes received equal the total, while dropIdle and
 * makeRoomForOneMore bound how many transfers are held. receivedSize counts only the pieces kept,
 * and add never lets it pass totalSize.
 */
#include "deckinput/WaveformTransfers.h"

#include <algorithm>

std::optional<juce::MemoryBlock> WaveformTransfers::add (const WaveformChunkPacket& piece, int64_t nowMs)
{
    if (piece.totalSize < 0 || piece.totalSize > maxTotalSize)
        return std::nullopt;

    auto it = transfers.find (piece.key);
    if (it == transfers.end())
    {
        // A new key first evicts the stalest transfer when maxPending are already held.
        makeRoomForOneMore();
        it = transfers.emplace (piece.key, WaveformTransfer {}).first;
        it->second.totalSize = piece.totalSize;
    }

    auto& transfer = it->second;
    transfer.lastPieceMs = nowMs;

    // A new total size means the sender started the file again.
    if (transfer.totalSize != piece.totalSize)
        transfer = WaveformTransfer { piece.totalSize, 0, {}, nowMs };

    // One binary search gives the insertion point that keeps the chunks sorted, and also finds a
    // piece already held with the same order.
    const auto position = std::lower_bound (transfer.chunks.begin(), transfer.chunks.end(), (int64_t) piece.order,
                                            [] (const WaveformChunk& c, int64_t order) { return c.order < order; });
    if (position != transfer.chunks.end() && position->order == (int64_t) piece.order)
        return std::nullopt;

    // Passing the total or the piece count drops the whole transfer, not only this piece.
    if (transfer.receivedSize + (int64_t) piece.payloadSize > transfer.totalSize
        || transfer.chunks.size() >= maxPieces)
    {
        transfers.erase (it);
        return std::nullopt;
    }

    transfer.chunks.insert (position, WaveformChunk { piece.order, juce::MemoryBlock (piece.payload, piece.payloadSize) });
    transfer.receivedSize += (int64_t) piece.payloadSize;

    // Completion is by byte count alone: with a total of 10, pieces of 6 and 4 complete the file
    // on the second.
    if (transfer.receivedSize != transfer.totalSize)
        return std::nullopt;

    juce::MemoryBlock file ((std::size_t) transfer.totalSize);
    // An int suffices, since the total is at most maxTotalSize, about 10 MB.
    int offset = 0; // at most maxTotalSize
    for (const auto& chunk : transfer.chunks)
    {
        file.copyFrom (chunk.data.getData(), offset, chunk.data.getSize());
        offset += (int) chunk.data.getSize();
    }
    transfers.erase (it);
    return file;
}

void WaveformTransfers::dropIdle (int64_t nowMs)
{
    for (auto it = transfers.begin(); it != transfers.end();)
    {
        // With the 10000 ms timeout, a last piece at 5000 is dropped from nowMs 15000 on.
        if (nowMs - it->second.lastPieceMs >= idleTimeoutMs)
            it = transfers.erase (it);
        else
            ++it;
    }
}

void WaveformTransfers::makeRoomForOneMore()
{
    if (transfers.size() < maxPending)
        return;

    // Picks the smallest lastPieceMs; among ties, the first met in the map's iteration order.
    const auto stalest = std::min_element (transfers.begin(), transfers.end(), [] (const auto& a, const auto& b)
                                           { return a.second.lastPieceMs < b.second.lastPieceMs; });
    transfers.erase (stalest);
}

const WaveformTransfer* WaveformTransfers::find (const std::string& key) const
{
    const auto it = transfers.find (key);
    // The pointer stays valid until that transfer is erased by add, dropIdle or an eviction.
    return it != transfers.end() ? &it->second : nullptr;
}

int64_t WaveformTransfers::getBufferedBytes() const
{
    int64_t total = 0;
    for (const auto& entry : transfers)
        total += entry.second.receivedSize;
    return total;
}
