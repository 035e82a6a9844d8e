/*
 * Tests WaveformTransfers, which collects keyed pieces of a file, each carrying the file's total
 * size and an order number, and returns the joined file once distinct pieces hold every byte of
 * the total. add takes a packet and a time in milliseconds and returns the file or nothing. find,
 * getNumPending and getBufferedBytes show what is pending, and dropIdle removes transfers by the
 * time of their last piece. The tests feed hand-built pieces and check joining, refused sizes,
 * overflow, and the bounds on pending transfers and idle time.
 */
#include "deckinput/WaveformTransfers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Piece
{
    std::string key;
    int64_t totalSize;
    uint32_t order;
    std::string payload;
};

// payload points into the Piece's string, so the packet is valid only while that Piece lives. A
// temporary Piece at a call site lasts until add returns.
WaveformChunkPacket packet (const Piece& p)
{
    WaveformChunkPacket packet;
    packet.key = p.key;
    packet.totalSize = p.totalSize;
    packet.order = p.order;
    packet.payload = reinterpret_cast<const uint8_t*> (p.payload.data());
    packet.payloadSize = p.payload.size();
    return packet;
}

std::string text (const juce::MemoryBlock& block)
{
    return block.toString().toStdString();
}
} // namespace

TEST (WaveformTransfers, PiecesAreJoinedInAscendingOrderOnceEveryByteIsThere)
{
    struct Case
    {
        const char* name;
        std::vector<Piece> pieces;
        int completesAt; // index of the piece that completes the file, -1 for none
        std::string file;
    };
    // For example, "out of order" completes at the third distinct piece (3 + 3 + 3 = 9). The
    // repeat after that starts a fresh transfer holding only 3 bytes. In "orders beyond 16 bits",
    // order 65536 sorts before 70000, which gives "abcd".
    const std::vector<Case> cases {
        { "out of order, one repeated", { { "k", 9, 2, "ccc" }, { "k", 9, 0, "aaa" }, { "k", 9, 1, "bbb" }, { "k", 9, 1, "bbb" } }, 2, "aaabbbccc" },
        { "a repeat is not counted", { { "k", 6, 0, "aaa" }, { "k", 6, 0, "aaa" } }, -1, "" },
        { "one piece", { { "k", 3, 7, "xyz" } }, 0, "xyz" },
        { "total size 0, empty piece", { { "k", 0, 0, "" } }, 0, "" },
        { "orders beyond 16 bits", { { "k", 4, 70000, "cd" }, { "k", 4, 65536, "ab" } }, 1, "abcd" },
        { "a new total size starts afresh", { { "k", 6, 0, "old" }, { "k", 4, 1, "cd" }, { "k", 4, 0, "ab" } }, 2, "abcd" },
        { "keys are separate", { { "a", 2, 0, "a" }, { "b", 2, 1, "b" }, { "a", 2, 1, "A" } }, 2, "aA" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WaveformTransfers transfers;
        for (size_t i = 0; i < c.pieces.size(); ++i)
        {
            // The time stays 0 because these cases do not test idling.
            const auto file = transfers.add (packet (c.pieces[i]), 0);
            // Exactly one piece per case may complete the file; every other piece must return
            // nothing.
            EXPECT_EQ (file.has_value(), (int) i == c.completesAt) << "piece " << i;
            if (file.has_value())
            {
                EXPECT_EQ (text (*file), c.file);
                EXPECT_EQ (file->getSize(), c.file.size());
                // A completed transfer no longer counts as pending, so a later piece with the same
                // key starts over.
                EXPECT_EQ (transfers.find (c.pieces[i].key), nullptr); // forgotten once complete
            }
        }
    }
}

TEST (WaveformTransfers, RefusesSizesOutsideTheFormatAndDropsTransfersThatOverflow)
{
    const int64_t cap = WaveformTransfers::maxTotalSize;
    EXPECT_EQ (cap, 10485792); // 2^21 points of one pair and one colour each

    struct Case
    {
        const char* name;
        std::vector<Piece> pieces;
        bool pendingAfter;
    };
    // "pieces passing the total size" drops the transfer, since 3 + 2 = 5 bytes exceed 4. A
    // refused piece, however, leaves an earlier transfer for its key in place.
    const std::vector<Case> cases {
        { "negative total size", { { "k", -1, 0, "a" } }, false },
        { "total size above the cap", { { "k", cap + 1, 0, "a" } }, false },
        { "total size at the cap", { { "k", cap, 0, "a" } }, true },
        { "first piece larger than the file", { { "k", 2, 0, "abc" } }, false },
        { "total size 0 with a non-empty piece", { { "k", 0, 0, "a" } }, false },
        { "pieces passing the total size", { { "k", 4, 0, "abc" }, { "k", 4, 1, "de" } }, false },
        { "a refused size leaves the pending transfer", { { "k", 4, 0, "ab" }, { "k", -5, 1, "cd" } }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WaveformTransfers transfers;
        for (const auto& p : c.pieces)
            EXPECT_FALSE (transfers.add (packet (p), 0).has_value());
        EXPECT_EQ (transfers.find ("k") != nullptr, c.pendingAfter);
    }
}

TEST (WaveformTransfers, AtMostMaxPendingTransfersTheStalestGoesFirst)
{
    WaveformTransfers transfers;
    // Fills the table exactly, with key i last fed at time 100 + i.
    const auto n = (int) WaveformTransfers::maxPending;
    for (int i = 0; i < n; ++i)
        transfers.add (packet ({ "key" + std::to_string (i), 10, 0, "a" }), 100 + i);

    // key0 gets a piece again, so key1 is now the one longest without a piece.
    transfers.add (packet ({ "key0", 10, 1, "b" }), 1000);
    // The table is full, so adding "new" drops key1, whose last piece came at 101; key0 was
    // refreshed at 1000.
    transfers.add (packet ({ "new", 10, 0, "a" }), 1001);

    EXPECT_EQ (transfers.getNumPending(), WaveformTransfers::maxPending);
    EXPECT_NE (transfers.find ("key0"), nullptr);
    EXPECT_EQ (transfers.find ("key1"), nullptr);
    EXPECT_NE (transfers.find ("new"), nullptr);
}

TEST (WaveformTransfers, IdleTransfersAreDropped)
{
    WaveformTransfers transfers;
    transfers.add (packet ({ "old", 10, 0, "a" }), 0);
    transfers.add (packet ({ "busy", 10, 0, "a" }), 0);
    // busy's last piece is at idleTimeoutMs - 1, while old's is still at 0.
    transfers.add (packet ({ "busy", 10, 1, "b" }), WaveformTransfers::idleTimeoutMs - 1);

    // old has been idle for idleTimeoutMs - 1, one short of the timeout, so both stay.
    transfers.dropIdle (WaveformTransfers::idleTimeoutMs - 1);
    EXPECT_EQ (transfers.getNumPending(), 2u);

    // old has now been idle exactly idleTimeoutMs, which is enough to drop it, while busy has been
    // idle 1 ms.
    transfers.dropIdle (WaveformTransfers::idleTimeoutMs);
    EXPECT_EQ (transfers.find ("old"), nullptr);
    EXPECT_NE (transfers.find ("busy"), nullptr);
}

TEST (WaveformTransfers, NoSequenceOfPiecesHoldsMoreThanTheBounds)
{
    WaveformTransfers transfers;

    // Empty pieces with fresh orders add nothing to the bytes; the piece count stops them.
    for (uint32_t order = 0; order <= WaveformTransfers::maxPieces; ++order)
        transfers.add (packet ({ "empty", 100, order, "" }), 0);
    // Adding one piece past maxPieces drops the whole transfer, not just the extra piece.
    EXPECT_EQ (transfers.find ("empty"), nullptr);

    // Many keys, each as large as allowed, minus one byte so none completes.
    const std::string payload (8147, 'x');
    // Three times as many keys as may be pending, each fed at time key, so later keys are fresher
    // and the earlier ones get evicted.
    for (int key = 0; key < 3 * (int) WaveformTransfers::maxPending; ++key)
        for (uint32_t order = 0; order < 4; ++order)
            transfers.add (packet ({ std::to_string (key), WaveformTransfers::maxTotalSize, order, payload }), key);

    EXPECT_EQ (transfers.getNumPending(), WaveformTransfers::maxPending);
    // Each surviving key still holds all four pieces: maxPending × 4 × 8147 bytes.
    EXPECT_EQ (transfers.getBufferedBytes(), (int64_t) WaveformTransfers::maxPending * 4 * 8147);
}
