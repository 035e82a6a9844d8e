/*
 * Tests SpscQueue: how many items each requested capacity holds, FIFO order while the indices wrap
 * and blocks change, whole-struct copies of SMPTETimecode records, and ten million items passed
 * from a producer thread to a consumer. fillUntilRefused and countOutOfOrder are helpers shared by
 * these tests.
 */
#include "timecode/SpscQueue.h"

#include <gtest/gtest.h>
#include <ltc.h>

#include <cstring>
#include <thread>

namespace
{
// Enqueues 0, 1, 2… until the queue refuses an item or limit is reached, and returns how many were
// stored.
size_t fillUntilRefused (SpscQueue<uint32_t>& queue, size_t limit)
{
    size_t stored = 0;
    while (stored < limit && queue.tryEnqueue (static_cast<uint32_t> (stored)))
        ++stored;
    return stored;
}

/** Sends 0 … count − 1 from a producer thread; returns the number of items the consumer saw out of order. */
uint64_t countOutOfOrder (size_t capacity, uint64_t count)
{
    // Both threads yield rather than block when the queue is full or empty. After a mismatch,
    // expected restarts at item + 1, so one skipped or repeated item counts once rather than for
    // every later item. An item still queued after the producer ends also counts.
    SpscQueue<uint64_t> queue (capacity);
    std::thread producer ([&] {
        for (uint64_t i = 0; i < count; ++i)
            while (! queue.tryEnqueue (i))
                std::this_thread::yield();
    });

    uint64_t expected = 0, outOfOrder = 0, item = 0;
    while (expected < count)
    {
        if (! queue.tryDequeue (item))
        {
            std::this_thread::yield();
            continue;
        }
        if (item != expected)
            ++outOfOrder;
        expected = item + 1;
    }
    producer.join();
    return outOfOrder + (queue.tryDequeue (item) ? 1 : 0);
}
} // namespace

TEST (SpscQueue, HoldsWhatItsSlotsAllowAndRefusesTheRest)
{
    struct Case
    {
        size_t capacity;
        size_t holds;
    };
    // One block of the smallest power of two above the capacity, one slot kept free; larger queues are rings.
    for (const auto& c : { Case { 7, 7 }, Case { 1, 1 }, Case { 0, 0 }, Case { 5, 7 }, Case { 1023, 1023 },
                           Case { 1024, 2044 }, Case { 2000, 2555 } })
    {
        // capacity() reports the number asked for, not what the queue holds. A capacity of 5 gives
        // a block of 8 slots with one kept free, so it holds 7.
        SpscQueue<uint32_t> queue (c.capacity);
        EXPECT_EQ (fillUntilRefused (queue, 10000), c.holds) << "capacity " << c.capacity;
        EXPECT_FALSE (queue.tryEnqueue (99)) << "capacity " << c.capacity;
        EXPECT_EQ (queue.capacity(), c.capacity);

        uint32_t item = 12345;
        for (uint32_t i = 0; i < c.holds; ++i)
        {
            ASSERT_TRUE (queue.tryDequeue (item));
            EXPECT_EQ (item, i);
        }
        EXPECT_FALSE (queue.tryDequeue (item));
        // A failed dequeue does not write to item, which keeps the last value taken, or 12345 when
        // nothing was stored.
        EXPECT_EQ (item, c.holds == 0 ? 12345u : c.holds - 1) << "an empty queue leaves out unchanged";
    }
}

TEST (SpscQueue, KeepsOrderAcrossIndexWrapAndBlockChanges)
{
    for (size_t capacity : { size_t { 7 }, size_t { 1 }, size_t { 2000 } })
    {
        SpscQueue<uint32_t> queue (capacity);
        uint32_t next = 0, expected = 0, item = 0;
        // Uneven batches move both indices round the slots and the blocks many times.
        for (int round = 0; round < 3000; ++round)
        {
            // Batch sizes run from 1 to capacity, so each batch fits. With capacity 7, round 1
            // gives 7919 % 7 = 2, a batch of 3. With capacity 1 every batch is 1.
            const size_t batch = 1 + static_cast<size_t> (round * 7919) % capacity;
            for (size_t i = 0; i < batch; ++i)
                ASSERT_TRUE (queue.tryEnqueue (next++)) << "capacity " << capacity << " round " << round;
            for (size_t i = 0; i < batch; ++i)
            {
                ASSERT_TRUE (queue.tryDequeue (item));
                ASSERT_EQ (item, expected++) << "capacity " << capacity;
            }
            ASSERT_FALSE (queue.tryDequeue (item));
        }
    }
}

TEST (SpscQueue, CarriesWholeTimecodeRecords)
{
    SpscQueue<SMPTETimecode> queue (7);
    SMPTETimecode in {};
    std::strcpy (in.timezone, "+0100");
    in.hours = 23;
    in.mins = 59;
    in.secs = 58;
    in.frame = 29;
    ASSERT_TRUE (queue.tryEnqueue (in));

    SMPTETimecode out {};
    ASSERT_TRUE (queue.tryDequeue (out));
    EXPECT_STREQ (out.timezone, "+0100");
    // The whole record, including its character array, must come out byte for byte as it went in.
    EXPECT_EQ (std::memcmp (&in, &out, sizeof (in)), 0);
}

// Run under ThreadSanitizer as well (HALVANE_TSAN): the ordering of the index stores is what is tested.
TEST (SpscQueue, TenMillionItemsBetweenTwoThreadsArriveInOrder)
{
    // Capacity 7 is a single block; capacity 2000 is a ring of blocks.
    EXPECT_EQ (countOutOfOrder (7, 10'000'000), 0u);
    EXPECT_EQ (countOutOfOrder (2000, 10'000'000), 0u);
}
