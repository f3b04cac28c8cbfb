#include "mem/CachingAllocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace hx::mem {
namespace {

constexpr size_t kHeaderSize = 8;
// The row of a slot that came from the heap because its object was larger than the slots.
constexpr uint32_t kHeapRow = 0xFFFFFFFF;

struct SlotHeader {
    uint32_t row;
    uint32_t column;
};

size_t slotSizeFor(size_t elementSize) { return (elementSize + 12 + 7) / 8 * 8; }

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

CachingAllocatorBase::CachingAllocatorBase(size_t elementSize, int32_t rowStep, size_t chunkSize)
    : mNextFreeBlock(Point(0, 0), mAvailableBlocks.grid()), mElementSize(elementSize),
      mSlotSize(slotSizeFor(elementSize)), mChunkSize(chunkSize), mRowStep(rowStep > 0 ? rowStep : 1),
      mElementsPerChunk(static_cast<int32_t>(chunkSize / slotSizeFor(elementSize)))
{
}

void* CachingAllocatorBase::allocate(size_t size)
{
    if (size > mElementSize || mElementsPerChunk == 0)
        return heapAllocate(size);
    threading::LockableGuard guard(&mLock);
    if (mAvailableBlocks.count() == 0) {
        if (mNotAllocatedChunks == 0)
            addChunkRows();
        allocateChunk();
    }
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
    if (!chunk)
        throw std::bad_alloc();
    for (int32_t column = 0; column < mElementsPerChunk; ++column)
        *reinterpret_cast<SlotHeader*>(chunk + static_cast<size_t>(column) * mSlotSize) =
            SlotHeader{static_cast<uint32_t>(row), static_cast<uint32_t>(column)};
    mAllocatedChunks[row] = chunk;
    mAvailableBlocks.Set(Rect(0, row, mElementsPerChunk, row + 1));
    mNextFreeBlock = BitArray::iterator(Point(0, row), mAvailableBlocks.grid());
    --mNotAllocatedChunks;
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
    const SlotHeader header = *headerOf(object);
    if (header.row == kHeapRow) {
        std::free(headerOf(object));
        return;
    }
    threading::LockableGuard guard(&mLock);
    const int32_t row = static_cast<int32_t>(header.row);
    const int32_t column = static_cast<int32_t>(header.column);
    mAvailableBlocks.Set(header.column, header.row);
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
    return mAvailableBlocks.count();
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
