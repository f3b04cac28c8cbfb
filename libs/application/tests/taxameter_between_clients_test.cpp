// The billing-time meter between two clients of the test server's key-value store: the owner
// publishes it and counts the server's clock, which follows the test clock, once a second; the
// other client finds it by its identity and reads count and state from the published record.
// The owner writes the record at most once per tick that adds seconds.
#include "domainmodel/session/Taxameter.h"
#include "support/DomainClient.h"
#include "support/JsonRpcTestServer.h"
#include "support/SteppedTimer.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using application::dm::DistributedDO_Base;
using application::dm::Taxameter;
using application::dm::TaxameterIdentity;

namespace {

void registerMeter(application::service::DistributedDO_Repository& repository)
{
    repository.creator().registerType<Taxameter>();
}

class TaxameterBetweenClients : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.ready());
        ASSERT_TRUE(owner.start(registerMeter));
        ASSERT_TRUE(reader.start(registerMeter));
        owner.run([&] {
            meter = owner.objects->createDistributed<Taxameter>();
            identity = TaxameterIdentity(meter->getAddr());
        });
        copy = reader.follow<Taxameter>(identity);
        ASSERT_TRUE(copy);
        ASSERT_TRUE(reader.services.eventually([&] { return inSync(SmartPtr<DistributedDO_Base>(copy)); }));
    }
    void TearDown() override
    {
        owner.run([&] { meter.reset(); });
    }

    // Lets ms pass on the test clock, and so on the owner's server clock, then one period of
    // the meter's timer, which ticks it once.
    void tickAfter(uint64_t ms)
    {
        hx::time::test_clock::advance(ms * 1000);
        const unsigned ticks = hx::time::LayerTimer::getTicksFromPeriodMs(Taxameter::cTickMs);
        for (unsigned tick = 0; tick < ticks; ++tick)
            stepped.timer().tick();
        owner.run([] {});
    }
    // Starts the meter and lets ms pass before its first tick, which start has queued.
    void startThenAdvance(uint64_t ms)
    {
        owner.run([&] {
            meter->start();
            hx::time::test_clock::advance(ms * 1000);
        });
        owner.run([] {});
    }
    // Moves the owner's server clock back by ms.
    void serverTimeBack(int64_t ms)
    {
        owner.run([&] {
            const hx::time::DateTime now = owner.services.rpc->currentServerTime();
            owner.services.rpc->setServerTime(
                hx::time::DateTime::FromPosixValueMs(now.seconds * 1000 + now.milliseconds - ms));
        });
    }
    bool readerShows(int64_t count, bool running)
    {
        return reader.services.eventually(
            [&] { return copy->elapsedSeconds() == count && copy->isRunning() == running; });
    }
    // The owner's writes of the record's value, as the server received them.
    size_t valueWrites() const
    {
        const std::string write = R"(kvs::combine","params":[")" + identity + R"(",[["$value")";
        const std::vector<std::string> received = server.logged("received");
        return std::count_if(received.begin(), received.end(),
                             [&](const std::string& text) { return text.find(write) != std::string::npos; });
    }

    // First: the clients' timers and clocks are stepped from their start on.
    test_support::SteppedTimer stepped;
    test_support::JsonRpcTestServer server{{"--component", "kvs", "--component", "auth"}};
    test_support::DomainClient<0x7a0> owner{server.port};
    test_support::DomainClient<0x7a1> reader{server.port};
    SmartPtr<Taxameter> meter; // on the owner's worker
    TaxameterIdentity identity;
    Taxameter* copy = nullptr; // on the reader's worker
};

TEST_F(TaxameterBetweenClients, TheOwnerCountsTheServerClocksSecondsAndTheOtherClientReadsThem)
{
    struct Step {
        const char* what;
        std::function<void()> act;
        int64_t count;
        bool running;
    } const steps[] = {
        // The first tick comes at once; it measures less than half a second.
        {"start", [&] { startThenAdvance(499); }, 0, true},
        // The 499 ms the first tick left count with the next: 1998 ms make 2 s.
        {"1499 ms", [&] { tickAfter(1499); }, 2, true},
        {"1500 ms", [&] { tickAfter(1500); }, 3, true},
        // A start of a running meter keeps the last reading.
        {"start while running", [&] {
             hx::time::test_clock::advance(1000 * 1000);
             owner.run([&] { meter->start(); });
             tickAfter(0);
         }, 4, true},
        // -2000 ms + 500 ms truncates to -1 s.
        {"server time 2 s back", [&] {
             serverTimeBack(2000);
             tickAfter(0);
         }, 3, true},
        // Down to 0, not below.
        {"server time 100 s back", [&] {
             serverTimeBack(100000);
             tickAfter(0);
         }, 0, true},
        {"1000 ms after going back", [&] { tickAfter(1000); }, 1, true},
        {"stop", [&] { owner.run([&] { meter->stop(); }); }, 1, false},
        {"5000 ms stopped", [&] { tickAfter(5000); }, 1, false},
        // A new start measures from itself, not from the stop.
        {"start again", [&] {
             startThenAdvance(0);
             tickAfter(1000);
         }, 2, true},
        {"reset", [&] { owner.run([&] { meter->reset(); }); }, 0, false},
        {"1000 ms after reset", [&] { tickAfter(1000); }, 0, false},
    };
    for (const Step& step : steps) {
        step.act();
        owner.run([&] {
            EXPECT_EQ(meter->elapsedSeconds(), step.count) << step.what;
            EXPECT_EQ(meter->isRunning(), step.running) << step.what;
        });
        EXPECT_TRUE(readerShows(step.count, step.running)) << step.what;
    }
}

// The timer's period is a whole number of its ticks, not exactly a second: the count follows
// the server clock all the same, over or under.
TEST_F(TaxameterBetweenClients, TheCountKeepsToTheServerClockWhenTicksComeLateOrEarly)
{
    struct Case {
        uint64_t periodMs;
        int64_t count;
    } const cases[] = {{1008, 126}, {992, 124}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.periodMs);
        owner.run([&] { meter->reset(); });
        startThenAdvance(0);
        for (int tick = 0; tick < 125; ++tick)
            tickAfter(c.periodMs);
        owner.run([&] { EXPECT_EQ(meter->elapsedSeconds(), c.count); });
        EXPECT_TRUE(readerShows(c.count, true));
    }
}

TEST_F(TaxameterBetweenClients, TheOwnerWritesTheRecordOncePerTickThatAddsSecondsAndNeverMoreThanOncePerSecond)
{
    owner.run([&] { meter->start(); });
    ASSERT_TRUE(readerShows(0, true));
    const size_t before = valueWrites();
    const uint64_t periods[] = {1000, 0, 0, 1000, 3000, 0, 1000};
    for (uint64_t ms : periods)
        tickAfter(ms);
    ASSERT_TRUE(readerShows(6, true));
    EXPECT_EQ(valueWrites() - before, 4u);
}

} // namespace
