/*
 * Takes threads through their whole life and compares, at each stage, the object's own state with
 * what the registry answers. A thread enters by its start, by a support worker or by adopting the
 * caller, and is then looked up by system id, by internal id or as the current thread. Values
 * noted inside a body are read after a join, so the tests need no lock of their own. The last test
 * runs in a forked child and hands its finding back as an exit code.
 */
#include "support/ThreadLimit.h"
#include "support/Worker.h"
#include "threading/Posting.h"
#include "threading/Threads.h"
#include "threading/unix/ProcessEndWatch.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace hx::threading;
using test_support::Worker;

namespace {

// The body notes what the thread sees of itself. The pointer and the id start with values that no
// run leaves behind, so a body that did not run can be told from one that did.
struct RecordingThread : Thread {
    RecordingThread() : Thread("recording", false, true) {}
    int32_t OnBeginThread() override
    {
        seenFromInside = Thread::currentThread();
        internalIdInside = GetInternalId();
        // A blocking join would wait for its own end here, and the test's Join would then hang as
        // well.
        joinFromInside = Join();
        return 17;
    }
    Thread* seenFromInside = nullptr;
    long internalIdInside = -1;
    int32_t joinFromInside = 0;
};

} // namespace

TEST(ThreadTest, LifeCycleRegistryAndJoin)
{
    RecordingThread thread;
    EXPECT_EQ(thread.GetState(), Thread::Created);
    EXPECT_EQ(thread.Join(), hx::sl_GeneralException); // nothing to join yet
    thread.Start();
    // Join waits for the body and passes on its return value, 17. The recorded fields may be read
    // from here on.
    EXPECT_EQ(thread.Join(), 17);
    EXPECT_EQ(thread.GetState(), Thread::Finished);
    EXPECT_EQ(thread.seenFromInside, &thread);
    EXPECT_EQ(thread.joinFromInside, hx::sl_GeneralException); // joining itself does not block
    EXPECT_GT(thread.internalIdInside, 1);
    // gone from the registry once the body returned
    EXPECT_EQ(Thread::getThreadByInternalId(thread.internalIdInside), nullptr);
    // The thread object still exists at this point, so being alive goes by the body and not by the
    // object's lifetime.
    EXPECT_FALSE(Thread::isThreadAlive(thread.internalIdInside));
    EXPECT_FALSE(thread.GetThreadInfo()->isAlive());
}

TEST(ThreadTest, InternalIdsAreUniqueAndIncreasing)
{
    Worker first("first");
    Worker second("second");
    // A step of exactly 1 holds as long as nothing else takes an id between the two constructions.
    EXPECT_EQ(second.info()->GetInternalId(), first.info()->GetInternalId() + 1);
    EXPECT_TRUE(first.info()->isAlive());
    EXPECT_EQ(Thread::getThread(first.info()->GetSystemId()), &first.thread());
    EXPECT_EQ(ThreadObj::getThreadObjByInternalId(second.info()->GetInternalId()), &second.thread());
    EXPECT_EQ(first.info()->GetThreadObj(), &first.thread());
}

TEST(ThreadTest, APostByInternalIdReachesOnlyALiveCallQueueThread)
{
    // Declared outside the block because the id is used again after the worker is gone.
    long ended = -1;
    pthread_t ranOn = 0;
    {
        Worker worker("by id");
        ended = worker.info()->GetInternalId();
        SmartPtr<hx::delegate::Foo_w_ArgsBase> call =
            hx::delegate::makeFunctorBox(boost::function<void()>([&] { ranOn = pthread_self(); }));
        EXPECT_TRUE(ThreadObj::postToInternalId(ended, call).second);
        // The empty call goes in behind the posted one, so its completion means that ranOn has
        // been written. This relies on calls running in the order they were posted.
        ASSERT_TRUE(worker.run([] {}));
        EXPECT_TRUE(pthread_equal(ranOn, worker.thread().GetSystemId()));
    }
    EXPECT_FALSE(ThreadObj::postToInternalId(ended, hx::delegate::makeFunctorBox(boost::function<void()>([] {}))).second)
        << "the thread has ended";
}

TEST(ThreadTest, IdentityOfAnUnknownThread)
{
    // A plain std::thread is made without the registry, so each lookup from inside it has to come
    // back empty.
    std::thread([] {
        ThreadInfo info;
        EXPECT_EQ(info.GetInternalId(), -1);
        EXPECT_EQ(info.GetThread(), nullptr);
        EXPECT_FALSE(info.isAlive());
        EXPECT_EQ(Thread::currentThread(), nullptr);
        EXPECT_FALSE(currentThreadInfo());
    }).join();
}

TEST(ThreadTest, AdoptedThreadStaysRegisteredUntilReleased)
{
    // A thread made for this test is adopted instead of the one running the tests, which stays
    // unregistered.
    std::thread([] {
        struct Adopted : ThreadObj {
            Adopted() : ThreadObj("main", false, true) {}
            int32_t OnBeginThread() override { return 5; }
        } adopted;
        // Has to come before Start: it ties the object to the calling thread, and Start then finds
        // a thread to run the body on.
        adopted.AssignCurrentThread();
        EXPECT_EQ(adopted.GetState(), Thread::Starting);
        EXPECT_EQ(ThreadObj::currentThreadObj(), &adopted);
        adopted.Start(); // runs the body inline
        EXPECT_EQ(adopted.GetState(), Thread::Finished);
        // The caller is the adopted thread itself, and Join answers with the error, not with the
        // body's 5.
        EXPECT_EQ(adopted.Join(), hx::sl_GeneralException);
        // Finished and no longer alive, yet still registered: unlike a started thread, an adopted
        // one leaves the registry at EndForAssignedThread.
        EXPECT_EQ(Thread::currentThread(), &adopted);
        EXPECT_FALSE(adopted.GetThreadInfo()->isAlive());
        adopted.EndForAssignedThread();
        EXPECT_EQ(Thread::currentThread(), nullptr);
    }).join();
}

TEST(ThreadTest, PrintingAnIdentityKeepsTheStreamFormat)
{
    Worker worker;
    std::ostringstream os;
    // The instance is written in hexadecimal. Were that setting left on the stream, 255 would come
    // out as "ff".
    os << *worker.info() << " " << 255;
    const std::string text = os.str();
    EXPECT_EQ(text.rfind("ThreadInfo { sysid:", 0), 0u);
    EXPECT_NE(text.find(" id=" + std::to_string(worker.info()->GetInternalId()) + " instance=0x"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 5), "} 255");
}

TEST(ThreadTest, TimingsAreNotAvailableHere)
{
    Worker worker;
    EXPECT_EQ(worker.thread().absoluteTimingsQs(USER_TIMING), -1);
    EXPECT_EQ(worker.thread().cpuUsageInPercent(KERNEL_TIMING), 0.0f);
    Thread::dumpAllThreadTimings();
    std::ostringstream os;
    worker.thread().dumpTiming(os);
    EXPECT_NE(os.str().find("'worker', user: 0%, kernel: 0%)"), std::string::npos);
}

// Under a process limit no thread can be made: a thread's start and a process-end watch fail as
// their callers already expect (a thread that ended at once, a process that is not watched),
// and the process goes on. The limit is set in a child, as a user that is not root when the test
// is root (root passes the limit).
TEST(ThreadTest, AThreadThatCannotBeMadeFailsItsStartInsteadOfTheProcess)
{
    // The child leaves by _exit on each path, so it does not run on into the remaining tests. Its
    // codes are 0 for success, 1 for a start that did not fail, 2 for a watch without a thread, 3
    // for a limit not taken and 4 for an exception.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!test_support::bindToTheProcessLimit())
            _exit(3);
        const test_support::NoNewThreads limit;
        if (!limit.taken())
            _exit(3);
        try {
            RecordingThread thread;
            thread.Start();
            // The null pointer adds that the body did not run, which the state alone would not
            // tell.
            const bool startFailed = thread.GetState() == Thread::Finished &&
                                     thread.Join() == hx::sl_GeneralException && !thread.seenFromInside;
            // The watched process is the child itself and surely exists, so a missing watch comes
            // from the missing thread.
            ProcessEndWatch watch(getpid(), SmartPtr<ThreadInfo>(), [] {});
            _exit(startFailed ? (watch.watching() ? 2 : 0) : 1);
        } catch (...) {
            _exit(4);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only after a normal exit, so this has to be settled first.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 3) << "the child could not take the limit";
    EXPECT_NE(WEXITSTATUS(status), 1) << "the thread's start did not fail";
    EXPECT_NE(WEXITSTATUS(status), 2) << "the process was watched without a thread";
    EXPECT_NE(WEXITSTATUS(status), 4) << "the failed start threw";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
