#include "delegate/QueuedCalls.h"
#include "support/Worker.h"
#include "threading/Locks.h"
#include "threading/Posting.h"
#include "threading/Threads.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace hx::threading;
using hx::delegate::makeFunctorBox;
using test_support::Worker;

namespace {

SmartPtr<hx::delegate::Foo_w_ArgsBase> call(const boost::function<void()>& fn,
                                             const SmartPtr<CountableEvent>& event = {})
{
    return makeFunctorBox(fn, {}, event);
}

// A call-queue thread whose body is the test itself.
struct OwnQueue : ThreadObj {
    OwnQueue() : ThreadObj("own", false, true) {}
};

} // namespace

TEST(CallQueueTest, NotStartedOrFinishedThreadsRefuseAndGiveTheCountBack)
{
    SmartPtr<CountableEvent> event(new CountableEvent(1));
    OwnQueue notStarted;
    EXPECT_EQ(notStarted.post(call([] {}, event)), ThreadObj::PostResult(0, false));
    EXPECT_EQ(event->getCount(), 0);
    EXPECT_EQ(notStarted.post(ThreadObj::Call()), ThreadObj::PostResult(0, false));

    Worker worker;
    SmartPtr<ThreadInfo> target = worker.info();
    worker.finish();
    EXPECT_FALSE(post2thread(target, call([] {}, event)));
    EXPECT_EQ(event->getCount(), 0);
}

TEST(CallQueueTest, EightProducersKeepTheirOrderAndTheEventEndsTheWait)
{
    constexpr int kProducers = 8;
    constexpr int kCalls = 10000;
    std::vector<int> lastSeen(kProducers, -1);
    std::atomic<int> outOfOrder{0};
    std::atomic<int> outsideWait{0};
    std::atomic<bool> waiting{false};
    SmartPtr<CountableEvent> done(new CountableEvent(7));

    std::thread consumer([&] {
        OwnQueue target;
        target.AssignCurrentForeignThread();
        SmartPtr<ThreadInfo> info = target.GetThreadInfo();
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back([&, p] {
                for (int i = 0; i < kCalls; ++i)
                    post2thread(info, call([&, p, i] {
                        if (!waiting)
                            ++outsideWait;
                        if (lastSeen[p] != i - 1)
                            ++outOfOrder;
                        lastSeen[p] = i;
                    }, done));
            });
        for (auto& producer : producers)
            producer.join(); // every call is counted on the event now
        waiting = true;
        EXPECT_EQ(target.WaitForObjectEx(done, kInfinite), 7u);
        waiting = false;
        EXPECT_EQ(target.getExecutedCommands(), uint64_t(kProducers) * kCalls);
        target.EndForAssignedThread();
    });
    consumer.join();
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(outsideWait, 0);
    for (int p = 0; p < kProducers; ++p)
        EXPECT_EQ(lastSeen[p], kCalls - 1);
}

TEST(CallQueueTest, WaitAnswers)
{
    std::thread([] {
        OwnQueue self;
        self.AssignCurrentForeignThread();
        int ran = 0;
        // non-alertable waits leave queued calls alone
        EXPECT_TRUE(self.post(call([&] { ++ran; })).second);
        EXPECT_EQ(self.Wait(kInfinite), kWaitCallsQueued);
        EXPECT_EQ(self.Wait(0), kWaitCallsQueued);
        EXPECT_EQ(ran, 0);
        // an alertable wait runs them
        EXPECT_EQ(self.WaitEx(0), kWaitTimedOut);
        EXPECT_EQ(ran, 1);
        // sequence numbers count accepted calls
        auto first = self.post(call([&] { ++ran; }));
        auto second = self.post(call([&] { ++ran; }));
        EXPECT_EQ(first.first, 1u);
        EXPECT_EQ(second.first, 2u);
        EXPECT_EQ(SleepEx(0), kWaitTimedOut); // runs at least one, more until the clock moves on
        while (!self.hasEmptyQueue())
            SleepEx(0);
        EXPECT_EQ(ran, 3);
        // a signalled event ends the wait with its code at once
        SmartPtr<CountableEvent> idle(new CountableEvent(1));
        EXPECT_EQ(self.WaitForObjectEx(idle, 5000), 1u);
        // a finish request ends an untimed wait
        self.FinishWithoutJoin();
        EXPECT_EQ(self.FinishWithoutJoin(), hx::sl_GeneralException);
        EXPECT_EQ(self.WaitEx(kInfinite), kWaitFinish);
        self.EndForAssignedThread();
    }).join();
}

TEST(CallQueueTest, FinishDrainsTheQueueAndJoinAnswersTheExitCode)
{
    std::atomic<int> ran{0};
    SmartPtr<ThreadObj> thread(new ThreadObj("drain", false, true));
    thread->Start();
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    thread->post(call([gate] { gate.wait(); })); // holds the queue until the finish request is set
    for (int i = 0; i < 100; ++i)
        thread->post(call([&] { ++ran; }));
    thread->FinishWithoutJoin();
    open.set_value();
    EXPECT_EQ(thread->FinishThread(), 0);
    EXPECT_EQ(ran, 100);
    EXPECT_FALSE(thread->post(call([] {})).second);
}

TEST(CallQueueTest, ThrowingCallGivesItsConfirmationBack)
{
    std::thread([] {
        OwnQueue self;
        self.AssignCurrentForeignThread();
        SmartPtr<CountableEvent> event(new CountableEvent(1));
        self.post(call([] { throw std::runtime_error("boom"); }, event));
        EXPECT_THROW(self.WaitForObjectEx(event, kInfinite), std::runtime_error);
        EXPECT_EQ(event->getCount(), 0);
        // the thread is consistent afterwards: posts and waits work
        int ran = 0;
        self.post(call([&] { ++ran; }, event));
        EXPECT_EQ(self.WaitForObjectEx(event, kInfinite), 1u);
        EXPECT_EQ(ran, 1);
        self.EndForAssignedThread();
    }).join();
}

TEST(CallQueueTest, WaitForObjectOnAPlainThreadHonoursItsTimeOut)
{
    SmartPtr<CountableEvent> never(new CountableEvent(1));
    never->IncrementTicks();
    std::thread([&] {
        EXPECT_EQ(ThreadObj::currentThreadObj(), nullptr);
        EXPECT_EQ(WaitForObject(never, 1), kWaitTimedOut);
        EXPECT_EQ(WaitForObjectEx(never, 1), kWaitTimedOut);
    }).join();
}

TEST(CallQueueTest, EventWakesAPlainThreadWaiter)
{
    Worker worker;
    SmartPtr<CountableEvent> event(new CountableEvent(3));
    int ran = 0;
    for (int i = 0; i < 3; ++i)
        worker.thread().post(call([&] { ++ran; }, event));
    EXPECT_EQ(WaitForObject(event, kInfinite), 3u);
    EXPECT_EQ(ran, 3);
}

TEST(CallQueueTest, DestroyedQueueReleasesItsWaiters)
{
    SmartPtr<CountableEvent> event(new CountableEvent(1));
    {
        OwnQueue queue;
        std::thread([&] { queue.AssignCurrentForeignThread(); }).join();
        EXPECT_TRUE(queue.post(call([] {}, event)).second);
        EXPECT_EQ(event->getCount(), 1);
        queue.EndForAssignedThread();
    }
    EXPECT_EQ(event->getCount(), 0);
}

TEST(CallQueueTest, KeepAliveHoldsUntilEarlierCallsRan)
{
    Worker worker;
    struct Counted : hx::smart_ptr::Obj {
        explicit Counted(std::atomic<int>* d) : deaths(d) {}
        ~Counted() override { ++*deaths; }
        std::atomic<int>* deaths;
    };
    std::atomic<int> deaths{0};
    worker.run([&] {
        SmartPtr<Counted> p(new Counted(&deaths));
        ThreadObj::currentThreadObj()->KeepAlive(p.get());
        p.reset();
        EXPECT_EQ(deaths, 0);
    });
    worker.run([] {});
    EXPECT_EQ(deaths, 1);
}

TEST(CallQueueTest, PostHookRunsOnThePostingThread)
{
    Worker worker;
    std::atomic<int> hooks{0};
    worker.thread().installPostEvent([&] { ++hooks; });
    worker.run([] {});
    EXPECT_EQ(hooks, 1);
}

// A factory frees what its post hook reaches (its network loop) once its thread is finished.
TEST(CallQueueTest, AFinishReturnsOnlyOnceAPostHookOfAnotherThreadHasReturned)
{
    Worker worker;
    std::atomic<bool> hooked{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> hookOutlivedFinish{false};
    worker.thread().installPostEvent([&] {
        if (hooked.exchange(true))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        hookOutlivedFinish = finished.load();
    });
    std::thread poster([&] { EXPECT_TRUE(worker.thread().post(call([] {})).second); });
    while (!hooked)
        std::this_thread::yield();
    worker.finish();
    finished = true;
    poster.join();
    EXPECT_FALSE(hookOutlivedFinish);
}

// A hook that throws counts as returned, or every later finish of its thread waited for good.
TEST(CallQueueTest, APostHookThatThrowsHoldsNoLaterFinish)
{
    Worker worker;
    worker.thread().installPostEvent([] { throw std::runtime_error("hook"); });
    EXPECT_THROW(worker.thread().post(call([] {})), std::runtime_error);
    std::future<void> finished = std::async(std::launch::async, [&] { worker.finish(); });
    if (finished.wait_for(std::chrono::minutes(1)) == std::future_status::timeout) {
        std::fprintf(stderr, "the finish waits for the hook that threw\n");
        std::abort();
    }
}

// A hook may end or rebind its own thread: that waits for the hooks of other posts only.
TEST(CallQueueTest, APostHookMayFinishOrRebindItsOwnThread)
{
    const struct {
        const char* name;
        std::function<void(ThreadObj&)> fromTheHook;
    } rows[] = {
        {"FinishThread", [](ThreadObj& thread) { thread.FinishThread(); }},
        {"assignQtCore", [](ThreadObj& thread) { thread.assignQtCore(nullptr); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Worker worker;
        std::atomic<bool> otherHooked{false};
        std::atomic<bool> otherReturned{false};
        std::atomic<bool> otherReturnedFirst{false};
        // The first post's hook is held; the second one's finishes or rebinds meanwhile.
        worker.thread().installPostEvent([&] {
            if (!otherHooked.exchange(true)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                otherReturned = true;
                return;
            }
            row.fromTheHook(worker.thread());
            otherReturnedFirst = otherReturned.load();
        });
        std::thread other([&] { EXPECT_TRUE(worker.thread().post(call([] {})).second); });
        while (!otherHooked)
            std::this_thread::yield();
        std::future<bool> posted = std::async(std::launch::async, [&] { return worker.thread().post(call([] {})).second; });
        // a hook waiting for itself never returns, and nothing could end the wait: stop the run
        if (posted.wait_for(std::chrono::minutes(1)) == std::future_status::timeout) {
            std::fprintf(stderr, "%s from the post hook waits for that hook\n", row.name);
            std::abort();
        }
        EXPECT_TRUE(posted.get());
        other.join();
        EXPECT_TRUE(otherReturnedFirst);
    }
}

namespace {

class QueueDrainer : public QObject {
    Q_OBJECT
public:
    int triggers = 0;
public slots:
    void triggerExecuteQueue()
    {
        ++triggers;
        SleepEx(0);
    }
};

// The test's thread adopted as a main thread, with its Qt application.
struct AdoptedMainQueue {
    AdoptedMainQueue() { thread.AssignCurrentThread(); }
    ~AdoptedMainQueue() { thread.EndForAssignedThread(); }

    int argc = 1;
    char name[5] = "test";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    OwnQueue thread;
};

} // namespace

TEST(CallQueueTest, BoundQtObjectDrainsTheAdoptedQueue)
{
    AdoptedMainQueue adopted;
    OwnQueue& mainThread = adopted.thread;
    QueueDrainer drainer;
    mainThread.assignQtCore(&drainer);
    int ran = 0;
    std::thread([&] {
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(mainThread.post(call([&] { ++ran; })).second);
    }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(drainer.triggers, 3);
    EXPECT_EQ(ran, 3);
    mainThread.assignQtCore(nullptr);
}

namespace {

// What a drainer saw of a post of another thread.
struct DrainWatch {
    std::atomic<bool> reached{false};
    std::atomic<bool> reachedWhileDestroyed{false};
    std::atomic<bool> destroying{false};
    std::atomic<bool> postReturned{false};
};

// A drainer that holds a post of another thread inside Qt's look at it (a queued drain asks for
// its meta-object first) long enough for the test to unbind and destroy it meanwhile. Its
// destruction waits for that post to end, so that a post still under way finds it whole and
// the test can tell, instead of touching a destroyed object.
class SlowlyReachedDrainer : public QueueDrainer {
public:
    explicit SlowlyReachedDrainer(DrainWatch& watch) : mWatch(watch) {}
    ~SlowlyReachedDrainer() override
    {
        mWatch.destroying = true;
        while (mWatch.reached && !mWatch.postReturned)
            std::this_thread::yield();
    }
    const QMetaObject* metaObject() const override
    {
        if (std::this_thread::get_id() != mOwnThread) {
            mWatch.reached = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            mWatch.reachedWhileDestroyed = mWatch.destroying.load();
        }
        return QueueDrainer::metaObject();
    }

private:
    DrainWatch& mWatch;
    const std::thread::id mOwnThread = std::this_thread::get_id();
};

} // namespace

TEST(CallQueueTest, AnUnboundQtObjectIsNoLongerReachedByAPostThatFoundItBound)
{
    // How another thread reaches the bound object: a posted call, and a signalled task (an
    // event counted down on another thread) that schedules a drain without a call.
    const struct {
        const char* name;
        std::function<void(OwnQueue&)> reach;
    } ways[] = {
        {"post", [](OwnQueue& queue) { EXPECT_TRUE(queue.post(call([] {})).second); }},
        {"signalTask", [](OwnQueue& queue) { queue.signalTask(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        AdoptedMainQueue adopted;
        OwnQueue& mainThread = adopted.thread;
        DrainWatch watch;
        auto drainer = std::make_unique<SlowlyReachedDrainer>(watch);
        mainThread.assignQtCore(drainer.get());
        std::thread poster([&] {
            way.reach(mainThread);
            watch.postReturned = true;
        });
        while (!watch.reached)
            std::this_thread::yield();
        // As the application's end does: unbind, then destroy.
        mainThread.assignQtCore(nullptr);
        drainer.reset();
        poster.join();
        EXPECT_FALSE(watch.reachedWhileDestroyed);
    }
}

#include "call_queue_test.moc"

TEST(CallQueueTest, InPlaceCallsShareOrderAndSequenceWithBoxedCalls)
{
    OwnQueue notStarted;
    EXPECT_EQ(notStarted.post([] {}), ThreadObj::PostResult(0, false));

    std::thread([] {
        OwnQueue self;
        self.AssignCurrentForeignThread();
        std::vector<int> order;
        SmartPtr<CountableEvent> event(new CountableEvent(1));
        for (int i = 0; i < 6; ++i) {
            const ThreadObj::PostResult posted =
                i % 2 ? self.post(call([&order, i] { order.push_back(i); }, event))
                      : self.post([&order, i] { order.push_back(i); });
            EXPECT_EQ(posted, ThreadObj::PostResult(uint64_t(i), true));
        }
        EXPECT_EQ(event->getCount(), 3);
        EXPECT_EQ(self.WaitEx(0), kWaitTimedOut);
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(event->getCount(), 0);

        // taken off the queue by hand, an in-place call comes as a call that runs it
        self.post([&order] { order.push_back(6); });
        ThreadObj::Call taken = self.popNextFunc();
        ASSERT_TRUE(taken);
        taken->deliver();
        EXPECT_EQ(order.back(), 6);

        // a throwing in-place call leaves the thread usable
        self.post([] { throw std::runtime_error("boom"); });
        EXPECT_THROW(self.WaitEx(0), std::runtime_error);
        self.post([&order] { order.push_back(7); });
        EXPECT_EQ(self.WaitEx(0), kWaitTimedOut);
        EXPECT_EQ(order.back(), 7);
        self.EndForAssignedThread();
    }).join();
}

TEST(CallQueueTest, InPlaceCallsFromTwoProducersKeepEachProducersOrder)
{
    constexpr int kCalls = 5000;
    Worker worker;
    ThreadObj& target = worker.thread();
    int lastSeen[2] = {-1, -1};
    int outOfOrder = 0; // touched on the worker only
    std::vector<std::thread> producers;
    for (int p = 0; p < 2; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kCalls; ++i)
                target.post([&lastSeen, &outOfOrder, p, i] {
                    outOfOrder += lastSeen[p] != i - 1;
                    lastSeen[p] = i;
                });
        });
    for (auto& producer : producers)
        producer.join();
    SmartPtr<CountableEvent> done(new CountableEvent(1));
    target.post(call([] {}, done));
    EXPECT_EQ(WaitForObject(done, kInfinite), 1u);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(lastSeen[0], kCalls - 1);
    EXPECT_EQ(lastSeen[1], kCalls - 1);
}
