#include "time/TimerEntries.h"

#include "log/FullLog.h"
#include "time/LayerTimer.h"
#include "time/Statistic.h"

#include <algorithm>

namespace hx::time {
namespace {

constexpr uint32_t kCounterRange = 262144; // 18 bits
constexpr unsigned int kQueueBack = 2;

// Process-wide, so that ids of different timers do not repeat each other either.
std::atomic<uint32_t> gRegistrationCounter{0};

uint32_t makeId(unsigned int position, unsigned int orderKey, uint32_t counter)
{
    const uint32_t key = (position == kQueueBack ? 4095u - orderKey : orderKey) % 4096u;
    return (static_cast<uint32_t>(position & 3u) << 30) | (key << 18) | (counter % kCounterRange);
}

bool byId(const TimerEntries::CallBackInfo& a, const TimerEntries::CallBackInfo& b)
{
    return a.id < b.id;
}

} // namespace

TimerEntries::~TimerEntries()
{
    for (auto& kill : mKills)
        for (auto& waiter : kill.second)
            if (waiter)
                waiter->Release(kNotActive);
}

uint32_t TimerEntries::add(unsigned int position, unsigned int orderKey, TimerCallback callback, void* context,
                           int periodTicks, threading::Lockable* lock, const std::string& name,
                           const SmartPtr<smart_ptr::Obj>& keepAlive)
{
    if (!callback)
        return kNoId;
    CallBackInfo entry;
    entry.callback = callback;
    entry.context = context;
    entry.period = periodTicks > 0 ? periodTicks : 1;
    entry.countdown = entry.period;
    entry.lock = lock;
    entry.name = name.empty() ? "undefined" : name;
    entry.keepAlive = keepAlive;

    std::lock_guard<std::mutex> guard(mRegistrationLock);
    for (uint32_t attempt = 0; attempt < kCounterRange; ++attempt) {
        const uint32_t id = makeId(position, orderKey, gRegistrationCounter.fetch_add(1) + 1);
        if (id == kNoId || !mLiveIds.insert(id).second)
            continue;
        entry.id = id;
        mPending.push_back(std::move(entry));
        return id;
    }
    return kNoId;
}

void TimerEntries::requestKill(uint32_t id, const SmartPtr<threading::Semaphore>& waiter)
{
    std::lock_guard<std::mutex> guard(mKillLock);
    auto& waiters = mKills[id];
    if (waiter)
        waiters.push_back(waiter);
    mKillCount.store(mKills.size());
}

void TimerEntries::processPending(uint32_t tickCounter)
{
    // Entries are dropped after the locks are released: what they keep alive may register or
    // remove timers while it is destroyed.
    std::vector<CallBackInfo> removed;
    std::lock_guard<std::mutex> registration(mRegistrationLock);
    std::lock_guard<std::mutex> kills(mKillLock);
    mergePending_locked(tickCounter);
    carryOutKills_locked(removed);
}

void TimerEntries::processKills()
{
    std::vector<CallBackInfo> removed; // dropped after the locks, as in processPending
    std::lock_guard<std::mutex> registration(mRegistrationLock);
    std::lock_guard<std::mutex> kills(mKillLock);
    carryOutKills_locked(removed);
}

void TimerEntries::mergePending_locked(uint32_t tickCounter)
{
    if (mPending.empty())
        return;
    const size_t oldSize = mActive.size();
    for (CallBackInfo& entry : mPending) {
        entry.countdown = static_cast<int>(tickCounter % static_cast<uint32_t>(entry.period));
        mActive.push_back(std::move(entry));
    }
    mPending.clear();
    const auto middle = mActive.begin() + static_cast<std::ptrdiff_t>(oldSize);
    std::sort(middle, mActive.end(), byId);
    std::inplace_merge(mActive.begin(), middle, mActive.end(), byId);
    mActiveCount.store(mActive.size(), std::memory_order_relaxed);
}

void TimerEntries::carryOutKills_locked(std::vector<CallBackInfo>& removed)
{
    if (mKills.empty())
        return;
    takeKilled_locked(mActive, removed);
    takeKilled_locked(mPending, removed);
    // Every live entry is in one of the two lists, so the requests left name no live entry.
    for (auto& kill : mKills)
        for (auto& waiter : kill.second)
            if (waiter)
                waiter->Release(kNotActive);
    mKills.clear();
    mKillCount.store(0);
    mActiveCount.store(mActive.size(), std::memory_order_relaxed);
}

void TimerEntries::takeKilled_locked(std::vector<CallBackInfo>& entries, std::vector<CallBackInfo>& removed)
{
    auto kept = std::stable_partition(entries.begin(), entries.end(),
                                      [this](const CallBackInfo& entry) { return mKills.count(entry.id) == 0; });
    for (auto it = kept; it != entries.end(); ++it) {
        auto kill = mKills.find(it->id);
        for (auto& waiter : kill->second)
            if (waiter)
                waiter->Release(kRemoved);
        mKills.erase(kill);
        mLiveIds.erase(it->id);
        removed.push_back(std::move(*it));
    }
    entries.erase(kept, entries.end());
}

bool TimerEntries::killRequested(uint32_t id)
{
    if (mKillCount.load() == 0)
        return false;
    std::lock_guard<std::mutex> guard(mKillLock);
    return mKills.count(id) != 0;
}

void TimerEntries::callDue(const unsigned long& nowQs)
{
    for (CallBackInfo& entry : mActive) {
        if (entry.countdown <= 0 && !killRequested(entry.id))
            callEntry(entry, nowQs);
        // An entry whose lock stays busy keeps its overdue ticks modulo its period only.
        if (--entry.countdown <= -entry.period)
            entry.countdown += entry.period;
    }
}

void TimerEntries::callEntry(CallBackInfo& entry, const unsigned long& nowQs)
{
    if (!entry.lock->try_lock())
        return; // retried at the next tick
    {
        MonitorCallDuration monitor(entry.name, threading::cLeastFooDurationQs);
        StopWatch watch(entry.timing, true);
        callGuarded(entry, nowQs);
    }
    // Due again one period after the tick at which it first became due.
    const int overdue = -entry.countdown;
    entry.countdown = entry.period - overdue % entry.period;
    entry.lock->unlock();
}

// One failing entry must not stop the timers of the whole process.
void TimerEntries::callGuarded(CallBackInfo& entry, const unsigned long& nowQs)
{
    try {
        entry.callback(entry.context, nowQs);
    } catch (const std::exception& failure) {
        FullLog(LogError).site("libs/manager/src/time/TimerEntries", __LINE__)
            << "timer callback '" << entry.name << "' failed: " << failure.what() << "\n";
    } catch (...) {
        FullLog(LogError).site("libs/manager/src/time/TimerEntries", __LINE__)
            << "timer callback '" << entry.name << "' failed with an unknown exception\n";
    }
}

void TimerEntries::zeroTimings()
{
    for (CallBackInfo& entry : mActive)
        entry.timing = StopWatchCounter();
}

} // namespace hx::time
