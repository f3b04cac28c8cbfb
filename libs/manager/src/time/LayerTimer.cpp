#include "time/LayerTimer.h"

#include "FuncAndLine.h"
#include "log/FullLog.h"
#include "time/Clock.h"
#include "time/TickPacer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <ostream>

namespace hx::time {
namespace {

constexpr unsigned int kShortestTickMs = 4;

uint32_t tickQsOf(unsigned int tickMs)
{
    return (tickMs > kShortestTickMs ? tickMs : kShortestTickMs) * 1000u;
}

uint64_t nextSerial()
{
    static std::atomic<uint64_t> made{0};
    return ++made;
}

} // namespace

LayerTimer::LayerTimer(unsigned int tickMs, TickSource source)
    : ThreadObj("LayerTimer", false, true), mSerial(nextSerial()), mSource(source), mTickQs(tickQsOf(tickMs)),
      mConstructingThread(pthread_self()), mPreviousTickQs(time_qs())
{
    const int dumpPeriodTicks = static_cast<int>((mTickQs / 2 + threading::cProfileThreadPeriodMs * 1000) / mTickQs);
    mDumpEntryId = SetTimer(QUEUE_MIDDLE, 0, &LayerTimer::DumpThreadTimings, this, dumpPeriodTicks, nullptr,
                            MakeMSVCLikeFuncAndLine("hx::time::LayerTimer::LayerTimer(ACE_UINT32)", 44));
}

LayerTimer::~LayerTimer()
{
    KillTimer(mDumpEntryId);
    const State state = GetState();
    if (state == Starting || state == Running)
        FinishThread();
    // Removals requested meanwhile are carried out, and their waiters released.
    const std::lock_guard<std::recursive_timed_mutex> ticking(mTickLock);
    ProcessPendingCallbacks();
}

LayerTimer* LayerTimer::instance()
{
    return GetDynamicSingletonPtr(kDefaultTickMs);
}

unsigned int LayerTimer::SetTimer(QUEUE_POSITION position, unsigned int orderKey, TimerCallback callback,
                                  void* context, int periodTicks, const threading::Lockable* lock,
                                  const std::string& name, const SmartPtr<smart_ptr::Obj>& keepAlive)
{
    // The timer locks the entry's lock around each call: that changes the lock, not what it guards.
    threading::Lockable* entryLock = lock ? const_cast<threading::Lockable*>(lock) : &mDefaultEntryLock;
    const unsigned int id =
        mEntries.add(static_cast<unsigned int>(position), orderKey, callback, context, periodTicks, entryLock, name,
                     keepAlive);
    startThreadIfMissing();
    return id;
}

// A start that could not make the thread (a process limit, perhaps met only for a moment) is tried
// again at the next use, so that the entries set meanwhile are called once a thread can be made.
void LayerTimer::startThreadIfMissing()
{
    if (mSource != TickSource::OwnThread)
        return;
    const std::lock_guard<std::recursive_mutex> starting(mStartLock);
    if (mThreadStarted)
        return;
    Start();
    mThreadStarted = GetState() != Finished;
    if (!mThreadStarted && !mMissingThreadSaid) {
        // Said beside the log, which may have no writer thread either.
        std::fprintf(stderr, "the timer thread could not be started: time-outs and periodic calls wait until "
                             "it can be made\n");
        mMissingThreadSaid = true;
    }
}

LayerTimer::Removal LayerTimer::removeTimer(unsigned int& id)
{
    if (id == INVALID_HANDLE)
        return Removal::NoHandle;
    const unsigned int victim = id;
    id = INVALID_HANDLE;
    if (isTimerThread()) {
        mEntries.requestKill(victim, {});
        return Removal::Removed;
    }
    SmartPtr<threading::Semaphore> waiter(new threading::Semaphore);
    mEntries.requestKill(victim, waiter);
    return awaitRemoval(*waiter);
}

// Once no tick runs, the pending changes are carried out here just as the next tick would (a
// tick in the meantime may have carried them out as well): the caller of a CallerTicks timer may
// be waiting for this very thread, so that its next tick never comes, and the timer thread's
// next tick may be a whole tick away.
LayerTimer::Removal LayerTimer::awaitRemoval(threading::Semaphore& waiter)
{
    {
        std::unique_lock<std::recursive_timed_mutex> ticking(mTickLock,
                                                             std::chrono::milliseconds(kKillConfirmationMs));
        if (ticking.owns_lock())
            mEntries.processPending(upcomingTickCounter());
    }
    if (!waiter.Wait(0, false))
        return Removal::Unconfirmed;
    return waiter.GetNextEvent() == TimerEntries::kRemoved ? Removal::Removed : Removal::NotLive;
}

ErrorID LayerTimer::KillTimer(unsigned int& id, const threading::Lockable*)
{
    switch (removeTimer(id)) {
    case Removal::Removed:
        return NoError;
    case Removal::NoHandle:
        return sl_GeneralException;
    default:
        return sl_TimeOut;
    }
}

// The counter that the next tick merges new entries with; the first tick after a clock
// reading of 0 does not count.
uint32_t LayerTimer::upcomingTickCounter() const
{
    return mTickCounter.load(std::memory_order_relaxed) + (mPreviousTickQs != 0 ? 1 : 0);
}

bool LayerTimer::isTimerThread() const
{
    const pthread_t timerThread = mSource == TickSource::OwnThread ? GetSystemId() : mConstructingThread;
    return pthread_equal(pthread_self(), timerThread) != 0;
}

unsigned int LayerTimer::getTicksFromPeriodMs(unsigned int periodMs)
{
    const uint64_t tick = instance()->tickQs();
    return static_cast<unsigned int>((static_cast<uint64_t>(periodMs) * 1000 + tick / 2) / tick);
}

void LayerTimer::ProcessPendingCallbacks()
{
    mEntries.processPending(mTickCounter.load(std::memory_order_relaxed));
}

void LayerTimer::tick()
{
    const std::lock_guard<std::recursive_timed_mutex> ticking(mTickLock);
    const uint64_t now = time_qs();
    mCurrentTickQs = now;
    if (mPreviousTickQs != 0) {
        const int64_t expected = static_cast<int64_t>(mPreviousTickQs + mTickQs);
        const auto deviation = static_cast<uint32_t>(std::llabs(expected - static_cast<int64_t>(now)));
        mDeviationSumQs.fetch_add(deviation, std::memory_order_relaxed);
        if (deviation > mLargestDeviationQs.load(std::memory_order_relaxed))
            mLargestDeviationQs.store(deviation, std::memory_order_relaxed);
        mTickCounter.fetch_add(1, std::memory_order_relaxed);
    }
    mPreviousTickQs = now;
    ProcessPendingCallbacks();
    mEntries.callDue(mCurrentTickQs);
}

int32_t LayerTimer::OnBeginThread()
{
    TickPacer pacer(mTickQs, time_qs());
    do {
        tick();
        // Calls posted to the timer thread run during its sleep; a failing one must not end the
        // timers of the process, and its failure is logged as a failing entry's is.
        try {
            threading::SleepEx(pacer.nextSleepMs(time_qs()));
        } catch (const std::exception& failure) {
            FullLog(LogError).site("libs/manager/src/time/LayerTimer", __LINE__)
                << "a call posted to the timer thread failed: " << failure.what() << "\n";
        } catch (...) {
            FullLog(LogError).site("libs/manager/src/time/LayerTimer", __LINE__)
                << "a call posted to the timer thread failed with an unknown exception\n";
        }
    } while (!receivedFinishAndEmptyQueue());
    return 0;
}

void LayerTimer::DumpThreadTimings(void*, const unsigned long&)
{
    threading::Thread::dumpAllThreadTimings();
}

void LayerTimer::restartTimingPeriod()
{
    Thread::restartTimingPeriod();
    mEntries.zeroTimings();
}

std::ostream& LayerTimer::dumpTiming(std::ostream& os)
{
    struct Line {
        float usage;
        uint64_t totalQs;
        std::string text;
    };
    // the largest total first; equal totals keep entry order
    std::multimap<int64_t, Line> lines;
    for (const TimerEntries::CallBackInfo& entry : mEntries.active()) {
        const float usage = cpuUsageInPercent(static_cast<long>(entry.timing.total));
        if (usage * 6.0 < threading::cLeastUsagePercentage && entry.timing.longest < threading::cLeastFooDurationQs)
            continue;
        char text[499];
        std::snprintf(text, sizeof text, "'%s' (calls: %u, max. duration: %uqs)", entry.name.c_str(),
                      entry.timing.count, static_cast<unsigned int>(entry.timing.longest));
        lines.emplace(-static_cast<int64_t>(entry.timing.total), Line{usage, entry.timing.total, text});
    }
    Thread::dumpTiming(os);
    for (const auto& line : lines)
        os << std::endl
           << line.second.usage << "% (" << line.second.totalQs << "qs) within " << line.second.text;
    return os;
}

std::ostream& operator<<(std::ostream& os, const LayerTimer& timer)
{
    const uint32_t ticks = timer.tickCounter();
    os << "layer timer rised " << ticks << " events, herby a average variation of: "
       << timer.mDeviationSumQs.load(std::memory_order_relaxed) / (ticks ? ticks : 1)
       << "qs, max. variation: " << timer.mLargestDeviationQs.load(std::memory_order_relaxed) << "qs, currently "
       << timer.activeTimers() << " active timer(s).";
    return os;
}

} // namespace hx::time
