// The lock of a call-queue thread and the ring its calls wait in: mutual exclusion under
// contention (the sleeping path included), and posting order across growth, wrap-around and
// the release of an emptied large ring.
#include "threading/QueueLock.h"
#include "threading/QueuedCallRing.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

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
