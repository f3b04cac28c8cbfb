// The retry schedule of a lost server connection: one callback 500 ms after each start on the
// stepped timer, the advice to clear the connection cache once per 60000 ms of failures.
#include "domainmodel/online/impl/ConnectionReconnectService.h"
#include "support/SteppedTimer.h"
#include "support/Worker.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

using application::dm::ConnectionReconnectService;
using Advice = ConnectionReconnectService::RECONNECT_ADVICE;

namespace {

constexpr int kTicksTo500Ms = 32; // 16 ms ticks: the first at or after the deadline

class ReconnectServiceTest : public testing::Test {
protected:
    ReconnectServiceTest()
    {
        worker.run([this] { service = std::make_unique<ConnectionReconnectService>(); });
    }
    ~ReconnectServiceTest() override
    {
        worker.run([this] { service.reset(); });
    }
    ConnectionReconnectService::AdviceCallback note(const std::string& who)
    {
        return [this, who](Advice advice) { heard.push_back(who + (advice == ConnectionReconnectService::RECONNECT_ONLY ? ":only" : ":clear")); };
    }
    void start(const std::string& who)
    {
        worker.run([this, who] { service->start(note(who)); });
    }
    // Lets the ticks pass and the posted expiry run on the owner thread.
    void pass(int ticks)
    {
        stepped.ticks(ticks);
        worker.run([] {});
    }
    static void advanceMs(uint64_t ms) { hx::time::test_clock::advance(ms * 1000); }

    test_support::SteppedTimer stepped;
    test_support::Worker worker{"owner"};
    std::unique_ptr<ConnectionReconnectService> service;
    std::vector<std::string> heard;
};

} // namespace

TEST_F(ReconnectServiceTest, TwoStartsWithinTheDelayGiveOneCallbackToTheFirstCallback)
{
    start("first");
    pass(10);
    start("second");
    pass(kTicksTo500Ms - 11);
    EXPECT_TRUE(heard.empty());
    pass(1);
    EXPECT_EQ(heard, std::vector<std::string>{"first:only"});
    pass(kTicksTo500Ms * 2);
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(service->getCurrentTimeOutDuration(), 500);
}

TEST_F(ReconnectServiceTest, AStartFromInsideTheCallbackArmsOneMoreAttempt)
{
    int calls = 0;
    worker.run([&] {
        service->start([&](Advice) {
            if (++calls == 1)
                service->start([&](Advice) { ++calls; });
        });
    });
    pass(kTicksTo500Ms);
    EXPECT_EQ(calls, 1);
    pass(kTicksTo500Ms);
    EXPECT_EQ(calls, 2);
    pass(kTicksTo500Ms);
    EXPECT_EQ(calls, 2);
}

TEST_F(ReconnectServiceTest, DeletingBeforeTheExpiryCallsNobody)
{
    start("gone");
    pass(5);
    worker.run([this] { service.reset(); });
    pass(kTicksTo500Ms);
    EXPECT_TRUE(heard.empty());
}

TEST_F(ReconnectServiceTest, AnExpiryQueuedBeforeTheDeletionCallsNobody)
{
    start("gone");
    // The owner thread deletes the service in a call that waits until the expiry is queued
    // behind it, as a shutdown does that is busy while the time-out fires.
    std::promise<void> fired;
    const std::shared_future<void> expiryQueued = fired.get_future().share();
    worker.thread().post(hx::delegate::makeFunctorBox(boost::function<void()>([this, expiryQueued] {
        expiryQueued.wait();
        service.reset();
    })));
    stepped.ticks(kTicksTo500Ms);
    fired.set_value();
    worker.run([] {});
    EXPECT_TRUE(heard.empty());
}

TEST_F(ReconnectServiceTest, AdvisesClearingOnlyStrictlyAfterEach60000MsWindow)
{
    // Constructed at t0, the window ends at t0 + 60000. An expiry exactly then only reconnects.
    advanceMs(60000 - 512);
    start("at the due time");
    pass(kTicksTo500Ms);
    // Past the window: clear, and a new window starts at that expiry.
    advanceMs(1);
    start("past");
    pass(kTicksTo500Ms);
    start("shortly after");
    pass(kTicksTo500Ms);
    advanceMs(60000);
    start("next window");
    pass(kTicksTo500Ms);
    EXPECT_EQ(heard, (std::vector<std::string>{"at the due time:only", "past:clear", "shortly after:only",
                                               "next window:clear"}));
}

TEST_F(ReconnectServiceTest, TheFirstExpiryAfterConstructionOnlyReconnects)
{
    start("first");
    pass(kTicksTo500Ms);
    EXPECT_EQ(heard, std::vector<std::string>{"first:only"});
    worker.run([this] { EXPECT_FALSE(service->shouldClearConnectionCacheBeforeReconnect()); });
    advanceMs(60001);
    worker.run([this] { EXPECT_TRUE(service->shouldClearConnectionCacheBeforeReconnect()); });
}
