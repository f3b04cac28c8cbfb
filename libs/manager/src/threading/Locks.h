#pragma once
// Lock and event primitives: a recursive lock that knows its owner, a re-entrant
// reader/writer lock, the countable event that queued calls count themselves on, and a
// queue of wait results.

#include "smart_ptr/SmartPtr.h"
#include "threading/Threads.h"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/recursive_mutex.hpp>
#include <boost/thread/shared_mutex.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <mutex>
#include <utility>
#include <vector>

namespace hx::threading {

class Lockable {
public:
    virtual ~Lockable() = default;

    void lock()
    {
        mMutex.lock();
        ++mDepth;
        mOwner = pthread_self();
    }
    // Takes the lock only when that needs no waiting.
    bool try_lock()
    {
        if (!mMutex.try_lock())
            return false;
        ++mDepth;
        mOwner = pthread_self();
        return true;
    }
    void unlock()
    {
        if (mDepth == 1)
            mOwner = static_cast<pthread_t>(-1);
        --mDepth;
        mMutex.unlock();
    }
    int32_t depth() const { return mDepth; }
    pthread_t owner() const { return mOwner; }

private:
    boost::recursive_mutex mMutex;
    int32_t mDepth = 0;
    pthread_t mOwner = static_cast<pthread_t>(-1);
};

// Scoped lock of a Lockable; does nothing for a null pointer.
class LockableGuard {
public:
    explicit LockableGuard(Lockable* lockable) : mLockable(lockable)
    {
        if (mLockable)
            mLockable->lock();
    }
    ~LockableGuard()
    {
        if (mLockable)
            mLockable->unlock();
    }
    LockableGuard(const LockableGuard&) = delete;
    LockableGuard& operator=(const LockableGuard&) = delete;

private:
    Lockable* mLockable;
};

// A value that carries its own lock.
template <class T> class CreateLockableType : public Lockable, public T {
public:
    template <class... Args> explicit CreateLockableType(Args&&... args) : Lockable(), T(std::forward<Args>(args)...) {}
};

// A shared lock that is re-entrant for readers and writers: it records which threads read
// (any number of them) and which one writes.
class ReaderWriterLockable {
public:
    virtual ~ReaderWriterLockable() = default;

    // False, taking nothing, when the calling thread already reads or writes this lock.
    bool acquire_read() const;
    void release_read() const;
    void acquire_write() const;
    void release_write() const;
    bool IsRdLocked() const;
    bool IsWrLocked() const;

private:
    friend class UpgradeReaderLock;
    // Index of the thread among the readers, or -1; the caller holds the inner mutex.
    int FindThread_locked(pthread_t thread) const;

    mutable std::vector<pthread_t> mReaders;
    mutable pthread_t mWriter = static_cast<pthread_t>(-1);
    mutable boost::shared_mutex mShared;
    mutable int32_t mReaderCount = 0;
    mutable int32_t mWriteDepth = 0;
    mutable std::mutex mInner;
};

// Scoped write lock for a thread that may already hold a read hold: the read hold is given
// up first and taken again afterwards.
class UpgradeReaderLock {
public:
    explicit UpgradeReaderLock(const ReaderWriterLockable* lock);
    virtual ~UpgradeReaderLock();
    UpgradeReaderLock(const UpgradeReaderLock&) = delete;
    UpgradeReaderLock& operator=(const UpgradeReaderLock&) = delete;

private:
    const ReaderWriterLockable* mLock;
    bool mReleasedRead = false;
};

// Counts outstanding queued calls; when the count falls to zero it wakes the thread that
// waits on it, whose wait then answers the event's code.
class CountableEvent : public smart_ptr::Obj {
public:
    explicit CountableEvent(int32_t code) : mCode(code) {}

    void IncrementTicks() { mCount.fetch_add(1); }
    void DecrementTicks();
    // Counts down only from the expected count (atomically); true when it did.
    bool DecrementTicksIf(int32_t expected);
    void reset();
    void connect(ThreadObj* waiter);
    void disconnect(ThreadObj* waiter);

    int32_t getCode() const { return mCode; }
    int32_t getCount() const { return mCount.load(); }

private:
    const int32_t mCode;
    boost::mutex mMutex;
    std::atomic<int32_t> mCount{0};
    ThreadObj* mWaiter = nullptr;
};

// "CountableEvent { this=0x<address> cnt=<count>}"
std::ostream& operator<<(std::ostream& os, const CountableEvent& event);

// A queue of wait results that threads release and another thread waits for.
class Semaphore : public smart_ptr::Obj {
public:
    // Waits until an event is queued; false on time-out (with appendTimeout, the time-out
    // result 2 is queued first).
    bool Wait(unsigned long ms, bool appendTimeout);
    void Wait();
    void Release(EVENT event);
    void Release();
    // The oldest event, 0 when none is queued.
    EVENT GetNextEvent();
    size_t GetPendingEvents() const;
    size_t GetPendingEvents(EVENT event) const;

private:
    std::deque<EVENT> mEvents;
    mutable boost::mutex mMutex;
    boost::condition_variable_any mCondition;
};

} // namespace hx::threading
