// The lock of a call-queue thread, the condition its waits sleep on and the ring its calls
// wait in: mutual exclusion under contention (the sleeping path included), wake-ups that are
// never lost and deadlines that end a wait, and posting order across growth, wrap-around and
// the release of an emptied large ring.
#include "threading/QueueLock.h"
#include "threading/QueuedCallRing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using hx::threading::QueueCondition;
using hx::threading::QueuedCall;
using hx::threading::QueuedCallRing;
using hx::threading::QueueLock;

namespace {

TEST(QueueLock, ExcludesContendingThreadsAndRefusesATryWhileHeld)
{
    QueueLock lock;
    // A plain counter: any overlap of two holders loses increments.
    long counter = 0;
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                std::lock_guard<QueueLock> guard(lock);
                ++counter;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, long{kThreads} * kRounds);

    lock.lock();
    bool tookIt = true;
    std::thread([&] { tookIt = lock.try_lock(); }).join();
    EXPECT_FALSE(tookIt);
    lock.unlock();
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

// Two threads hand a turn back and forth, each notifying once after it left the lock (as the
// call queue does) and sleeping until its turn comes: a lost wake-up would hang the test.
// Meanwhile two more threads sleep on the same condition until the last turn.
TEST(QueueCondition, HandsTurnsBackAndForthAndWakesEverySleeper)
{
    QueueLock lock;
    QueueCondition condition;
    constexpr int kTurns = 20000;
    int turn = 0;
    const auto player = [&](int parity) {
        for (;;) {
            std::unique_lock<QueueLock> hold(lock);
            condition.wait(hold, [&] { return turn >= kTurns || turn % 2 == parity; });
            if (turn >= kTurns)
                return;
            ++turn;
            hold.unlock();
            condition.notify_all();
        }
    };
    int watchersDone = 0;
    const auto watcher = [&] {
        std::unique_lock<QueueLock> hold(lock);
        condition.wait(hold, [&] { return turn >= kTurns; });
        ++watchersDone;
    };
    std::vector<std::thread> threads;
    threads.emplace_back(watcher);
    threads.emplace_back(watcher);
    threads.emplace_back(player, 0);
    threads.emplace_back(player, 1);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(turn, kTurns);
    EXPECT_EQ(watchersDone, 2);
}

TEST(QueueCondition, TimedWaitEndsAtItsDeadlineOrAtTheNotification)
{
    QueueLock lock;
    QueueCondition condition;
    std::unique_lock<QueueLock> hold(lock);
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(30);
    std::cv_status status = std::cv_status::no_timeout;
    // Spurious wake-ups may end a wait early: waited for again until the deadline.
    while (status == std::cv_status::no_timeout)
        status = condition.wait_until(hold, deadline);
    EXPECT_GE(std::chrono::steady_clock::now(), deadline);
    EXPECT_EQ(condition.wait_until(hold, start), std::cv_status::timeout);

    bool notified = false;
    std::thread notifier([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        {
            std::lock_guard<QueueLock> guard(lock);
            notified = true;
        }
        condition.notify_all();
    });
    const auto far = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!notified && condition.wait_until(hold, far) == std::cv_status::no_timeout) {
    }
    EXPECT_TRUE(notified);
    EXPECT_LT(std::chrono::steady_clock::now(), far);
    hold.unlock();
    notifier.join();
}

TEST(QueuedCallRing, KeepsPostingOrderAcrossGrowthWrapAroundAndRelease)
{
    QueuedCallRing ring;
    std::vector<int> ran;
    int next = 0;
    const auto push = [&](int count) {
        for (int i = 0; i < count; ++i) {
            int* value = new int(next++);
            ring.pushBack(QueuedCall([&ran, value] {
                ran.push_back(*value);
                delete value;
            }));
        }
    };
    const auto take = [&](int count) {
        for (int i = 0; i < count; ++i)
            ring.takeFront().run();
    };
    // Wrap around in the first room, grow while wrapped, run empty from a large ring (which
    // gives its room back) and start again.
    push(10);
    take(7);
    push(12);
    EXPECT_EQ(ring.size(), 15u);
    push(600);
    take(300);
    push(5);
    take(static_cast<int>(ring.size()));
    EXPECT_TRUE(ring.empty());
    push(3);
    take(3);

    ASSERT_EQ(ran.size(), static_cast<size_t>(next));
    for (int i = 0; i < next; ++i)
        ASSERT_EQ(ran[static_cast<size_t>(i)], i);
}

} // namespace
