#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

/** A lock-free queue between exactly one producer thread and one consumer thread.

    It allocates only in its constructor and refuses an item when full instead of growing, so the
    audio thread can consume without ever waiting on the producer. Each side keeps a cached copy of
    the other side's index and reads the real one only when the copy says full or empty, so in the
    common case neither side touches the other's cache line.

    Up to 1023 items live in one block of a power-of-two number of slots (one slot stays free to tell
    full from empty); a larger capacity builds a ring of 512-slot blocks.
*/
template <typename T>
class SpscQueue
{
    static_assert (std::is_trivially_copyable_v<T>, "items are copied as plain values");
    static_assert (alignof (T) <= 64, "slots follow a 64-byte aligned block header");

public:
    /** Holds at least capacity items. Throws std::bad_alloc when the slots cannot be allocated. */
    explicit SpscQueue (size_t capacity)
        : maxItems (capacity)
    {
        if (capacity <= largestSingleBlockCapacity)
        {
            size_t slots = 1;
            while (slots < capacity + 1)
                slots <<= 1;

            auto* block = makeBlock (slots);
            if (block == nullptr)
                throw std::bad_alloc();

            block->next = block;
            frontBlock.store (block, std::memory_order_relaxed);
            tailBlock.store (block, std::memory_order_relaxed);
            largestBlockSize = slots;
            return;
        }

        // The producer never enters the consumer's block from behind, so one block's worth stays unusable.
        const size_t blockCount = (capacity + ringBlockSlots - 2) / (ringBlockSlots - 1) + 1;
        Block* first = nullptr;
        Block* last = nullptr;
        for (size_t i = 0; i < blockCount; ++i)
        {
            auto* block = makeBlock (ringBlockSlots);
            if (block == nullptr)
            {
                freeChain (first);
                throw std::bad_alloc();
            }
            if (first == nullptr)
                first = block;
            else
                last->next = block;
            last = block;
        }
        last->next = first;
        frontBlock.store (first, std::memory_order_relaxed);
        tailBlock.store (first, std::memory_order_relaxed);
        largestBlockSize = ringBlockSlots;
    }

    ~SpscQueue()
    {
        auto* start = frontBlock.load (std::memory_order_relaxed);
        auto* block = start;
        do
        {
            auto* next = block->next;
            freeBlock (block);
            block = next;
        } while (block != start);
    }

    SpscQueue (const SpscQueue&) = delete;
    SpscQueue& operator= (const SpscQueue&) = delete;

    /** Producer thread only. False when the queue is full; the item is then not stored. */
    bool tryEnqueue (const T& item)
    {
        auto* block = tailBlock.load (std::memory_order_relaxed);
        const size_t tail = block->tail.load (std::memory_order_relaxed);
        const size_t nextTail = (tail + 1) & block->sizeMask;

        if (nextTail != block->localFront
            || nextTail != (block->localFront = block->front.load (std::memory_order_acquire)))
        {
            block->data[tail] = item;
            block->tail.store (nextTail, std::memory_order_release);
            return true;
        }

        // This block is full; the next one is free unless the consumer still reads there.
        auto* next = block->next;
        if (next == frontBlock.load (std::memory_order_acquire))
            return false;

        const size_t nextBlockTail = next->tail.load (std::memory_order_relaxed);
        next->localFront = next->front.load (std::memory_order_acquire);
        next->data[nextBlockTail] = item;
        next->tail.store ((nextBlockTail + 1) & next->sizeMask, std::memory_order_release);
        tailBlock.store (next, std::memory_order_release);
        return true;
    }

    /** Consumer thread only. False when the queue is empty; out is then unchanged. */
    bool tryDequeue (T& out)
    {
        auto* block = frontBlock.load (std::memory_order_relaxed);
        if (takeFrom (block, out))
            return true;

        if (block == tailBlock.load (std::memory_order_acquire))
            return false;

        // The producer has moved on, so everything it put into this block is visible now: read it again
        // before leaving it, since items may have arrived between the first look and the producer's move.
        block->localTail = block->tail.load (std::memory_order_acquire);
        if (takeFrom (block, out))
            return true;

        auto* next = block->next;
        frontBlock.store (next, std::memory_order_release);
        return takeFrom (next, out);
    }

    /** The capacity the queue was built for. */
    size_t capacity() const noexcept { return maxItems; }

private:
    static constexpr size_t largestSingleBlockCapacity = 1023;
    static constexpr size_t ringBlockSlots = 512;

    struct Block
    {
        // Consumer's line.
        alignas (64) std::atomic<size_t> front { 0 };
        size_t localTail = 0;
        // Producer's line.
        alignas (64) std::atomic<size_t> tail { 0 };
        size_t localFront = 0;
        // Set once at construction.
        alignas (64) Block* next = nullptr;
        T* data = nullptr;
        size_t sizeMask = 0;
        void* allocation = nullptr;
    };

    /** One allocation: the header, then the slots. Null when the allocation fails. */
    static Block* makeBlock (size_t slots)
    {
        constexpr size_t headerSize = sizeof (Block);
        constexpr size_t alignmentSlack = alignof (Block) - 1;
        if (slots > (SIZE_MAX - headerSize - alignmentSlack) / sizeof (T))
            return nullptr;

        void* allocation = std::malloc (headerSize + slots * sizeof (T) + alignmentSlack);
        if (allocation == nullptr)
            return nullptr;

        const auto address = (reinterpret_cast<std::uintptr_t> (allocation) + alignmentSlack)
                             & ~static_cast<std::uintptr_t> (alignmentSlack);
        auto* block = new (reinterpret_cast<void*> (address)) Block();
        auto* slotMemory = reinterpret_cast<unsigned char*> (address) + headerSize;
        for (size_t i = 0; i < slots; ++i)
            new (slotMemory + i * sizeof (T)) T();

        block->data = reinterpret_cast<T*> (slotMemory);
        block->sizeMask = slots - 1;
        block->allocation = allocation;
        return block;
    }

    static void freeBlock (Block* block)
    {
        void* allocation = block->allocation;
        block->~Block();
        std::free (allocation);
    }

    /** Frees a chain that is not yet closed into a ring. */
    static void freeChain (Block* block)
    {
        while (block != nullptr)
        {
            auto* next = block->next;
            freeBlock (block);
            block = next;
        }
    }

    static bool takeFrom (Block* block, T& out)
    {
        const size_t front = block->front.load (std::memory_order_relaxed);
        if (front == block->localTail
            && front == (block->localTail = block->tail.load (std::memory_order_acquire)))
            return false;

        out = block->data[front];
        block->front.store ((front + 1) & block->sizeMask, std::memory_order_release);
        return true;
    }

    alignas (64) std::atomic<Block*> frontBlock { nullptr };
    alignas (64) std::atomic<Block*> tailBlock { nullptr };
    size_t largestBlockSize = 0;
    size_t maxItems = 0;
};
