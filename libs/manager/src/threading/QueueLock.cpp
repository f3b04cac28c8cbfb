#include "threading/QueueLock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace hx::threading {
namespace {

static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free,
              "the kernel waits on the lock's word as a plain int");

// Spins this often before sleeping: the holder of a queue lock keeps it for a few hundred
// instructions at most, far less than a sleep and a wake-up cost.
constexpr int kSpins = 100;

int* kernelWord(std::atomic<int>& word)
{
    return reinterpret_cast<int*>(&word);
}

} // namespace

void QueueLock::lockContended()
{
    for (int spin = 0; spin < kSpins; ++spin) {
        cpuRelax();
        int expected = kFree;
        if (mState.load(std::memory_order_relaxed) == kFree &&
            mState.compare_exchange_weak(expected, kLocked, std::memory_order_acquire, std::memory_order_relaxed))
            return;
    }
    // From here on the lock is taken as "with sleepers": whoever leaves it wakes one, which
    // may be a thread that finds nobody else asleep, at the cost of one needless wake-up.
    while (mState.exchange(kLockedWithSleepers, std::memory_order_acquire) != kFree)
        syscall(SYS_futex, kernelWord(mState), FUTEX_WAIT_PRIVATE, kLockedWithSleepers, nullptr, nullptr, 0);
}

void QueueLock::wakeOneSleeper()
{
    syscall(SYS_futex, kernelWord(mState), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

} // namespace hx::threading
