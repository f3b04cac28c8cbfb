#pragma once
// The entry table behind the timer thread: registrations and removals from any thread are
// collected and applied at the start of the next tick by the thread that ticks (removals also
// by a thread that stands in for it between ticks), which alone reads and changes the active
// entries.

#include "smart_ptr/SmartPtr.h"
#include "threading/Locks.h"
#include "time/Statistic.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace hx::time {

using TimerCallback = void (*)(void* context, const unsigned long& nowQs);

class TimerEntries {
public:
    struct CallBackInfo {
        TimerCallback callback = nullptr;
        void* context = nullptr;
        int period = 1;
        // ticks until the next call; 0 or less means due (below 0: due but its lock was busy)
        int countdown = 1;
        threading::Lockable* lock = nullptr;
        uint32_t id = 0;
        StopWatchCounter timing;
        std::string name;
        // what the context lives in, held until the entry is removed
        SmartPtr<smart_ptr::Obj> keepAlive;
    };

    static constexpr uint32_t kNoId = 0xFFFFFFFF;
    // Events a waiting remover receives.
    static constexpr threading::EVENT kRemoved = 7;
    static constexpr threading::EVENT kNotActive = threading::kWaitTimedOut;

    TimerEntries() = default;
    // Releases every remover that still waits.
    ~TimerEntries();
    TimerEntries(const TimerEntries&) = delete;
    TimerEntries& operator=(const TimerEntries&) = delete;

    // The id is position << 30 | order key << 18 | a process-wide counter modulo 262,144; due
    // entries are called in id order. An id that a live entry holds is skipped, so ids stay
    // unique however long the process runs. kNoId for a null callback, or when every counter
    // value of that position and key is taken.
    uint32_t add(unsigned int position, unsigned int orderKey, TimerCallback callback, void* context, int periodTicks,
                 threading::Lockable* lock, const std::string& name, const SmartPtr<smart_ptr::Obj>& keepAlive);
    // Records a removal for the next tick; the waiter (may be null) then receives kRemoved,
    // or kNotActive when no live entry has the id.
    void requestKill(uint32_t id, const SmartPtr<threading::Semaphore>& waiter);

    // Ticking thread: merges the additions, then carries out the removals. New entries are
    // first due after tickCounter modulo their period ticks.
    void processPending(uint32_t tickCounter);
    // Between two ticks, by whoever stands in for the ticking thread: carries out the removals
    // only (of entries not merged yet too), so the schedule of new entries stays the next
    // tick's.
    void processKills();
    // Ticking thread: calls every due entry in id order, unless its removal is requested or
    // its lock is busy (then it is retried at every tick, keeping its schedule); then counts
    // every entry one tick down.
    void callDue(const unsigned long& nowQs);

    size_t activeCount() const { return mActiveCount.load(std::memory_order_relaxed); }
    // Ticking thread only.
    const std::vector<CallBackInfo>& active() const { return mActive; }
    void zeroTimings();

private:
    bool killRequested(uint32_t id);
    void callEntry(CallBackInfo& entry, const unsigned long& nowQs);
    static void callGuarded(CallBackInfo& entry, const unsigned long& nowQs);
    void mergePending_locked(uint32_t tickCounter);
    void carryOutKills_locked(std::vector<CallBackInfo>& removed);
    void takeKilled_locked(std::vector<CallBackInfo>& entries, std::vector<CallBackInfo>& removed);

    // Sorted by id.
    std::vector<CallBackInfo> mActive;
    std::atomic<size_t> mActiveCount{0};

    // Registration lock: pending additions and the ids of live entries (pending or active).
    std::mutex mRegistrationLock;
    std::vector<CallBackInfo> mPending;
    std::unordered_set<uint32_t> mLiveIds;

    // Kill-request lock; taken after the registration lock where both are needed.
    std::mutex mKillLock;
    std::map<uint32_t, std::vector<SmartPtr<threading::Semaphore>>> mKills;
    std::atomic<size_t> mKillCount{0};
};

} // namespace hx::time
