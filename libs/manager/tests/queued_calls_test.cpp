#include "delegate/QueuedCalls.h"
#include "support/Worker.h"
#include "threading/Posting.h"

#include <boost/function.hpp>
#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace hx::delegate;
using namespace hx::threading;

TEST(QueuedCallTest, BindWithArgsRunsInTheNextQueueTurnOfThePoster)
{
    test_support::Worker worker;
    std::string seen;
    worker.run([&] {
        boost::function<void(int, const std::string&)> f = [&](int n, const std::string& s) {
            seen = std::to_string(n) + s;
        };
        SmartPtr<Foo_w_ArgsBase> queued(bind_w_args(f, 42, std::string("x")));
        EXPECT_TRUE(post(queued));
        EXPECT_TRUE(seen.empty());
        SleepEx(0);
        EXPECT_EQ(seen, "42x");
    });
}

TEST(QueuedCallTest, BindersPutLeadingArgumentsFirst)
{
    std::string order;
    boost::function<void(hx::ErrorID, const std::string&)> callable = [&](hx::ErrorID e, const std::string& tag) {
        order = std::to_string(e) + ":" + tag;
    };
    ABind1<decltype(callable), std::string> binder(callable, "callback");
    binder(hx::sl_TimeOut);
    EXPECT_EQ(order, "100001:callback");

    auto nested = makeABind(binder, hx::sl_WrongState);
    nested();
    EXPECT_EQ(order, "100003:callback");
}

TEST(QueuedCallTest, EmptyFunctionsInBoxesAndBinders)
{
    FunctorBox<boost::function<void()>> bare{boost::function<void()>()};
    try {
        bare.deliver();
        FAIL() << "an empty bare function must raise";
    } catch (const boost::bad_function_call& e) {
        EXPECT_STREQ(e.what(), "call to empty boost::function");
    }
    FunctorBox<ABind0<boost::function<void()>>> bound{ABind0<boost::function<void()>>(boost::function<void()>())};
    EXPECT_NO_THROW(bound.deliver());
}

TEST(QueuedCallTest, PostedCallNamesItsThread)
{
    test_support::Worker worker;
    pthread_t ranOn = 0;
    SmartPtr<CountableEvent> done(new CountableEvent(1));
    EXPECT_TRUE(post2thread(worker.info(), makeFunctorBox(boost::function<void()>([&] { ranOn = pthread_self(); }), {}, done)));
    WaitForObject(done, kInfinite);
    EXPECT_TRUE(pthread_equal(ranOn, worker.thread().GetSystemId()));
    // a plain thread has no queue of its own
    std::thread([] { EXPECT_FALSE(post(makeFunctorBox(boost::function<void()>([] {})))); }).join();
}
