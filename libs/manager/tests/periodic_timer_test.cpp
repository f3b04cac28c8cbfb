/*
 * Runs PeriodicTimer on hand-stepped ticks and checks when, how often and on which thread its
 * calls run. In the fixture the test thread steps one tick, the timer posts its call to the
 * worker, and a drain then waits until the worker has run it, so each record carries the tick that
 * posted it. The records have no lock; draining before reading them is what keeps the two threads
 * apart. The tests about destruction keep their own state or step without draining, and the last
 * test does without the fixture to see the real timer thread.
 */
#include "delegate/QueuedCalls.h"
#include "support/SteppedTimer.h"
#include "support/Worker.h"
#include "threading/Locks.h"
#include "time/PeriodicTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

using hx::time::LayerTimer;
using hx::time::PeriodicTimer;
using test_support::SteppedTimer;
using test_support::Worker;

namespace {

// Periodic calls that run on a worker thread and note the tick at which they ran.
class PeriodicTimerTest : public ::testing::Test {
protected:
    // The target given by worker.info() is what sends the call to the worker's queue; a box
    // without a target runs on the timer thread, as the last test shows. The functor captures the
    // fixture, so it must not run after the fixture is gone.
    PeriodicTimer::Call callOnWorker()
    {
        return hx::delegate::makeFunctorBox(boost::function<void()>([this] {
                                                // A false sticks: one call on a wrong thread fails
                                                // the test even if later calls run on the right one.
                                                ranOnWorker = ranOnWorker && pthread_equal(pthread_self(), workerId);
                                                ranAtTicks.push_back(currentTick);
                                            }),
                                            worker.info());
    }
    // Lets n ticks pass, one at a time, and lets the worker run what each posted.
    void ticks(int n)
    {
        // Draining inside the loop matters: if all n ticks were stepped first, the worker would
        // read currentTick while this thread changes it, and calls would be noted at the wrong
        // tick.
        for (int i = 0; i < n; ++i) {
            currentTick = stepped.timer().tickCounter() + 1; // before the calls of the tick are posted
            stepped.ticks(1);
            drainWorker();
        }
    }
    void drainWorker()
    {
        // The empty function queues behind the calls already posted, so they have run by the time
        // it returns.
        worker.run([] {});
    }

    SteppedTimer stepped;
    Worker worker{"periodic-target"};
    // Must stay below worker, since members are initialized in the order of their declaration.
    pthread_t workerId = worker.info()->GetSystemId();
    uint32_t currentTick = 0;
    bool ranOnWorker = true;
    std::vector<uint32_t> ranAtTicks; // written on the worker, read after draining it
};

} // namespace

TEST_F(PeriodicTimerTest, SecondTimerFiresEverySixtyThreeTicksOnTheThreadItNames)
{
    PeriodicTimer timer;
    timer.start_wo_initialCall(callOnWorker(), 1000, "keep-alive");
    EXPECT_TRUE(timer.isRunning());
    // 189 ticks are three whole periods, so they hold three calls wherever in its period the first
    // one falls. 63 ticks last 1008 ms, so a tick is 16 ms and 1000 ms, 62.5 ticks, is rounded up.
    ticks(63 * 3);
    ASSERT_EQ(ranAtTicks.size(), 3u);
    // The subtraction is unsigned: ticks 1 to 64 pass, while a 0 would wrap to a huge number and
    // fail.
    EXPECT_LE(ranAtTicks[0] - 1, 63u);
    EXPECT_EQ(ranAtTicks[1] - ranAtTicks[0], 63u); // 1008 ms
    EXPECT_EQ(ranAtTicks[2] - ranAtTicks[1], 63u);
    EXPECT_TRUE(ranOnWorker);
}

TEST_F(PeriodicTimerTest, PeriodsShorterThanATickFireAtEveryTick)
{
    // Zero is a period like any other short one and does not mean stopped; kStopped stands for
    // that.
    for (unsigned int periodMs : {5u, 0u}) {
        ranAtTicks.clear();
        PeriodicTimer timer;
        timer.start_wo_initialCall(callOnWorker(), periodMs, "fast");
        ticks(4);
        EXPECT_EQ(ranAtTicks.size(), 4u) << periodMs;
    }
}

TEST_F(PeriodicTimerTest, StartPostsOnceAtOnce)
{
    PeriodicTimer timer;
    timer.start(callOnWorker(), 1000, "with initial call");
    drainWorker();
    // No tick was stepped, so this call can only come from start() itself.
    EXPECT_EQ(ranAtTicks.size(), 1u);

    PeriodicTimer quiet;
    quiet.start_wo_initialCall(callOnWorker(), 1000, "without");
    drainWorker();
    EXPECT_EQ(ranAtTicks.size(), 1u);
}

TEST_F(PeriodicTimerTest, ChangePeriod)
{
    PeriodicTimer timer;
    timer.start_wo_initialCall(callOnWorker(), 1000, "switching");
    timer.changePeriod(1000); // the same period: nothing happens
    drainWorker();
    EXPECT_TRUE(ranAtTicks.empty());

    timer.changePeriod(0); // another period: one call at once, then every tick
    drainWorker();
    EXPECT_EQ(ranAtTicks.size(), 1u);
    ticks(3);
    // One call from the change of period and one for each of the three ticks.
    EXPECT_EQ(ranAtTicks.size(), 4u);
    EXPECT_EQ(timer.periodMs(), 0u);
    EXPECT_TRUE(timer.isRunning());
}

TEST_F(PeriodicTimerTest, StopEndsThePeriodCalls)
{
    PeriodicTimer timer;
    timer.start_wo_initialCall(callOnWorker(), 0, "stopping");
    ticks(2);
    timer.stopTimer();
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(timer.periodMs(), PeriodicTimer::kStopped);
    ticks(3);
    EXPECT_EQ(ranAtTicks.size(), 2u);
    EXPECT_EQ(stepped.timer().activeTimers(), 1u); // the timing-dump entry only
}

TEST_F(PeriodicTimerTest, EmptyCallLeavesTheTimerStopped)
{
    PeriodicTimer timer;
    timer.start(PeriodicTimer::Call(), 0, "nothing");
    EXPECT_FALSE(timer.isRunning());
    EXPECT_FALSE(PeriodicTimer::post(PeriodicTimer::Call()));
}

TEST_F(PeriodicTimerTest, DestroyingDoesNotWaitForCallsQueuedOnABlockedThread)
{
    // The worker waits for this thread, which destroys the timer while the worker's queue
    // still holds its calls: the destruction drops them instead of waiting for them.
    std::promise<void> blocking, released;
    std::shared_future<void> release = released.get_future().share();
    worker.thread().post(hx::delegate::makeFunctorBox(boost::function<void()>([&blocking, release] {
        blocking.set_value();
        release.wait();
    })));
    // Once the worker is inside the blocking function, that function has left the queue, and the
    // size checked below counts the timer's calls alone: one from start() and three from the
    // ticks.
    blocking.get_future().wait();
    auto timer = std::make_unique<PeriodicTimer>();
    timer->start(callOnWorker(), 0, "blocked target");
    // Steps the timer directly, because the fixture's ticks() would drain the worker and wait for
    // it forever.
    stepped.ticks(3);
    EXPECT_EQ(worker.thread().GetFuncQueueSize(), 4u);
    timer.reset();
    released.set_value();
    drainWorker();
    EXPECT_TRUE(ranAtTicks.empty());
}

TEST_F(PeriodicTimerTest, TimerDestroyedByItsOwnCallDoesNotWaitForItself)
{
    auto timer = std::make_unique<PeriodicTimer>();
    // Atomic because the worker writes them while this thread polls.
    std::atomic<int> calls{0};
    std::atomic<bool> destroyed{false};
    timer->start_wo_initialCall(hx::delegate::makeFunctorBox(boost::function<void()>([&] {
                                                                  ++calls;
                                                                  timer.reset();
                                                                  destroyed = true;
                                                              }),
                                                              worker.info()),
                                0, "self-destroying");
    // The removal from the worker waits for a tick; calls posted meanwhile are dropped.
    while (!destroyed)
        stepped.ticks(1);
    // Gives a call still in the queue its chance to be counted before the check, and before the
    // locals captured by reference go away.
    drainWorker();
    EXPECT_EQ(calls.load(), 1);
}

TEST(PeriodicTimerThreadTest, CallWithoutTargetRunsOnTheTimerThread)
{
    LayerTimer::ReleaseSingleton();
    SmartPtr<hx::threading::CountableEvent> ran(new hx::threading::CountableEvent(1));
    ran->IncrementTicks();
    // Declared outside the block so that it outlives the timer whose calls write it.
    std::string threadName;
    {
        PeriodicTimer timer;
        timer.start_wo_initialCall(hx::delegate::makeFunctorBox(boost::function<void()>([&] {
                                       // Period 0 calls at every tick until the timer is
                                       // destroyed; the check lets the calls after the signal pass
                                       // without touching threadName again.
                                       if (ran->getCount() > 0) {
                                           threadName = hx::threading::Thread::currentThread()->GetName();
                                           ran->DecrementTicks();
                                       }
                                   })),
                                   0, "on the timer thread");
        EXPECT_EQ(hx::threading::WaitForObject(ran, hx::threading::kInfinite), 1u);
    }
    EXPECT_EQ(threadName, "LayerTimer");
    LayerTimer::ReleaseSingleton();
}
