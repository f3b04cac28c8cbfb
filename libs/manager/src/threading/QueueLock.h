#pragma once
// The lock of a thread's state and call queue, and the condition its waits sleep on. The lock
// is taken several times for every queued call and is almost never contended, so taking and
// leaving it uncontended is one atomic instruction each, inline; a contended lock spins
// briefly, then sleeps in the kernel.

#include <atomic>
#include <chrono>
#include <condition_variable>

namespace hx::threading {

// Lets a spinning thread wait a moment without starving its sibling on the same core.
inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

class QueueLock {
public:
    QueueLock() = default;
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;

    void lock()
    {
        int expected = kFree;
        if (!mState.compare_exchange_strong(expected, kLocked, std::memory_order_acquire,
                                            std::memory_order_relaxed))
            lockContended();
    }
    bool try_lock()
    {
        int expected = kFree;
        return mState.compare_exchange_strong(expected, kLocked, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }
    void unlock()
    {
        if (mState.exchange(kFree, std::memory_order_release) == kLockedWithSleepers)
            wakeOneSleeper();
    }

private:
    // Free, taken, or taken while another thread may sleep for it (its leaving wakes one).
    static constexpr int kFree = 0;
    static constexpr int kLocked = 1;
    static constexpr int kLockedWithSleepers = 2;

    void lockContended();
    void wakeOneSleeper();

    std::atomic<int> mState{kFree};
};

// A condition variable for waits under a QueueLock. A notification is one atomic increment,
// and one system call only while a thread sleeps; the sleeper it wakes goes on without a lock
// of the condition's own. (A general condition variable holds an inner mutex around the
// wake-up call, and a sleeper woken meanwhile on another core sleeps once more on that mutex,
// at the cost of a second pair of context switches.) Wake-ups may be spurious: waits without a
// predicate are made in loops that check the state.
class QueueCondition {
public:
    QueueCondition() = default;
    QueueCondition(const QueueCondition&) = delete;
    QueueCondition& operator=(const QueueCondition&) = delete;

    // Called with the lock held; it is left while asleep and held again on return.
    template <class Lock> void wait(Lock& lock) { sleep(lock, nullptr); }
    template <class Lock, class Predicate> void wait(Lock& lock, Predicate ready)
    {
        while (!ready())
            wait(lock);
    }
    // On the steady clock, as std::condition_variable's wait_until.
    template <class Lock, class Duration>
    std::cv_status wait_until(Lock& lock, const std::chrono::time_point<std::chrono::steady_clock, Duration>& deadline)
    {
        const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
        sleep(lock, &ns);
        return std::chrono::steady_clock::now() >= deadline ? std::cv_status::timeout : std::cv_status::no_timeout;
    }
    // Wakes every sleeper; may be called with or without the lock.
    void notify_all();

private:
    // Leaves the lock, sleeps until a notification that came after the lock was left (or the
    // absolute steady-clock deadline in nanoseconds, when given), takes the lock again.
    template <class Lock> void sleep(Lock& lock, const long long* deadlineNs)
    {
        const int seen = mSequence.load(std::memory_order_relaxed);
        mSleepers.fetch_add(1, std::memory_order_seq_cst);
        lock.unlock();
        sleepWhile(seen, deadlineNs);
        mSleepers.fetch_sub(1, std::memory_order_relaxed);
        lock.lock();
    }
    void sleepWhile(int seen, const long long* deadlineNs);

    // Counts the notifications; a sleeper sleeps only while it still reads the count it saw.
    std::atomic<int> mSequence{0};
    std::atomic<int> mSleepers{0};
};

} // namespace hx::threading
