#pragma once
// Pooled operator new/delete for classes whose objects are made and released very often.
// Each class gets its own pool of fixed-size slots cut from chunks of S bytes; a counted bit
// grid marks the free slots (one row per chunk), and a chunk that has become wholly free is
// given back to the heap once enough other slots are free. Slots begin with 8 bytes naming
// their row and column, so a release finds its chunk without a search.

#include "mem/BitArray.h"
#include "threading/Locks.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hx::mem {

// The pool of one class; every operation takes the pool's recursive lock.
class CachingAllocatorBase {
public:
    CachingAllocatorBase(size_t elementSize, int32_t rowStep, size_t chunkSize);
    CachingAllocatorBase(const CachingAllocatorBase&) = delete;
    CachingAllocatorBase& operator=(const CachingAllocatorBase&) = delete;

    // A slot for an object of `size` bytes; larger objects (derived classes) come from the
    // heap with the same header, so release tells them apart.
    void* allocate(size_t size);
    void release(void* object);

    size_t slotSize() const { return mSlotSize; }
    int32_t elementsPerChunk() const { return mElementsPerChunk; }
    // Statistics for tests and diagnostics.
    int freeSlots() const;
    int chunksHeld() const;

private:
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
    int32_t mNotAllocatedChunks = 0;
    int32_t mNextNotAllocatedChunk = -1;
};

// Derive T from CachingAllocator<T, N, S> to give T pooled allocation: N chunk rows are added
// to the grid at a time, each chunk is S bytes.
template <class T, int32_t N, size_t S> class CachingAllocator {
public:
    static void* operator new(size_t size) { return pool().allocate(size); }
    static void operator delete(void* object) { pool().release(object); }

    // The class's pool; created on first use and kept for the life of the process, so that
    // objects released during process exit still find it.
    static CachingAllocatorBase& pool()
    {
        static CachingAllocatorBase* const instance = new CachingAllocatorBase(sizeof(T), N, S);
        return *instance;
    }
};

} // namespace hx::mem
