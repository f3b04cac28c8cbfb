#include "threading/Posting.h"
#include "threading/ThreadPool.h"

#include "support/ThreadLimit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace hx::threading;
using hx::delegate::makeFunctorBox;

namespace {

SmartPtr<hx::delegate::Foo_w_ArgsBase> job(const boost::function<void()>& fn, const SmartPtr<CountableEvent>& event = {})
{
    return makeFunctorBox(fn, {}, event);
}

std::string currentThreadName()
{
    Thread* self = Thread::currentThread();
    return self ? self->GetName() : std::string();
}

// Counts jobs that have started, so a test can wait until all of them hold a worker.
class StartCount {
public:
    void arrive()
    {
        std::lock_guard<std::mutex> guard(mLock);
        ++mCount;
        mChanged.notify_all();
    }
    void awaitAtLeast(int n)
    {
        std::unique_lock<std::mutex> lock(mLock);
        mChanged.wait(lock, [&] { return mCount >= n; });
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    int mCount = 0;
};

} // namespace

TEST(ThreadPoolTest, FirstPostToTheProcessPoolStartsWorkerZero)
{
    std::promise<std::string> ranOn;
    post2pool(job([&] { ranOn.set_value(currentThreadName()); }));
    EXPECT_EQ(ranOn.get_future().get(), "ThreadPool_0");
    ThreadPool* pool = ThreadPool::GetSingletonPtr();
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(ThreadPool::IsDynamic());
    ThreadPool::ReleaseSingleton();
}

TEST(ThreadPoolTest, SeventeenthJobWaitsForAFreeWorkerAndWorkersHaveTheirOwnNames)
{
    StartCount started;
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::mutex namesLock;
    std::set<std::string> names;
    ThreadPoolBase pool(16, "Pool"); // last, so its workers stop before what they use goes
    for (int i = 0; i < 16; ++i)
        post2pool(&pool, job([&] {
            {
                std::lock_guard<std::mutex> guard(namesLock);
                names.insert(currentThreadName());
            }
            started.arrive();
            opened.wait();
        }));
    started.awaitAtLeast(16);
    std::promise<std::string> seventeenth;
    pool.post(job([&] { seventeenth.set_value(currentThreadName()); }));

    EXPECT_EQ(pool.NumberThreads(), std::make_pair(16u, 0u));
    EXPECT_EQ(pool.getNoPendingTasks(), 1u);
    std::set<std::string> expected;
    for (int i = 0; i < 16; ++i)
        expected.insert("Pool_" + std::to_string(i));
    EXPECT_EQ(names, expected);

    open.set_value();
    EXPECT_EQ(expected.count(seventeenth.get_future().get()), 1u) << "it ran on one of the sixteen";
    const auto counts = pool.NumberThreads();
    EXPECT_EQ(counts.first + counts.second, 16u) << "no seventeenth worker";
}

TEST(ThreadPoolTest, NoJobIsStrandedWhilePostsRaceAWorkerThatIsRunningOutOfWork)
{
    // One worker: the second post of each round tends to meet it just as it finds the queue
    // empty and re-arms; a job stranded there would hang the round's wait.
    constexpr int kRounds = 20000;
    std::atomic<int> ran{0};
    SmartPtr<CountableEvent> done(new CountableEvent(1));
    ThreadPoolBase pool(1, "Race");
    for (int round = 0; round < kRounds; ++round) {
        pool.post(job([&] { ++ran; }, done));
        pool.post(job([&] { ++ran; }, done));
        ASSERT_EQ(WaitForObject(done, kInfinite), 1u);
    }
    EXPECT_EQ(ran.load(), 2 * kRounds);
}

TEST(ThreadPoolTest, DestroyingThePoolDropsQueuedJobsAndReleasesTheirWaiters)
{
    std::atomic<int> droppedRan{0};
    SmartPtr<CountableEvent> waiting(new CountableEvent(3));
    auto* pool = new ThreadPoolBase(1, "Ending");
    // The running job ends only once the worker was asked to finish, so the next job is still
    // queued when the worker stops; it then posts one more, which must not block the stop.
    pool->post(job([&] {
        ThreadObj* self = ThreadObj::currentThreadObj();
        while (!self->receivedFinish())
            std::this_thread::yield();
        pool->post(job([&] { ++droppedRan; }, waiting));
    }));
    pool->post(job([&] { ++droppedRan; }, waiting));
    EXPECT_EQ(waiting->getCount(), 1);
    delete pool;
    EXPECT_EQ(droppedRan.load(), 0);
    EXPECT_EQ(waiting->getCount(), 0);
    EXPECT_EQ(WaitForObject(waiting, kInfinite), 3u);
}

TEST(ThreadPoolTest, EmptyCallsAreIgnored)
{
    ThreadPoolBase pool(2, "Empty");
    pool.post(ThreadPoolBase::Call());
    EXPECT_EQ(pool.getNoPendingTasks(), 0u);
    EXPECT_EQ(pool.NumberThreads(), std::make_pair(0u, 0u));
}

// Calls posted while no thread can be made (a process limit of this user's) stay queued and all
// run once threads can be made again, at the next post: the workers that could not start hold
// no place among the maximum. The limit is set in a child, as a user that is not root when the
// test is root (root passes the limit).
TEST(ThreadPoolTest, CallsPostedWhileNoThreadCanBeMadeRunOnceThreadsCanBeMadeAgain)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!test_support::bindToTheProcessLimit())
            _exit(3);
        test_support::NoNewThreads limit;
        if (!limit.taken())
            _exit(3);
        std::atomic<int> ran{0};
        {
            ThreadPoolBase pool(ThreadPool::kMaximumWorkers, "Starved");
            for (uint32_t i = 0; i < ThreadPool::kMaximumWorkers + 4; ++i)
                pool.post(job([&] { ++ran; }));
            const bool noneRan = ran.load() == 0;
            limit.lift();
            pool.post(job([&] { ++ran; }));
            const int expected = static_cast<int>(ThreadPool::kMaximumWorkers) + 5;
            for (int wait = 0; wait < 500 && ran.load() < expected; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!noneRan)
                _exit(4);
            if (ran.load() != expected)
                _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 3) << "the child could not take the limit";
    EXPECT_NE(WEXITSTATUS(status), 4) << "a call ran without a thread";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "not every call ran once threads could be made";
}
