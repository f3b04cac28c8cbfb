#include "threading/QueueLock.h"

#include <climits>
#include <ctime>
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

void QueueCondition::notify_all()
{
    // Counted before the sleepers are read, and a sleeper counts itself before it reads the
    // count in the kernel: either this sees the sleeper or the sleeper sees the new count.
    mSequence.fetch_add(1, std::memory_order_seq_cst);
    if (mSleepers.load(std::memory_order_seq_cst) > 0)
        syscall(SYS_futex, kernelWord(mSequence), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void QueueCondition::sleepWhile(int seen, const long long* deadlineNs)
{
    if (!deadlineNs) {
        syscall(SYS_futex, kernelWord(mSequence), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
        return;
    }
    // The steady clock is the monotonic clock; the bitset wait takes an absolute time on it.
    const timespec deadline{static_cast<time_t>(*deadlineNs / 1000000000), static_cast<long>(*deadlineNs % 1000000000)};
    syscall(SYS_futex, kernelWord(mSequence), FUTEX_WAIT_BITSET_PRIVATE, seen, &deadline, nullptr,
            FUTEX_BITSET_MATCH_ANY);
}

} // namespace hx::threading
