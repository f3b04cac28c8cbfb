#include "LibraryLifetime.h"
#include "delegate/QueuedCalls.h"
#include "support/ConsoleLog.h"
#include "support/SteppedTimer.h"
#include "support/TestProgramRerun.h"
#include "support/ThreadLimit.h"
#include "support/Worker.h"
#include "threading/Locks.h"
#include "threading/Posting.h"
#include "time/Clock.h"
#include "time/LayerTimer.h"
#include "time/TestClock.h"
#include "time/TickPacer.h"
#include "time/TimeOutTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using hx::time::LayerTimer;
using test_support::ConsoleLog;
using test_support::SteppedTimer;
using test_support::Worker;

namespace {

// What a recording entry writes down at each call.
struct Recorder {
    std::vector<std::string> calls;
    std::vector<uint32_t> ticks;
};

struct Probe {
    Recorder* recorder;
    std::string name;
    LayerTimer* timer;
};

void record(void* context, const unsigned long&)
{
    auto* probe = static_cast<Probe*>(context);
    probe->recorder->calls.push_back(probe->name);
    probe->recorder->ticks.push_back(probe->timer->tickCounter());
}

unsigned int addProbe(LayerTimer& timer, Probe& probe, int periodTicks,
                      LayerTimer::QUEUE_POSITION position = LayerTimer::QUEUE_MIDDLE, unsigned int key = 0,
                      const hx::threading::Lockable* lock = nullptr)
{
    return timer.SetTimer(position, key, &record, &probe, periodTicks, lock, probe.name);
}

class LayerTimerTest : public ::testing::Test {
protected:
    SteppedTimer stepped;
    LayerTimer& timer = stepped.timer();
    Recorder recorder;
};

} // namespace

TEST_F(LayerTimerTest, IdsCarryPositionAndOrderKey)
{
    Probe probe{&recorder, "p", &timer};
    const unsigned int front = addProbe(timer, probe, 1, LayerTimer::QUEUE_FRONT, 99);
    const unsigned int middle = addProbe(timer, probe, 1, LayerTimer::QUEUE_MIDDLE, 16);
    const unsigned int back = addProbe(timer, probe, 1, LayerTimer::QUEUE_BACK, 0);
    EXPECT_EQ(front >> 18, 99u);
    EXPECT_EQ(middle >> 18, (1u << 12) | 16u);
    EXPECT_EQ(back >> 18, (2u << 12) | 4095u); // a larger key is called earlier
    EXPECT_NE(front & 0x3FFFF, middle & 0x3FFFF);
}

TEST_F(LayerTimerTest, DueEntriesAreCalledInIdOrder)
{
    Probe back0{&recorder, "back0", &timer}, back5{&recorder, "back5", &timer}, middleA{&recorder, "middleA", &timer},
        front{&recorder, "front", &timer}, middleB{&recorder, "middleB", &timer};
    addProbe(timer, back0, 1, LayerTimer::QUEUE_BACK, 0);
    addProbe(timer, back5, 1, LayerTimer::QUEUE_BACK, 5);
    addProbe(timer, middleA, 1);
    addProbe(timer, front, 1, LayerTimer::QUEUE_FRONT, 99);
    addProbe(timer, middleB, 1);
    stepped.ticks(1);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"front", "middleA", "middleB", "back5", "back0"}));
}

TEST_F(LayerTimerTest, TicksFromPeriods)
{
    struct Case {
        unsigned int periodMs;
        unsigned int ticks;
    } cases[] = {{1000, 63}, {5000, 313}, {500, 31}, {50, 3}, {0, 0}, {7, 0}, {8, 1}, {129600000, 8100000},
                 {0xFFFFFFFF, static_cast<unsigned int>((0xFFFFFFFFull * 1000 + 8000) / 16000)}};
    for (const Case& c : cases)
        EXPECT_EQ(LayerTimer::getTicksFromPeriodMs(c.periodMs), c.ticks) << c.periodMs;
}

TEST_F(LayerTimerTest, EntryIsCalledEveryPeriodFromItsFirstDueTick)
{
    Probe probe{&recorder, "every63", &timer};
    addProbe(timer, probe, 63);
    stepped.ticks(63 * 3);
    ASSERT_EQ(recorder.ticks.size(), 3u);
    EXPECT_LE(recorder.ticks[0] - 1, 63u); // the first call within one period
    EXPECT_EQ(recorder.ticks[1] - recorder.ticks[0], 63u);
    EXPECT_EQ(recorder.ticks[2] - recorder.ticks[1], 63u);
}

TEST_F(LayerTimerTest, PeriodsBelowOneTickCountAsOne)
{
    Probe zero{&recorder, "zero", &timer}, negative{&recorder, "negative", &timer};
    addProbe(timer, zero, 0);
    addProbe(timer, negative, -5);
    stepped.ticks(3);
    EXPECT_EQ(recorder.calls.size(), 6u);
}

TEST_F(LayerTimerTest, KillTimerResetsTheHandleAndRefusesAnEmptyOne)
{
    Probe probe{&recorder, "p", &timer};
    unsigned int handle = addProbe(timer, probe, 1);
    stepped.ticks(1);
    EXPECT_EQ(timer.KillTimer(handle), hx::NoError); // the timer thread itself does not wait
    EXPECT_EQ(handle, LayerTimer::INVALID_HANDLE);
    EXPECT_EQ(timer.KillTimer(handle), hx::sl_GeneralException);
    stepped.ticks(3);
    EXPECT_EQ(recorder.calls.size(), 1u);
}

namespace {

struct Killer {
    LayerTimer* timer;
    unsigned int victim;
};

void killVictim(void* context, const unsigned long&)
{
    auto* killer = static_cast<Killer*>(context);
    killer->timer->KillTimer(killer->victim);
}

} // namespace

TEST_F(LayerTimerTest, EntryRemovedByAnEarlierEntryOfTheSameTickIsNotCalled)
{
    Probe victim{&recorder, "victim", &timer};
    Killer killer{&timer, LayerTimer::INVALID_HANDLE};
    timer.SetTimer(LayerTimer::QUEUE_FRONT, 0, &killVictim, &killer, 1, nullptr, "killer");
    killer.victim = addProbe(timer, victim, 1, LayerTimer::QUEUE_BACK, 0);
    stepped.ticks(2);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(LayerTimerTest, RemovalFromAnotherThreadIsConfirmedAtTheNextTick)
{
    Probe probe{&recorder, "p", &timer};
    unsigned int live = addProbe(timer, probe, 1);
    unsigned int unknown = live ^ 0x3FFFF;
    stepped.ticks(1);
    std::atomic<int> done{0};
    hx::ErrorID liveResult = hx::sl_GeneralException, unknownResult = hx::NoError;
    std::thread remover([&] {
        liveResult = timer.KillTimer(live);
        unknownResult = timer.KillTimer(unknown);
        done = 1;
    });
    while (!done)
        stepped.ticks(1);
    remover.join();
    EXPECT_EQ(liveResult, hx::NoError);
    EXPECT_EQ(unknownResult, hx::sl_TimeOut); // no live entry had the id
    EXPECT_EQ(live, LayerTimer::INVALID_HANDLE);
    EXPECT_EQ(timer.activeTimers(), 1u); // the timing-dump entry
}

TEST_F(LayerTimerTest, RemovalFromAnotherThreadBetweenTicksIsCarriedOutAtOnce)
{
    Probe gone{&recorder, "gone", &timer}, early{&recorder, "early", &timer}, late{&recorder, "late", &timer};
    unsigned int active = addProbe(timer, gone, 1);
    stepped.ticks(1);
    recorder = Recorder();
    unsigned int pending = addProbe(timer, gone, 1);
    addProbe(timer, early, 10);
    Worker remover("remover");
    unsigned int unknown = active ^ 0x3FFFF;
    hx::ErrorID results[2] = {hx::sl_GeneralException, hx::sl_GeneralException};
    std::optional<LayerTimer::Removal> unknownResult;
    remover.run([&] {
        results[0] = timer.KillTimer(active);
        results[1] = timer.KillTimer(pending);
        unknownResult = timer.removeTimer(unknown);
    });
    // no tick came in between
    EXPECT_EQ(results[0], hx::NoError);
    EXPECT_EQ(results[1], hx::NoError);
    EXPECT_EQ(unknownResult, LayerTimer::Removal::NotLive);
    EXPECT_EQ(timer.activeTimers(), 2u); // the timing-dump entry and "early"
    addProbe(timer, late, 10);
    stepped.ticks(10);
    // merged ahead of the tick, "early" keeps the schedule that the tick would have given it
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"early", "late"}));
    ASSERT_EQ(recorder.ticks.size(), 2u);
    EXPECT_EQ(recorder.ticks[0], recorder.ticks[1]);
}

namespace {

// Runs its call at the first tick only.
struct FirstTickCall {
    std::function<void()> call;
};

void callAtFirstTick(void* context, const unsigned long&)
{
    auto* first = static_cast<FirstTickCall*>(context);
    if (first->call)
        std::exchange(first->call, nullptr)();
}

} // namespace

TEST_F(LayerTimerTest, RemovalWhileATickRunsTooLongIsUnconfirmedAndCarriedOutAtTheNextTick)
{
    Probe victim{&recorder, "victim", &timer};
    unsigned int victimId = addProbe(timer, victim, 1, LayerTimer::QUEUE_BACK);
    Worker remover("remover");
    std::optional<LayerTimer::Removal> result;
    // Earlier in the same tick as the victim, the ticking thread waits for the remover.
    FirstTickCall stall{[&] { remover.run([&] { result = timer.removeTimer(victimId); }); }};
    timer.SetTimer(LayerTimer::QUEUE_FRONT, 0, &callAtFirstTick, &stall, 1, nullptr, "stall");
    stepped.ticks(1);
    EXPECT_EQ(result, LayerTimer::Removal::Unconfirmed);
    EXPECT_TRUE(recorder.calls.empty()) << "the request holds later in the same tick all the same";
    stepped.ticks(1);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(timer.activeTimers(), 2u) << "the timing-dump entry and the stall";
}

TEST_F(LayerTimerTest, EntryWithABusyLockIsRetriedAndKeepsItsSchedule)
{
    hx::threading::Lockable lock;
    Probe probe{&recorder, "locked", &timer};
    addProbe(timer, probe, 10, LayerTimer::QUEUE_MIDDLE, 0, &lock);
    stepped.ticks(10);
    ASSERT_EQ(recorder.ticks.size(), 1u);
    const uint32_t firstDue = recorder.ticks[0];

    Worker holder("holder");
    holder.run([&] { lock.lock(); });
    // due again at firstDue + 10, and two more ticks, while the worker holds the lock
    stepped.ticks(static_cast<int>(firstDue + 12 - timer.tickCounter()));
    EXPECT_EQ(recorder.ticks.size(), 1u);
    holder.run([&] { lock.unlock(); });
    stepped.ticks(1);
    ASSERT_EQ(recorder.ticks.size(), 2u);
    EXPECT_EQ(recorder.ticks[1], firstDue + 13);
    stepped.ticks(7);
    ASSERT_EQ(recorder.ticks.size(), 3u);
    EXPECT_EQ(recorder.ticks[2], firstDue + 20); // one period after the tick it was due at
}

TEST_F(LayerTimerTest, IdsStayUniquePastTheCounterRange)
{
    Probe live{&recorder, "live", &timer};
    const unsigned int liveId = addProbe(timer, live, 1);
    stepped.ticks(1);

    // Register and remove entries at the same position and key until the 18-bit counter has
    // come round to the live entry's value and beyond.
    auto noop = [](void*, const unsigned long&) {};
    const int batch = 4096;
    for (int round = 0; round < 262144 / batch + 1; ++round) {
        std::vector<unsigned int> handles;
        for (int i = 0; i < batch; ++i) {
            handles.push_back(timer.SetTimer(LayerTimer::QUEUE_MIDDLE, 0, noop, nullptr, 1000, nullptr, "short"));
            ASSERT_NE(handles.back(), liveId);
            ASSERT_NE(handles.back(), LayerTimer::INVALID_HANDLE);
        }
        stepped.ticks(1);
        for (unsigned int& handle : handles)
            timer.KillTimer(handle);
        stepped.ticks(1);
    }
    EXPECT_EQ(timer.activeTimers(), 2u);
    recorder.calls.clear();
    stepped.ticks(1);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"live"});
}

TEST_F(LayerTimerTest, ThrowingEntryDoesNotStopTheOthers)
{
    ConsoleLog log(1); // keeps the stepped timer as the process's timer
    Probe probe{&recorder, "after", &timer};
    timer.SetTimer(
        LayerTimer::QUEUE_FRONT, 0, [](void*, const unsigned long&) { throw std::runtime_error("entry failed"); },
        nullptr, 1, nullptr, "thrower");
    timer.SetTimer(
        LayerTimer::QUEUE_FRONT, 1, [](void*, const unsigned long&) { throw 7; }, nullptr, 1, nullptr, "odd");
    addProbe(timer, probe, 1);
    stepped.ticks(2);
    EXPECT_EQ(recorder.calls.size(), 2u);
    const std::string text = log.take();
    EXPECT_NE(text.find("libs/manager/src/time/TimerEntries("), std::string::npos) << text;
    EXPECT_NE(text.find(": timer callback 'thrower' failed: entry failed\n"), std::string::npos) << text;
    EXPECT_NE(text.find(": timer callback 'odd' failed with an unknown exception\n"), std::string::npos) << text;
}

TEST_F(LayerTimerTest, OverdueCallsAreLoggedUnderTheirName)
{
    ConsoleLog log(4);
    timer.SetTimer(
        LayerTimer::QUEUE_MIDDLE, 0, [](void*, const unsigned long&) { hx::time::test_clock::advance(50001); },
        nullptr, 1, nullptr, "slow entry");
    timer.SetTimer(
        LayerTimer::QUEUE_MIDDLE, 1, [](void*, const unsigned long&) { hx::time::test_clock::advance(50000); },
        nullptr, 1, nullptr, "just in time");
    stepped.ticks(1);
    const std::string text = log.take();
    EXPECT_NE(text.find("libs/manager/src/time/Statistic(118): P-T: $"), std::string::npos) << text;
    EXPECT_NE(text.find("call too 'slow entry' lasts for more than 50ms, (cpu usage 0%, (kernel: 0%, user: 0%))\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("just in time"), std::string::npos) << text;
}

TEST_F(LayerTimerTest, CallbackReceivesTheTickTime)
{
    static unsigned long seen = 0;
    timer.SetTimer(
        LayerTimer::QUEUE_MIDDLE, 0, [](void*, const unsigned long& nowQs) { seen = nowQs; }, nullptr, 1, nullptr,
        "clock");
    stepped.ticks(1);
    EXPECT_EQ(seen, hx::time::time_qs());
}

TEST_F(LayerTimerTest, TimingDumpListsLongCallsUnderTheirName)
{
    timer.SetTimer(
        LayerTimer::QUEUE_MIDDLE, 0, [](void*, const unsigned long&) { hx::time::test_clock::advance(60000); },
        nullptr, 1000, nullptr, "");
    stepped.ticks(1000);
    std::ostringstream dump;
    timer.dumpTiming(dump);
    EXPECT_NE(dump.str().find("qs) within 'undefined' (calls: 1, max. duration: 60000qs)"), std::string::npos)
        << dump.str();
    EXPECT_EQ(dump.str().find("LayerTimer::LayerTimer (Line 44)"), std::string::npos); // short calls are left out

    timer.restartTimingPeriod();
    std::ostringstream afterRestart;
    timer.dumpTiming(afterRestart);
    EXPECT_EQ(afterRestart.str().find("undefined"), std::string::npos);
}

TEST_F(LayerTimerTest, StatisticsText)
{
    Probe probe{&recorder, "p", &timer};
    addProbe(timer, probe, 1);
    stepped.ticks(4);
    std::ostringstream text;
    text << timer;
    EXPECT_EQ(text.str(), "layer timer rised 5 events, herby a average variation of: 0qs, max. variation: 0qs, "
                          "currently 2 active timer(s).");
}

TEST(LayerTimerThreadTest, EntriesRunOnTheTimerThreadAndRemovalsAreConfirmed)
{
    LayerTimer::ReleaseSingleton();
    LayerTimer* timer = LayerTimer::instance();
    struct Seen {
        SmartPtr<hx::threading::CountableEvent> called{new hx::threading::CountableEvent(1)};
        std::string threadName;
    } seen;
    seen.called->IncrementTicks();
    unsigned int handle = timer->SetTimer(
        LayerTimer::QUEUE_MIDDLE, 0,
        [](void* context, const unsigned long&) {
            auto* seen = static_cast<Seen*>(context);
            if (seen->called->getCount() > 0) {
                seen->threadName = hx::threading::Thread::currentThread()->GetName();
                seen->called->DecrementTicks();
            }
        },
        &seen, 1, nullptr, "probe");
    EXPECT_EQ(hx::threading::WaitForObject(seen.called, hx::threading::kInfinite), 1u);
    EXPECT_EQ(seen.threadName, "LayerTimer");
    EXPECT_EQ(timer->KillTimer(handle), hx::NoError);
    LayerTimer::ReleaseSingleton();
}

// The library's release waits for the timer thread: a tick that asks for the timer meanwhile
// must not wait for the release. Such a wait never ends, so it is reported and the program
// stopped.
TEST(LayerTimerThreadTest, TickThatAsksForTheTimerDuringTheLibrarysReleaseLetsItEnd)
{
    ConsoleLog log(1);
    struct Tick {
        std::promise<void> entered;
        std::atomic<bool> seen{false};
    } tick;
    LayerTimer::instance()->SetTimer(
        LayerTimer::QUEUE_MIDDLE, 0,
        [](void* context, const unsigned long&) {
            auto* tick = static_cast<Tick*>(context);
            if (tick->seen.exchange(true))
                return;
            tick->entered.set_value();
            while (hx::IsManagerInitialized())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the release goes on meanwhile
            LayerTimer::instance();
        },
        &tick, 1, nullptr, "asks for the timer");
    tick.entered.get_future().wait();
    auto released = std::async(std::launch::async, [] { hx::ReleaseManager(); });
    if (released.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "the library's release waits for a tick that waits for the release\n");
        std::_Exit(1);
    }
    EXPECT_EQ(LayerTimer::GetSingletonPtr(), nullptr);
}

// Calls posted to the timer thread run while it sleeps between ticks. One that fails does not
// end the timers of the process, as an entry that fails does not, and, like that entry's, its
// failure is logged: the call is lost, but not without a trace.
TEST(LayerTimerThreadTest, AFailingCallPostedToTheTimerThreadIsLoggedAndTheTimersGoOn)
{
    ConsoleLog log(1);
    LayerTimer* timer = LayerTimer::instance();
    std::promise<void> after;
    const SmartPtr<hx::threading::ThreadInfo> thread = timer->GetThreadInfo();
    ASSERT_TRUE(hx::threading::post2thread(
        thread, hx::delegate::makeFunctorBox([] { throw std::runtime_error("posted call failed"); })));
    ASSERT_TRUE(hx::threading::post2thread(thread, hx::delegate::makeFunctorBox([] { throw 7; })));
    ASSERT_TRUE(hx::threading::post2thread(thread, hx::delegate::makeFunctorBox([&after] { after.set_value(); })));
    ASSERT_EQ(after.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const std::string text = log.stop();
    EXPECT_NE(text.find("a call posted to the timer thread failed: posted call failed\n"), std::string::npos) << text;
    EXPECT_NE(text.find("a call posted to the timer thread failed with an unknown exception\n"), std::string::npos)
        << text;
}

// Ticks a second apart: a remover that waited for the next tick would give up unconfirmed after
// half a second.
TEST(LayerTimerThreadTest, RemovalFromAnotherThreadBetweenTicksNeedsNoTick)
{
    LayerTimer timer(1000);
    Recorder recorder;
    Probe probe{&recorder, "p", &timer};
    unsigned int handle = addProbe(timer, probe, 1);
    EXPECT_EQ(timer.removeTimer(handle), LayerTimer::Removal::Removed);
    EXPECT_EQ(timer.activeTimers(), 1u); // the timing-dump entry
}

// A timer whose thread could not be made (a process limit met for a moment) makes it at its next
// use once threads can be made again, whether that use sets an entry or a time-out, whose driving
// entry is already set: what was set without a thread is called then too, and the missing thread
// is named once on standard error, as the log may have no writer either.
TEST(LayerTimerThreadTest, AThreadThatCouldNotBeMadeIsMadeAtTheNextUse)
{
    for (const char* nextUse : {"entry", "time-out"}) {
        SCOPED_TRACE(nextUse);
        testing::internal::CaptureStderr();
        const int result = test_support::rerunTestProgram("LayerTimerChild.SetsTimersWithoutAThreadAndThenWithOne",
                                                          {{"MELKO_CHILD_NEXT_TIMER_USE", nextUse}});
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0) << said;
        const std::string missing = "the timer thread could not be started";
        const size_t at = said.find(missing);
        EXPECT_NE(at, std::string::npos) << said;
        EXPECT_EQ(said.find(missing, at + 1), std::string::npos) << said;
    }
}

// The child of the test above: an entry and a time-out set at a process limit of 0, then the
// limit given back and the next use; every call must come within a second.
TEST(LayerTimerChild, SetsTimersWithoutAThreadAndThenWithOne)
{
    const char* nextUse = std::getenv("MELKO_CHILD_NEXT_TIMER_USE");
    if (!nextUse)
        GTEST_SKIP() << "played by a second process of LayerTimerThreadTest";
    ASSERT_TRUE(test_support::bindToTheProcessLimit());
    test_support::NoNewThreads limit;
    ASSERT_TRUE(limit.taken());
    std::atomic<int> firstEntry{0};
    std::atomic<int> secondEntry{0};
    std::atomic<int> timeOuts{0};
    const auto count = [](void* counter, const unsigned long&) { ++*static_cast<std::atomic<int>*>(counter); };
    const auto setEntry = [&](std::atomic<int>& counter, const char* name) {
        return LayerTimer::instance()->SetTimer(LayerTimer::QUEUE_MIDDLE, 0, count, &counter, 1, nullptr, name);
    };
    unsigned int first = setEntry(firstEntry, "set without a thread");
    hx::time::TimeOutTimer::start(1, [&timeOuts] { ++timeOuts; }, "started without a thread");
    limit.lift();
    const bool byEntry = std::string(nextUse) == "entry";
    unsigned int second = byEntry ? setEntry(secondEntry, "set with a thread") : LayerTimer::INVALID_HANDLE;
    if (!byEntry)
        hx::time::TimeOutTimer::start(1, [&timeOuts] { ++timeOuts; }, "started with a thread");
    const int expectedTimeOuts = byEntry ? 1 : 2;
    const auto allCame = [&] {
        return firstEntry > 0 && (!byEntry || secondEntry > 0) && timeOuts == expectedTimeOuts;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!allCame() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(firstEntry, 0) << "the entry set without a thread was not called";
    EXPECT_TRUE(!byEntry || secondEntry > 0) << "the entry set with a thread was not called";
    EXPECT_EQ(timeOuts, expectedTimeOuts) << "a time-out did not fire";
    LayerTimer::instance()->KillTimer(first);
    LayerTimer::instance()->KillTimer(second);
    LayerTimer::ReleaseSingleton();
}

TEST(TickPacerTest, SleepsAreCorrectedForTheTimeTheTicksTook)
{
    struct Step {
        uint64_t nowQs;
        unsigned int sleepMs;
    } steps[] = {
        {16000, 15},  // on time: 16000 qs in whole 1024-qs units
        {36000, 11},  // 4000 qs late: the next sleep is shorter
        {36000, 23},  // no time passed: longer, up to half a tick of credit
        {36000, 23},  // the credit stays at half a tick
        {1036000, 0}, // a long stall counts as ten ticks at most: ticks without sleep catch up
        {1036000, 0},
        {1036000, 0},
        {1036000, 0},
        {1036000, 7}, // caught up, 8000 qs late still
        {1052000, 7},
        {1072000, 4}, // rest below 4096 qs: the shortest sleep
    };
    hx::time::TickPacer pacer(16000, 0);
    int index = 0;
    for (const Step& step : steps)
        EXPECT_EQ(pacer.nextSleepMs(step.nowQs), step.sleepMs) << "step " << index++;
}
