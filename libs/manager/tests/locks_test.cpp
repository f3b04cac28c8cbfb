#include "support/Worker.h"
#include "threading/Locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

using namespace hx::threading;

TEST(ReaderWriterLockTest, ReadHoldsAreReentrant)
{
    ReaderWriterLockable lock;
    EXPECT_TRUE(lock.acquire_read());
    EXPECT_FALSE(lock.acquire_read()); // already reading: nothing taken
    EXPECT_TRUE(lock.IsRdLocked());
    lock.release_read();
    EXPECT_FALSE(lock.IsRdLocked());
    std::thread([&] {
        lock.acquire_write(); // free for a writer after one release
        lock.release_write();
    }).join();
}

TEST(ReaderWriterLockTest, WriterNestsAndReadsWithoutRecord)
{
    ReaderWriterLockable lock;
    lock.acquire_write();
    lock.acquire_write();
    lock.acquire_write();
    EXPECT_FALSE(lock.acquire_read());
    EXPECT_TRUE(lock.IsWrLocked());
    EXPECT_FALSE(lock.IsRdLocked());

    std::atomic<bool> readerIn{false};
    std::thread reader([&] {
        EXPECT_TRUE(lock.acquire_read());
        readerIn = true;
        lock.release_read();
    });
    lock.release_write();
    lock.release_write();
    EXPECT_FALSE(readerIn); // still held once
    lock.release_write();
    reader.join();
    EXPECT_TRUE(readerIn);
}

TEST(ReaderWriterLockTest, UpgradeGivesUpAndRetakesTheReadHold)
{
    ReaderWriterLockable lock;
    ASSERT_TRUE(lock.acquire_read());
    {
        UpgradeReaderLock upgrade(&lock);
        EXPECT_TRUE(lock.IsWrLocked());
        EXPECT_FALSE(lock.IsRdLocked());
    }
    EXPECT_TRUE(lock.IsRdLocked());
    EXPECT_FALSE(lock.IsWrLocked());
    lock.release_read();
}

TEST(ReaderWriterLockTest, ManyConcurrentReadersKeepTheirReentrance)
{
    // More readers than any fixed table would hold; each nested read must still be
    // recognised, so none blocks behind the waiting writer.
    constexpr int kReaders = 40;
    ReaderWriterLockable lock;
    std::atomic<int> holding{0};
    std::atomic<bool> writerWaiting{false};
    std::atomic<int> nestedRefused{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i)
        readers.emplace_back([&] {
            ASSERT_TRUE(lock.acquire_read());
            ++holding;
            while (!writerWaiting)
                std::this_thread::yield();
            if (!lock.acquire_read())
                ++nestedRefused;
            lock.release_read();
        });
    while (holding < kReaders)
        std::this_thread::yield();
    std::thread writer([&] {
        lock.acquire_write();
        lock.release_write();
    });
    writerWaiting = true;
    for (auto& reader : readers)
        reader.join();
    writer.join();
    EXPECT_EQ(nestedRefused, kReaders);
}

TEST(CountableEventTest, SignalledAtZeroAndPrintable)
{
    SmartPtr<CountableEvent> event(new CountableEvent(1));
    EXPECT_EQ(WaitForObject(event, kInfinite), 1u); // a new event is signalled
    event->IncrementTicks();
    event->IncrementTicks();
    std::ostringstream os;
    os << *event;
    std::ostringstream address;
    address << std::hex << reinterpret_cast<uintptr_t>(event.get());
    EXPECT_EQ(os.str(), "CountableEvent { this=0x" + address.str() + " cnt=2}");
    event->reset();
    EXPECT_EQ(event->getCount(), 0);
}

TEST(CountableEventTest, WaiterWakesOnlyAfterTheLastCall)
{
    test_support::Worker worker;
    SmartPtr<CountableEvent> event(new CountableEvent(1));
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i)
        worker.thread().post(hx::delegate::makeFunctorBox(
            boost::function<void()>([&, i] {
                if (i == 0)
                    gate.wait();
                ++ran;
            }),
            {}, event));
    EXPECT_EQ(event->getCount(), 3);
    open.set_value();
    EXPECT_EQ(WaitForObject(event, kInfinite), 1u);
    EXPECT_EQ(ran, 3);
}

TEST(SemaphoreTest, QueuesReleasedEvents)
{
    SmartPtr<Semaphore> semaphore(new Semaphore);
    semaphore->Release(7);
    EXPECT_TRUE(semaphore->Wait(500, false));
    EXPECT_EQ(semaphore->GetNextEvent(), 7u);
    EXPECT_EQ(semaphore->GetNextEvent(), 0u);

    EXPECT_FALSE(semaphore->Wait(1, true));
    EXPECT_EQ(semaphore->GetPendingEvents(kWaitTimedOut), 1u);
    semaphore->Release();
    EXPECT_EQ(semaphore->GetPendingEvents(), 2u);

    std::thread releaser([&] { semaphore->Release(5); });
    releaser.join();
    semaphore->Wait();
    EXPECT_EQ(semaphore->GetPendingEvents(5), 1u);
}

TEST(LockableTest, RecursiveWithOwnerAndDepth)
{
    hx::threading::CreateLockableType<std::vector<int>> values;
    {
        LockableGuard outer(&values);
        LockableGuard inner(&values);
        values.push_back(1);
        EXPECT_EQ(values.depth(), 2);
        EXPECT_TRUE(pthread_equal(values.owner(), pthread_self()));
    }
    EXPECT_EQ(values.depth(), 0);
    LockableGuard none(nullptr);
}
