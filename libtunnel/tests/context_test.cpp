#include "support/TunnelTestSupport.h"
#include "tunnel/Context.h"

#include <boost/asio/post.hpp>
#include <boost/bind/bind.hpp>
#include <boost/function.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <new>

namespace tx {
namespace {

using namespace std::chrono_literals;
using test::runUntil;

// Time in these tests moves only when a test moves it.
class ContextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoopClock::freeze(); }
    static void TearDownTestSuite() { LoopClock::thaw(); }

    // Moves the clock, then runs the loop until a marker due at the new time has run. Timers due
    // by then became ready together with the marker; poll() runs those the marker overtook.
    void advanceAndSettle(std::chrono::milliseconds step)
    {
        LoopClock::advance(step);
        bool reached = false;
        context.postTimed([&] { reached = true; }, 0);
        ASSERT_TRUE(runUntil(context, [&] { return reached; }));
        context.ioService().poll();
    }

    Context context;
};

TEST_F(ContextTest, TimedPostRunsWhenItsTimeHasCome)
{
    std::vector<std::string> events;
    context.postTimed([&] { events.push_back("10s"); }, 10000);
    context.postTimed([&] { events.push_back("1s"); }, 1000);
    advanceAndSettle(999ms);
    EXPECT_TRUE(events.empty());
    advanceAndSettle(1ms);
    EXPECT_THAT(events, ::testing::ElementsAre("1s"));
    advanceAndSettle(8999ms);
    EXPECT_THAT(events, ::testing::ElementsAre("1s"));
    advanceAndSettle(1ms);
    EXPECT_THAT(events, ::testing::ElementsAre("1s", "10s"));
}

TEST_F(ContextTest, CancelledTimedPostNeverRunsAndADroppedTimerStillRuns)
{
    bool cancelledRan = false;
    bool droppedRan = false;
    auto timer = context.postTimed([&] { cancelledRan = true; }, 50);
    context.postTimed([&] { droppedRan = true; }, 50);
    timer->cancel();
    timer.reset();
    advanceAndSettle(50ms);
    EXPECT_FALSE(cancelledRan);
    EXPECT_TRUE(droppedRan);
}

TEST_F(ContextTest, TimedPostOfAnEmptyFunctionRaisesOnTheLoop)
{
    context.postTimed(boost::function<void()>(), 5);
    LoopClock::advance(5ms);
    EXPECT_THROW(context.run(), boost::bad_function_call);
}

TEST_F(ContextTest, RunWithTimeReturnsTrueWhenTheTimeRunsOut)
{
    bool farPostRan = false;
    context.postTimed([&] { farPostRan = true; }, 60000); // keeps the loop busy
    boost::asio::post(context.ioService(), [] { LoopClock::advance(30000ms); });
    EXPECT_TRUE(context.run(30000));
    EXPECT_FALSE(farPostRan);
}

TEST_F(ContextTest, RunWithTimeReturnsFalseWhenStoppedBySomeoneElse)
{
    context.postTimed([] {}, 60000);
    boost::asio::post(context.ioService(), [this] { context.ioService().stop(); });
    EXPECT_FALSE(context.run(1000));

    // The next run has a deadline of its own.
    boost::asio::post(context.ioService(), [] { LoopClock::advance(1000ms); });
    EXPECT_TRUE(context.run(1000));
}

TEST_F(ContextTest, RunReturnsWhenNoWorkIsLeftAndCanRunAgain)
{
    int runs = 0;
    boost::asio::post(context.ioService(), [&] { ++runs; });
    context.run();
    boost::asio::post(context.ioService(), [&] { ++runs; });
    boost::asio::post(context.ioService(), [this] { context.ioService().stop(); });
    context.run();
    boost::asio::post(context.ioService(), [&] { ++runs; });
    context.run();
    EXPECT_EQ(runs, 3);
}

class Target : public CallableBase {
public:
    explicit Target(Context& context, std::vector<int>* calls = nullptr) : CallableBase(context), calls_(calls) {}
    void record(int value)
    {
        locksDuringCall = lockCount();
        if (calls_)
            calls_->push_back(value);
    }
    int locksDuringCall = -1;

private:
    std::vector<int>* calls_;
};

TEST_F(ContextTest, IdsCountUpAndAreNeverReused)
{
    auto first = std::make_unique<Target>(context);
    auto second = std::make_unique<Target>(context);
    EXPECT_EQ(first->callableId(), 1);
    EXPECT_EQ(second->callableId(), 2);
    first.reset();
    EXPECT_EQ(Target(context).callableId(), 3);
}

TEST_F(ContextTest, GuardedCallReachesALiveTargetAndCountsTheCall)
{
    std::vector<int> calls;
    Target target(context, &calls);
    CheckCall call(target, boost::bind(&Target::record, &target, boost::placeholders::_1));
    EXPECT_EQ(target.lockCount(), 0);
    call(7);
    EXPECT_EQ(calls, std::vector<int>{7});
    EXPECT_EQ(target.locksDuringCall, 1);
    EXPECT_EQ(target.lockCount(), 0);

    // Stored like any completion handler.
    boost::function<void(int)> stored = call;
    stored(8);
    EXPECT_EQ(calls, (std::vector<int>{7, 8}));
}

TEST_F(ContextTest, GuardedCallOfADestroyedTargetIsDroppedEvenAtTheSameAddress)
{
    std::vector<int> oldCalls;
    std::vector<int> newCalls;
    alignas(Target) unsigned char storage[sizeof(Target)];
    auto* old = new (storage) Target(context, &oldCalls);
    CheckCall lateCompletion(*old, boost::bind(&Target::record, old, boost::placeholders::_1));
    old->~Target();

    auto* reborn = new (storage) Target(context, &newCalls);
    ASSERT_EQ(static_cast<void*>(reborn), static_cast<void*>(old));
    lateCompletion(1);
    EXPECT_TRUE(oldCalls.empty());
    EXPECT_TRUE(newCalls.empty());
    EXPECT_EQ(reborn->lockCount(), 0);
    reborn->~Target();
}

TEST_F(ContextTest, GuardedCallMayDestroyItsOwnTarget)
{
    auto target = std::make_unique<Target>(context);
    CheckCall selfDestroying(*target, [&target] { target.reset(); });
    selfDestroying();
    EXPECT_EQ(target, nullptr);
}

TEST_F(ContextTest, AsioCompletionOfADestroyedTargetIsDropped)
{
    std::vector<int> calls;
    auto target = std::make_unique<Target>(context, &calls);
    auto timer = std::make_shared<Timer>(context.ioService(), 5ms);
    timer->async_wait(CheckCall(*target, [&calls](const boost::system::error_code&) { calls.push_back(1); }));
    target.reset();
    LoopClock::advance(5ms);
    context.run();
    EXPECT_TRUE(calls.empty());
}

class FakeTransfers final : public PolledTransfers {
public:
    void checkForHandledTransfers() override
    {
        ++polls;
        if (onPoll)
            onPoll();
    }
    int polls = 0;
    std::function<void()> onPoll;
};

TEST_F(ContextTest, RegisteredTransfersArePolledEveryTenMilliseconds)
{
    FakeTransfers transfers;
    context.registerHttpContext(&transfers);
    advanceAndSettle(9ms);
    EXPECT_EQ(transfers.polls, 0);
    advanceAndSettle(1ms);
    EXPECT_EQ(transfers.polls, 1);
    advanceAndSettle(10ms);
    EXPECT_EQ(transfers.polls, 2);
    context.unregisterHttpContext(&transfers);
    advanceAndSettle(10ms);
    EXPECT_EQ(transfers.polls, 2);
}

TEST_F(ContextTest, RegisteringAgainRestartsThePeriodWithoutASecondChain)
{
    FakeTransfers transfers;
    context.registerHttpContext(&transfers);
    advanceAndSettle(6ms);
    context.registerHttpContext(&transfers);
    advanceAndSettle(6ms);
    EXPECT_EQ(transfers.polls, 0);
    advanceAndSettle(4ms);
    EXPECT_EQ(transfers.polls, 1);
    advanceAndSettle(10ms);
    EXPECT_EQ(transfers.polls, 2); // one entry, one chain
}

TEST_F(ContextTest, PollingStopsWhenIdleAndStartsAgainFresh)
{
    FakeTransfers transfers;
    transfers.onPoll = [&] { context.unregisterHttpContext(&transfers); };
    context.registerHttpContext(&transfers);
    advanceAndSettle(10ms);
    EXPECT_EQ(transfers.polls, 1);
    advanceAndSettle(50ms);
    EXPECT_EQ(transfers.polls, 1);

    // Idle: nothing is left to run.
    context.ioService().restart();
    context.ioService().poll();
    EXPECT_TRUE(context.ioService().stopped());

    transfers.onPoll = nullptr;
    context.registerHttpContext(&transfers);
    advanceAndSettle(9ms);
    EXPECT_EQ(transfers.polls, 1);
    advanceAndSettle(1ms);
    EXPECT_EQ(transfers.polls, 2);
    context.unregisterHttpContext(&transfers);
}

TEST_F(ContextTest, APollMayUnregisterAnotherContext)
{
    auto first = std::make_unique<FakeTransfers>();
    auto second = std::make_unique<FakeTransfers>();
    FakeTransfers* lower = std::min(first.get(), second.get());
    FakeTransfers* higher = std::max(first.get(), second.get());
    lower->onPoll = [&] {
        context.unregisterHttpContext(higher);
        (higher == first.get() ? first : second).reset();
    };
    context.registerHttpContext(lower);
    context.registerHttpContext(higher);
    advanceAndSettle(10ms);
    EXPECT_EQ(lower->polls, 1);
    context.unregisterHttpContext(lower);
}

} // namespace
} // namespace tx
