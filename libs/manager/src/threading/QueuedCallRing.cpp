/*
 * Grows the ring, keeping posting order, and rewinds it once empty, freeing large storage.
 */
#include "threading/QueuedCallRing.h"

namespace hx::threading {

void QueuedCallRing::grow()
{
    const size_t capacity = mCapacity == 0 ? kFirstCapacity : mCapacity * 2;
    std::unique_ptr<Slot[]> cells(new Slot[capacity]);
    // slot() still masks with the old capacity: with head 5 of 16, i = 11 moves slot 0 to cell 11.
    for (size_t i = 0, queued = size(); i < queued; ++i) {
        QueuedCall& moved = *std::launder(reinterpret_cast<QueuedCall*>(slot(mHead + i)));
        new (cells[i].bytes) QueuedCall(std::move(moved));
        moved.~QueuedCall();
    }
    mSlots = std::move(cells);
    mCapacity = capacity;
    mHead = 0;
}

void QueuedCallRing::emptied()
{
    mHead = 0;
    if (mCapacity > kKeptCapacity) {
        mSlots.reset();
        mCapacity = 0;
    }
}

} // namespace hx::threading
