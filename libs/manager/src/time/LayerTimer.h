#pragma once
// The process's timer thread "LayerTimer": it wakes every tick (16 ms) and calls the
// registered entries that are due, one after the other, on its own thread. Callbacks must be
// short: they post work elsewhere or do a little work themselves.

#include "ErrorID.h"
#include "manager.h"
#include "threading/Threads.h"
#include "time/TimerEntries.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>

namespace hx::threading {

// A timer call that lasts longer is listed in the timing dump.
constexpr uint32_t cLeastFooDurationQs = 50000;
// Period of the timing-dump entry.
constexpr uint32_t cProfileThreadPeriodMs = 1000;

} // namespace hx::threading

namespace hx::time {

class LayerTimer : public threading::ThreadObj, public ISingleton<LayerTimer> {
public:
    enum QUEUE_POSITION { QUEUE_FRONT = 0, QUEUE_MIDDLE = 1, QUEUE_BACK = 2 };
    // A handle variable that holds no timer.
    static constexpr unsigned int INVALID_HANDLE = TimerEntries::kNoId;
    static constexpr unsigned int kDefaultTickMs = 16;
    // How long KillTimer waits for the timer thread to confirm a removal.
    static constexpr unsigned int kKillConfirmationMs = 500;

    // OwnThread: the thread starts with the first registration (the constructor's own), or, when
    // it could not be made then, with the first use after.
    // CallerTicks: no thread; whoever constructed the timer drives it with tick(), and
    // counts as the timer thread (tests step timers this way, tick by tick). With either, a
    // removal that another thread asks for while no tick runs is carried out at once.
    enum class TickSource { OwnThread, CallerTicks };

    // A tick of tickMs, at least 4 ms.
    explicit LayerTimer(unsigned int tickMs, TickSource source = TickSource::OwnThread);
    // Stops and joins the thread; must not run on the timer thread itself.
    ~LayerTimer() override;

    // The process's timer, created with a 16 ms tick on first use.
    static LayerTimer* instance();

    // Registers an entry called every periodTicks ticks (at least 1) on the timer thread, in
    // id order within a tick, while it holds the given lock (try-locked; the timer's default
    // entry lock when null). The entry holds keepAlive until it is removed. Any thread.
    unsigned int SetTimer(QUEUE_POSITION position, unsigned int orderKey, TimerCallback callback, void* context,
                          int periodTicks, const threading::Lockable* lock, const std::string& name,
                          const SmartPtr<smart_ptr::Obj>& keepAlive = {});
    // What a removal came to; only Unconfirmed leaves a call of the entry possible.
    enum class Removal {
        Removed,     // the entry is gone and none of its calls runs any more
        NotLive,     // no live entry had the id, so nothing of it can be called
        Unconfirmed, // not confirmed within 500 ms: a call may be running or still come once
        NoHandle,    // the id was INVALID_HANDLE
    };
    // Sets id to INVALID_HANDLE and removes the entry. On the timer thread the entry is not
    // called again from then on and goes at the next tick; another thread waits, at most
    // 500 ms, until the ticking thread is between two ticks, and carries the removal out
    // itself. An unconfirmed request is carried out at a later tick.
    Removal removeTimer(unsigned int& id);
    // removeTimer as an error code: NoError when removed, sl_GeneralException for
    // INVALID_HANDLE, sl_TimeOut when not confirmed or no live entry had the id.
    ErrorID KillTimer(unsigned int& id, const threading::Lockable* lock = nullptr);

    // (periodMs * 1000 + tick / 2) / tick of the process's timer, without overflow.
    static unsigned int getTicksFromPeriodMs(unsigned int periodMs);
    unsigned int tickQs() const { return mTickQs; }

    // One tick: merges additions, carries out removals, calls the due entries. The timer
    // thread's own loop, or the caller of a CallerTicks timer.
    void tick();
    void ProcessPendingCallbacks();

    int32_t OnBeginThread() override;
    // Timing-dump entry: restarts the timing period of every registered thread.
    static void DumpThreadTimings(void* timer, const unsigned long& nowQs);
    // Timer thread only (the timing dump calls them there).
    void restartTimingPeriod() override;
    std::ostream& dumpTiming(std::ostream& os) override;

    // Starts the timer thread unless it runs or ran already; a thread that cannot be made is
    // tried again at the next call. Nothing for a CallerTicks timer. Any thread.
    void startThreadIfMissing();

    // Which of the process's timers this is: no two share a number in the process's life, also
    // when one is made where an earlier one was.
    uint64_t serial() const { return mSerial; }
    uint32_t tickCounter() const { return mTickCounter.load(std::memory_order_relaxed); }
    size_t activeTimers() const { return mEntries.activeCount(); }

private:
    friend std::ostream& operator<<(std::ostream& os, const LayerTimer& timer);

    bool isTimerThread() const;
    uint32_t upcomingTickCounter() const;
    Removal awaitRemoval(threading::Semaphore& waiter);

    TimerEntries mEntries;
    const uint64_t mSerial;
    const TickSource mSource;
    const uint32_t mTickQs;
    const pthread_t mConstructingThread;
    // Whether the thread was made, and whether its failure was said, under the start lock;
    // recursive, as a failed start logs, and the log may set timers.
    std::recursive_mutex mStartLock;
    bool mThreadStarted = false;
    bool mMissingThreadSaid = false;
    // held around the call of every entry registered without a lock of its own
    threading::Lockable mDefaultEntryLock;
    // Held by every tick, so that another thread may stand in for the ticking one while none
    // runs; recursive, as what a removed entry keeps alive may remove timers when it goes.
    std::recursive_timed_mutex mTickLock;

    // written by the ticking thread only
    uint64_t mPreviousTickQs;
    unsigned long mCurrentTickQs = 0;
    std::atomic<uint32_t> mTickCounter{1};
    std::atomic<uint32_t> mDeviationSumQs{0};
    std::atomic<uint32_t> mLargestDeviationQs{0};

    unsigned int mDumpEntryId = INVALID_HANDLE;
};

// "layer timer rised <ticks> events, herby a average variation of: <qs>qs, max. variation:
// <qs>qs, currently <n> active timer(s)."
std::ostream& operator<<(std::ostream& os, const LayerTimer& timer);

} // namespace hx::time
