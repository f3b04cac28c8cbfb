/*
 * Provides a reader-writer lock that a thread may re-enter, an upgrade from reading to writing, a
 * counter that signals a waiting thread at zero, and a queue of events to wait on. In the
 * reader-writer lock a shared mutex does the blocking, while an inner mutex guards the records of
 * who reads and writes. Re-entrance and the upgrade are both decided from those records.
 */
#include "threading/Locks.h"

#include <boost/chrono.hpp>

#include <algorithm>
#include <ostream>

namespace hx::threading {

// ---------------------------------------------------------------------------------------
// ReaderWriterLockable: the reader table grows as needed, so every reader keeps its
// re-entrance however many threads read at once.

int ReaderWriterLockable::FindThread_locked(pthread_t thread) const
{
    // The caller holds mInner. With readers A, B, C a search for B gives 1; slot 0 is valid, so
    // callers test for >= 0.
    auto it = std::find_if(mReaders.begin(), mReaders.end(), [thread](pthread_t t) { return pthread_equal(t, thread); });
    return it == mReaders.end() ? -1 : static_cast<int>(it - mReaders.begin());
}

// A free lock is taken with one pass through the inner mutex: trying the shared mutex never
// waits, so it may run under the inner mutex; only a lock that is taken waits outside it.
bool ReaderWriterLockable::acquire_read() const
{
    const pthread_t self = pthread_self();
    std::unique_lock<std::mutex> guard(mInner);
    // False means that nothing was taken, because this thread already reads or writes; such a call
    // must not be paired with release_read.
    if (FindThread_locked(self) >= 0 || (mWriteDepth > 0 && pthread_equal(mWriter, self)))
        return false;
    if (!mShared.try_lock_shared()) {
        // Holders need mInner to release, so waiting with it held would deadlock.
        guard.unlock();
        mShared.lock_shared();
        guard.lock();
    }
    mReaders.push_back(self);
    ++mReaderCount;
    return true;
}

void ReaderWriterLockable::release_read() const
{
    {
        std::lock_guard<std::mutex> guard(mInner);
        const int slot = FindThread_locked(pthread_self());
        if (slot >= 0)
            mReaders.erase(mReaders.begin() + slot);
        --mReaderCount;
    }
    mShared.unlock_shared();
}

void ReaderWriterLockable::acquire_write() const
{
    const pthread_t self = pthread_self();
    std::unique_lock<std::mutex> guard(mInner);
    // A nested write only raises the depth: two acquisitions make 2, and the first release leaves
    // 1 with the lock still held.
    if (mWriteDepth > 0 && pthread_equal(mWriter, self)) {
        ++mWriteDepth;
        return;
    }
    if (!mShared.try_lock()) {
        guard.unlock();
        mShared.lock();
        guard.lock();
    }
    mWriter = self;
    mWriteDepth = 1;
}

void ReaderWriterLockable::release_write() const
{
    {
        std::lock_guard<std::mutex> guard(mInner);
        if (mWriteDepth > 1) {
            --mWriteDepth;
            return;
        }
        // Cleared before the shared mutex is freed; done afterwards, it could wipe out the next
        // writer's entry.
        mWriter = static_cast<pthread_t>(-1);
        mWriteDepth = 0;
    }
    mShared.unlock();
}

bool ReaderWriterLockable::IsRdLocked() const
{
    std::lock_guard<std::mutex> guard(mInner);
    return FindThread_locked(pthread_self()) >= 0;
}

bool ReaderWriterLockable::IsWrLocked() const
{
    std::lock_guard<std::mutex> guard(mInner);
    return mWriteDepth > 0 && pthread_equal(mWriter, pthread_self());
}

UpgradeReaderLock::UpgradeReaderLock(const ReaderWriterLockable* lock) : mLock(lock)
{
    {
        std::lock_guard<std::mutex> guard(mLock->mInner);
        mReleasedRead = mLock->FindThread_locked(pthread_self()) >= 0;
    }
    // The thread's own shared hold would block its write lock, so it goes first. Another writer
    // may run in between, so anything read earlier must be read again.
    if (mReleasedRead)
        mLock->release_read();
    mLock->acquire_write();
}

UpgradeReaderLock::~UpgradeReaderLock()
{
    // The write lock goes first: under it, acquire_read would return false and record no reader.
    mLock->release_write();
    if (mReleasedRead)
        mLock->acquire_read();
}

// ---------------------------------------------------------------------------------------
// CountableEvent

void CountableEvent::DecrementTicks()
{
    boost::lock_guard<boost::mutex> guard(mMutex);
    // fetch_sub gives the old value, so 1 means zero was reached. Signalling under mMutex keeps
    // disconnect from returning while the waiter is in use.
    if (mCount.fetch_sub(1) == 1 && mWaiter)
        mWaiter->signalTask();
}

bool CountableEvent::DecrementTicksIf(int32_t expected)
{
    boost::lock_guard<boost::mutex> guard(mMutex);
    // With expected 3, a count of 3 becomes 2 without a signal, and a count of 2 stays unchanged.
    if (!mCount.compare_exchange_strong(expected, expected - 1))
        return false;
    if (expected == 1 && mWaiter)
        mWaiter->signalTask();
    return true;
}

void CountableEvent::reset()
{
    boost::lock_guard<boost::mutex> guard(mMutex);
    // Does not signal the waiter, unlike a decrement to zero.
    mCount.store(0);
}

void CountableEvent::connect(ThreadObj* waiter)
{
    boost::lock_guard<boost::mutex> guard(mMutex);
    mWaiter = waiter;
}

void CountableEvent::disconnect(ThreadObj*)
{
    boost::lock_guard<boost::mutex> guard(mMutex);
    mWaiter = nullptr;
}

std::ostream& operator<<(std::ostream& os, const CountableEvent& event)
{
    const std::ios::fmtflags flags = os.flags();
    os << "CountableEvent { this=0x" << std::hex << reinterpret_cast<uintptr_t>(&event) << " cnt=" << std::dec
       << event.getCount() << "}";
    os.flags(flags);
    return os;
}

// ---------------------------------------------------------------------------------------
// Semaphore

bool Semaphore::Wait(unsigned long ms, bool appendTimeout)
{
    // One fixed deadline keeps early wake-ups from extending the wait.
    const auto deadline = boost::chrono::steady_clock::now() + boost::chrono::milliseconds(ms);
    boost::unique_lock<boost::mutex> lock(mMutex);
    while (mEvents.empty()) {
        // An event that arrives just as time runs out still counts as success. It stays queued
        // until GetNextEvent takes it.
        if (mCondition.wait_until(lock, deadline) == boost::cv_status::timeout && mEvents.empty()) {
            if (appendTimeout)
                mEvents.push_back(kWaitTimedOut);
            return false;
        }
    }
    return true;
}

void Semaphore::Wait()
{
    boost::unique_lock<boost::mutex> lock(mMutex);
    mCondition.wait(lock, [this] { return !mEvents.empty(); });
}

void Semaphore::Release(EVENT event)
{
    {
        boost::lock_guard<boost::mutex> guard(mMutex);
        mEvents.push_back(event);
    }
    mCondition.notify_all();
}

void Semaphore::Release()
{
    {
        boost::lock_guard<boost::mutex> guard(mMutex);
        mEvents.push_back(0);
    }
    mCondition.notify_all();
}

EVENT Semaphore::GetNextEvent()
{
    boost::lock_guard<boost::mutex> guard(mMutex);
    // Release without an argument queues 0 too, so this result alone does not prove the queue was
    // empty.
    if (mEvents.empty())
        return 0;
    const EVENT event = mEvents.front();
    mEvents.pop_front();
    return event;
}

size_t Semaphore::GetPendingEvents() const
{
    boost::lock_guard<boost::mutex> guard(mMutex);
    return mEvents.size();
}

size_t Semaphore::GetPendingEvents(EVENT event) const
{
    boost::lock_guard<boost::mutex> guard(mMutex);
    return static_cast<size_t>(std::count(mEvents.begin(), mEvents.end(), event));
}

} // namespace hx::threading
