// The collectors of an awaited answer: every arity records its values through the virtual
// slots, the wait serves the waiting thread until an answer or the process clock's bound, and
// an answer after the handler is gone reaches nothing.
#include "delegate/FailureHandler.h"
#include "delegate/QueuedCalls.h"
#include "support/Worker.h"
#include "threading/Posting.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using Texts = test::ResultHandler<std::string, int, std::string, int>;

// Sees every arity through handle1.
class Counting : public Texts {
public:
    void handle1(const std::string& a) override
    {
        ++handle1Calls;
        Texts::handle1(a);
    }
    int handle1Calls = 0;
};

TEST(ResultHandler, RecordsTheLastAnswerOfEveryArityAndCountsThem)
{
    test_support::Worker worker;
    worker.run([] {
        Counting handler;
        handler.handle4("a", 1, "c", 4);
        handler.cb1()("z");
        EXPECT_TRUE(handler.done);
        EXPECT_EQ(handler.count, 2u);
        EXPECT_EQ(handler.handle1Calls, 2);
        EXPECT_EQ(handler.value1, "z");
        EXPECT_EQ(handler.value2, 1);
        EXPECT_EQ(handler.value4, 4);
        handler.clear();
        EXPECT_FALSE(handler.done);
        EXPECT_EQ(handler.count, 0u);
        EXPECT_EQ(handler.value3, "");
        handler.scb0()();
        EXPECT_EQ(handler.count, 1u);

        test::FailureHandler failure;
        failure.cb1()(hx::sl_TimeOut);
        EXPECT_EQ(failure.value1, hx::sl_TimeOut);
    });
}

TEST(ResultHandler, AFailureEndsTheWaitAndALateAnswerReachesNothing)
{
    test_support::Worker worker;
    boost::function<void(const std::string&)> late;
    worker.run([&] {
        Texts result;
        test::FailureHandler failure;
        late = result.cb1();
        // The answer comes from another thread, queued to the waiting one.
        const SmartPtr<hx::threading::ThreadInfo> waiting = hx::threading::currentThreadInfo();
        const boost::function<void(const hx::ErrorID&)> onFailure = failure.cb1();
        std::thread([waiting, onFailure] {
            hx::threading::post2thread(waiting, hx::delegate::makeFunctorBox([onFailure] { onFailure(hx::sl_TimeOut); }));
        }).join();
        EXPECT_TRUE(test::waitForAnswer(5000, result, failure));
        EXPECT_EQ(failure.value1, hx::sl_TimeOut);
        EXPECT_FALSE(result.done);
    });
    late("after the waiter gave up");
}

TEST(ResultHandler, TheWaitEndsWhenTheProcessClockPassesItsBound)
{
    test_support::Worker worker;
    std::atomic<bool> waiting{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> answered{true};
    // The wait reads its start after the flag is up, so one step could land before it: the
    // clock keeps stepping ten hours at a time until the wait is over.
    std::thread clock([&] {
        while (!waiting)
            std::this_thread::yield();
        while (!finished) {
            hx::time::test_clock::advance(36000ull * 1000 * 1000); // ten hours, in microseconds
            std::this_thread::yield();
        }
    });
    worker.run([&] {
        Texts result;
        test::FailureHandler failure;
        waiting = true;
        answered = test::waitForAnswer(36000u * 1000, result, failure); // ten hours
        finished = true;
    });
    clock.join();
    EXPECT_FALSE(answered);
}

} // namespace
