#pragma once
// The calls waiting in a call-queue thread, in posting order: a ring that grows by doubling,
// so that queueing and taking a call touch no allocator once it has room. A ring that grew
// beyond the usual gives its room back when it runs empty. Changed under its owner's lock only;
// its size may also be read without the lock, as a moment's view.

#include "threading/QueuedCall.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

namespace hx::threading {

class QueuedCallRing {
public:
    QueuedCallRing() = default;
    QueuedCallRing(const QueuedCallRing&) = delete;
    QueuedCallRing& operator=(const QueuedCallRing&) = delete;
    ~QueuedCallRing()
    {
        while (!empty())
            takeFront();
    }

    bool empty() const { return size() == 0; }
    size_t size() const { return mSize.load(std::memory_order_relaxed); }

    void pushBack(QueuedCall&& call)
    {
        const size_t queued = size();
        if (queued == mCapacity)
            grow();
        new (slot(mHead + queued)) QueuedCall(std::move(call));
        mSize.store(queued + 1, std::memory_order_relaxed);
    }
    // Removes the oldest call and hands it over; the ring must not be empty.
    QueuedCall takeFront()
    {
        QueuedCall& first = *std::launder(reinterpret_cast<QueuedCall*>(slot(mHead)));
        QueuedCall taken(std::move(first));
        first.~QueuedCall();
        mHead = (mHead + 1) & (mCapacity - 1);
        const size_t left = size() - 1;
        mSize.store(left, std::memory_order_relaxed);
        if (left == 0)
            emptied();
        return taken;
    }
    void swap(QueuedCallRing& other) noexcept
    {
        std::swap(mSlots, other.mSlots);
        std::swap(mCapacity, other.mCapacity);
        std::swap(mHead, other.mHead);
        const size_t size = mSize.load(std::memory_order_relaxed);
        mSize.store(other.size(), std::memory_order_relaxed);
        other.mSize.store(size, std::memory_order_relaxed);
    }

private:
    struct Slot {
        alignas(QueuedCall) unsigned char bytes[sizeof(QueuedCall)];
    };
    // The room a new ring takes, and the most an emptied ring keeps.
    static constexpr size_t kFirstCapacity = 16;
    static constexpr size_t kKeptCapacity = 256;

    void* slot(size_t index) { return mSlots[index & (mCapacity - 1)].bytes; }
    void grow();
    void emptied();

    std::unique_ptr<Slot[]> mSlots;
    size_t mCapacity = 0; // zero or a power of two
    size_t mHead = 0;
    // Written with plain stores (the lock orders the writers), so that it costs no more than a
    // plain count.
    std::atomic<size_t> mSize{0};
};

} // namespace hx::threading
