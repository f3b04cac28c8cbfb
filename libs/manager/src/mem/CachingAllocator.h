#pragma once
// Pooled operator new/delete for classes whose objects are made and released very often.
// Each class gets its own pool of fixed-size slots cut from chunks of S bytes; a counted bit
// grid marks the free slots (one row per chunk), and a chunk that has become wholly free is
// given back to the heap once enough other slots are free. Slots begin with 8 bytes naming
// their row and column, so a release finds its chunk without a search.
//
// Threads: a pool whose chunks hold many slots lets each thread keep some of the slots it
// freed (at most a quarter of a chunk) for its next allocations, and takes and gives back
// slots in batches, so threads that make and free objects by turns meet at the pool's lock
// once per batch rather than twice per object. A slot a thread keeps is free, but only that
// thread hands it out, and its chunk stays; the slots go back to the pool when the thread ends.

#include "mem/BitArray.h"
#include "threading/Locks.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hx::mem {

// The slots of one pool that one thread freed and keeps. Trivially destructible, so that it
// stays usable while the thread's other objects die; once the thread's end has given its
// slots back, `closed` sends every later allocation and release to the pool itself. Only its
// thread changes it; the pool's statistics read the count from other threads.
struct ThreadSlotCache {
    static constexpr int kMaxSlots = 32;
    int size() const { return count.load(std::memory_order_relaxed); }
    void resize(int n) { count.store(n, std::memory_order_relaxed); }

    void* kept[kMaxSlots];
    std::atomic<int> count;
    bool returnArranged;
    bool closed;
};

// The pool of one class; every operation on the bit grid takes the pool's recursive lock.
class CachingAllocatorBase {
public:
    CachingAllocatorBase(size_t elementSize, int32_t rowStep, size_t chunkSize);
    CachingAllocatorBase(const CachingAllocatorBase&) = delete;
    CachingAllocatorBase& operator=(const CachingAllocatorBase&) = delete;

    // A slot for an object of `size` bytes; larger objects (derived classes) come from the
    // heap with the same header, so release tells them apart.
    void* allocate(size_t size);
    void release(void* object);
    // The same through the calling thread's cache of this pool.
    void* allocate(size_t size, ThreadSlotCache& cache);
    void release(void* object, ThreadSlotCache& cache);
    // Gives every slot of the cache back; the cache keeps none from now on.
    void close(ThreadSlotCache& cache);

    size_t slotSize() const { return mSlotSize; }
    int32_t elementsPerChunk() const { return mElementsPerChunk; }
    // How many freed slots a thread keeps; none for pools of few slots per chunk, whose
    // chunks could then hardly empty.
    int cachedSlotsLimit() const { return mCacheLimit; }
    // Statistics for tests and diagnostics; the free slots include those kept by threads.
    int freeSlots() const;
    int keptSlots() const;
    int chunksHeld() const;

private:
    // Whether the cache keeps slots; the first time, arranges its return at the thread's end.
    bool cacheReady(ThreadSlotCache& cache);
    void refill(ThreadSlotCache& cache);
    // Gives the cache's n oldest slots back.
    void spill(ThreadSlotCache& cache, int n);
    void* takeSlot();
    void giveSlot(void* object);
    void addChunkRows();
    void allocateChunk();
    void releaseChunk(int32_t row);
    int32_t firstRowWithoutChunk(int32_t from) const;

    mutable threading::Lockable mLock;
    StatBitArray mAvailableBlocks;
    std::vector<unsigned char*> mAllocatedChunks;
    BitArray::iterator mNextFreeBlock;
    const size_t mElementSize;
    const size_t mSlotSize;
    const size_t mChunkSize;
    const int32_t mRowStep;
    const int32_t mElementsPerChunk;
    const int mCacheLimit;
    // The caches of the threads that use this pool, for the statistics.
    std::vector<const ThreadSlotCache*> mThreadCaches;
    int32_t mNotAllocatedChunks = 0;
    int32_t mNextNotAllocatedChunk = -1;
};

// Derive T from CachingAllocator<T, N, S> to give T pooled allocation: N chunk rows are added
// to the grid at a time, each chunk is S bytes.
template <class T, int32_t N, size_t S> class CachingAllocator {
public:
    static void* operator new(size_t size) { return pool().allocate(size, tCache); }
    static void operator delete(void* object) { pool().release(object, tCache); }

    // The class's pool; created on first use and kept for the life of the process, so that
    // objects released during process exit still find it.
    static CachingAllocatorBase& pool()
    {
        static CachingAllocatorBase* const instance = new CachingAllocatorBase(sizeof(T), N, S);
        return *instance;
    }

private:
    static inline thread_local ThreadSlotCache tCache{};
};

} // namespace hx::mem
