#pragma once
// The lock of a thread's state and call queue. It is taken several times for every queued
// call and is almost never contended, so taking and leaving it uncontended is one atomic
// instruction each, inline; a contended lock spins briefly, then sleeps in the kernel.
// Waits on it go through std::condition_variable_any.

#include <atomic>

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

} // namespace hx::threading
