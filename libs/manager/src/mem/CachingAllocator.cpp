/*
 * Serves an object from the calling thread's cache where possible, otherwise from the bit grid
 * under the lock. With an empty cache, allocation goes through refill to takeSlot, which adds rows
 * and chunks when no bit is set; with a full one, release goes through spill to giveSlot, which
 * may free a chunk. A set bit marks a slot free in the pool, so slots held by objects or caches
 * have clear bits. Objects too large for a slot bypass both grid and caches.
 */
#include "mem/CachingAllocator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace hx::mem {
namespace {

constexpr size_t kHeaderSize = 8;
// The row of a slot that came from the heap because its object was larger than the slots.
constexpr uint32_t kHeapRow = 0xFFFFFFFF;

struct SlotHeader {
    uint32_t row;
    uint32_t column;
};

// Pools with fewer slots per chunk keep no slots in their threads.
constexpr int32_t kMinSlotsForCache = 64;

// Rounds the size plus 12 up to a multiple of 8, so at least 4 bytes remain beyond header and
// object: 20 gives 32, 24 gives 40.
size_t slotSizeFor(size_t elementSize) { return (elementSize + 12 + 7) / 8 * 8; }

int cacheLimitFor(int32_t elementsPerChunk)
{
    if (elementsPerChunk < kMinSlotsForCache)
        return 0;
    // 64 slots per chunk give a limit of 16, 100 give 25, and 128 or more give 32, the length of
    // the kept array.
    return std::min<int>(ThreadSlotCache::kMaxSlots, elementsPerChunk / 4);
}

// Gives the caches a thread used back to their pools when the thread ends.
class ThreadCacheReturn {
public:
    ThreadCacheReturn() = default;
    ThreadCacheReturn(const ThreadCacheReturn&) = delete;
    ThreadCacheReturn& operator=(const ThreadCacheReturn&) = delete;
    ~ThreadCacheReturn();
    void add(CachingAllocatorBase& pool, ThreadSlotCache& cache) { mCaches.emplace_back(&pool, &cache); }

private:
    // Raw pointers: a pool must outlive the threads that use its caches.
    std::vector<std::pair<CachingAllocatorBase*, ThreadSlotCache*>> mCaches;
};

// Set once the thread's caches went back: a cache first used later (by a destructor that
// runs after that) keeps nothing, as the return is past.
thread_local bool tCachesReturned = false;
thread_local ThreadCacheReturn tCacheReturn;

ThreadCacheReturn::~ThreadCacheReturn()
{
    // Set before the loop, so that a cache first used from here on is closed by arrangeReturn and
    // not added to the list being walked.
    tCachesReturned = true;
    for (const auto& [pool, cache] : mCaches)
        pool->close(*cache);
}

// False, closing the cache, when the thread's return has passed already.
bool arrangeReturn(CachingAllocatorBase& pool, ThreadSlotCache& cache)
{
    if (tCachesReturned) {
        cache.closed = true;
        return false;
    }
    tCacheReturn.add(pool, cache);
    cache.returnArranged = true;
    return true;
}

void* objectOf(void* slot) { return static_cast<unsigned char*>(slot) + kHeaderSize; }

SlotHeader* headerOf(void* object) { return reinterpret_cast<SlotHeader*>(static_cast<unsigned char*>(object) - kHeaderSize); }

void* heapAllocate(size_t size)
{
    void* slot = std::malloc(size + kHeaderSize);
    if (!slot)
        throw std::bad_alloc();
    *static_cast<SlotHeader*>(slot) = SlotHeader{kHeapRow, 0};
    return objectOf(slot);
}

} // namespace

// Members are initialised in declaration order: the grid before the iterator that refers to it,
// mElementsPerChunk before the limit computed from it.
CachingAllocatorBase::CachingAllocatorBase(size_t elementSize, int32_t rowStep, size_t chunkSize)
    : mNextFreeBlock(Point(0, 0), mAvailableBlocks.grid()), mElementSize(elementSize),
      mSlotSize(slotSizeFor(elementSize)), mChunkSize(chunkSize), mRowStep(rowStep > 0 ? rowStep : 1),
      mElementsPerChunk(static_cast<int32_t>(chunkSize / slotSizeFor(elementSize))),
      mCacheLimit(cacheLimitFor(mElementsPerChunk))
{
}

void* CachingAllocatorBase::allocate(size_t size)
{
    // A chunk smaller than one slot gives 0 elements, and then each object comes from the heap.
    if (size > mElementSize || mElementsPerChunk == 0)
        return heapAllocate(size);
    threading::LockableGuard guard(&mLock);
    return takeSlot();
}

void* CachingAllocatorBase::allocate(size_t size, ThreadSlotCache& cache)
{
    if (size > mElementSize || !cacheReady(cache))
        return allocate(size);
    if (cache.size() == 0)
        refill(cache);
    const int left = cache.size() - 1;
    cache.resize(left);
    return cache.kept[left];
}

void CachingAllocatorBase::refill(ThreadSlotCache& cache)
{
    threading::LockableGuard guard(&mLock);
    // Fills to half the limit, rounded up (8 for 16, 13 for 25). The count grows with each slot,
    // so those already taken stay recorded if takeSlot throws.
    for (int count = cache.size(); count < (mCacheLimit + 1) / 2; cache.resize(++count))
        cache.kept[count] = takeSlot();
}

bool CachingAllocatorBase::cacheReady(ThreadSlotCache& cache)
{
    if (mCacheLimit == 0 || cache.closed)
        return false;
    if (cache.returnArranged)
        return true;
    if (!arrangeReturn(*this, cache))
        return false;
    threading::LockableGuard guard(&mLock);
    mThreadCaches.push_back(&cache);
    return true;
}

void* CachingAllocatorBase::takeSlot()
{
    if (mAvailableBlocks.count() == 0) {
        if (mNotAllocatedChunks == 0)
            addChunkRows();
        allocateChunk();
    }
    // The position may still be the slot handed out last, since taking a slot does not move it.
    // giveSlot moves it back when an earlier slot is freed.
    if (mNextFreeBlock.atEnd() || !mAvailableBlocks.IsSet(mNextFreeBlock.x(), mNextFreeBlock.y()))
        ++mNextFreeBlock;
    if (mNextFreeBlock.atEnd()) // a free slot always exists here; search it from the start
        mNextFreeBlock = mAvailableBlocks.grid().begin();
    const Point slot = mNextFreeBlock.position();
    mAvailableBlocks.Reset(slot.x, slot.y);
    return objectOf(mAllocatedChunks[slot.y] + static_cast<size_t>(slot.x) * mSlotSize);
}

void CachingAllocatorBase::addChunkRows()
{
    const int32_t firstNewRow = mAvailableBlocks.height();
    mAvailableBlocks.Resize(Point(mElementsPerChunk, firstNewRow + mRowStep));
    mAllocatedChunks.resize(static_cast<size_t>(firstNewRow + mRowStep), nullptr);
    mNextNotAllocatedChunk = firstNewRow;
    mNotAllocatedChunks = mRowStep;
}

void CachingAllocatorBase::allocateChunk()
{
    const int32_t row = mNextNotAllocatedChunk;
    auto* chunk = static_cast<unsigned char*>(std::malloc(mChunkSize));
    // Thrown before the grid or the counters change, so a later call can try the same row again.
    if (!chunk)
        throw std::bad_alloc();
    for (int32_t column = 0; column < mElementsPerChunk; ++column)
        *reinterpret_cast<SlotHeader*>(chunk + static_cast<size_t>(column) * mSlotSize) =
            SlotHeader{static_cast<uint32_t>(row), static_cast<uint32_t>(column)};
    mAllocatedChunks[row] = chunk;
    mAvailableBlocks.Set(Rect(0, row, mElementsPerChunk, row + 1));
    mNextFreeBlock = BitArray::iterator(Point(0, row), mAvailableBlocks.grid());
    --mNotAllocatedChunks;
    // The row just filled was the lowest without a chunk, so the search starts behind it; -1 means
    // there is none.
    mNextNotAllocatedChunk = mNotAllocatedChunks > 0 ? firstRowWithoutChunk(row + 1) : -1;
}

int32_t CachingAllocatorBase::firstRowWithoutChunk(int32_t from) const
{
    for (int32_t row = from; row < static_cast<int32_t>(mAllocatedChunks.size()); ++row)
        if (!mAllocatedChunks[row])
            return row;
    return -1;
}

void CachingAllocatorBase::release(void* object)
{
    if (!object)
        return;
    if (headerOf(object)->row == kHeapRow) {
        std::free(headerOf(object));
        return;
    }
    threading::LockableGuard guard(&mLock);
    giveSlot(object);
}

void CachingAllocatorBase::release(void* object, ThreadSlotCache& cache)
{
    if (!object || headerOf(object)->row == kHeapRow || !cacheReady(cache)) {
        release(object);
        return;
    }
    // With a limit of 16, the 8 oldest slots go back, 8 stay, and the new one becomes the ninth.
    if (cache.size() == mCacheLimit)
        spill(cache, mCacheLimit / 2);
    const int count = cache.size();
    cache.kept[count] = object;
    cache.resize(count + 1);
}

void CachingAllocatorBase::spill(ThreadSlotCache& cache, int n)
{
    threading::LockableGuard guard(&mLock);
    for (int i = 0; i < n; ++i)
        giveSlot(cache.kept[i]);
    // Moves the newer slots to the front. The lock is held until the count drops, so freeSlots
    // does not count the returned slots twice.
    std::copy(cache.kept + n, cache.kept + cache.size(), cache.kept);
    cache.resize(cache.size() - n);
}

void CachingAllocatorBase::close(ThreadSlotCache& cache)
{
    threading::LockableGuard guard(&mLock);
    // spill takes the lock again, which works only because it is recursive.
    spill(cache, cache.size());
    cache.closed = true;
    // The cache must be in the list, where cacheReady puts it: erasing end() is undefined.
    mThreadCaches.erase(std::find(mThreadCaches.begin(), mThreadCaches.end(), &cache));
}

void CachingAllocatorBase::giveSlot(void* object)
{
    const SlotHeader header = *headerOf(object);
    const int32_t row = static_cast<int32_t>(header.row);
    const int32_t column = static_cast<int32_t>(header.column);
    mAvailableBlocks.Set(header.column, header.row);
    // With a row step of 2 and 100 slots per chunk, a wholly free chunk goes only when at least
    // 201 slots are free, which leaves 101 or more.
    if (mAvailableBlocks.count() > mRowStep * mElementsPerChunk &&
        mAvailableBlocks.rowCount(row) == mElementsPerChunk) {
        releaseChunk(row);
        return;
    }
    const Point next = mNextFreeBlock.position();
    if (row < next.y || (row == next.y && column < next.x))
        mNextFreeBlock = BitArray::iterator(Point(column, row), mAvailableBlocks.grid());
}

void CachingAllocatorBase::releaseChunk(int32_t row)
{
    // Clearing the bits keeps takeSlot away from the freed memory; the row stays in the grid for a
    // later chunk.
    mAvailableBlocks.Reset(Rect(0, row, mElementsPerChunk, row + 1));
    std::free(mAllocatedChunks[row]);
    mAllocatedChunks[row] = nullptr;
    ++mNotAllocatedChunks;
    if (mNextNotAllocatedChunk < 0 || row < mNextNotAllocatedChunk)
        mNextNotAllocatedChunk = row;
}

int CachingAllocatorBase::freeSlots() const
{
    threading::LockableGuard guard(&mLock);
    return mAvailableBlocks.count() + keptSlots();
}

int CachingAllocatorBase::keptSlots() const
{
    threading::LockableGuard guard(&mLock);
    int kept = 0;
    for (const ThreadSlotCache* cache : mThreadCaches)
        kept += cache->size();
    return kept;
}

int CachingAllocatorBase::chunksHeld() const
{
    threading::LockableGuard guard(&mLock);
    int chunks = 0;
    for (const unsigned char* chunk : mAllocatedChunks)
        chunks += chunk != nullptr;
    return chunks;
}

} // namespace hx::mem
