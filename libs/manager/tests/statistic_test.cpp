#include "FuncAndLine.h"
#include "time/Clock.h"
#include "time/Statistic.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace hx::time;

namespace {

class FrozenClock : public ::testing::Test {
protected:
    FrozenClock()
    {
        test_clock::freeze(true);
        test_clock::advance(1000); // no watch starts at the clock's 0
    }
    ~FrozenClock() override { test_clock::freeze(false); }
};

using StopWatchTest = FrozenClock;
using MonitorCallDurationTest = FrozenClock;

} // namespace

TEST_F(StopWatchTest, CountsTotalLongestAndShortest)
{
    StopWatchCounter counter;
    for (uint64_t interval : {10u, 30u, 20u}) {
        StopWatch watch(counter, true);
        test_clock::advance(interval);
    }
    EXPECT_EQ(counter.count, 3u);
    EXPECT_EQ(counter.total, 60u);
    EXPECT_EQ(counter.longest, 30u);
    EXPECT_EQ(counter.shortest, 10u);
}

TEST_F(StopWatchTest, StoppingTwiceCountsOnceAndReadingDoesNotStop)
{
    StopWatchCounter counter;
    StopWatch watch(counter, false);
    watch.Stop(); // not running: nothing
    EXPECT_EQ(counter.count, 0u);
    watch.Start();
    test_clock::advance(2500);
    EXPECT_EQ(watch.intermediateQs(), 2500u);
    EXPECT_EQ(watch.intermediateMs(), 2u);
    EXPECT_TRUE(watch.isRunning());
    watch.Stop();
    watch.Stop();
    EXPECT_EQ(counter.count, 1u);
    EXPECT_EQ(counter.total, 2500u);
}

TEST_F(StopWatchTest, CopiedWatchKeepsTheStartOnItsOwnCounter)
{
    StopWatchCounter first, second;
    StopWatch running(first, true);
    test_clock::advance(7);
    {
        StopWatch copy(second, running);
        test_clock::advance(3);
    }
    EXPECT_EQ(second.total, 10u);
    EXPECT_EQ(first.count, 0u);
}

TEST_F(MonitorCallDurationTest, OnlyCallsBeyondTheLimitAreOverdue)
{
    const std::string name = "hx::time::LayerTimer::LayerTimer (Line 44)";
    MonitorCallDuration exact(name, 50000);
    MonitorCallDuration longer(name.c_str(), 50000);
    test_clock::advance(50000);
    EXPECT_EQ(exact.isOverdueQs(), 0u);
    EXPECT_EQ(exact.overdueNotice(), "");
    test_clock::advance(23001);
    EXPECT_EQ(longer.isOverdueQs(), 23001u);
    EXPECT_EQ(longer.overdueNotice(), "call too 'hx::time::LayerTimer::LayerTimer (Line 44)' lasts for more than "
                                      "73ms, (cpu usage 0%, (kernel: 0%, user: 0%))");
}

// A call held for hours (a dialog's own event loop inside a timer's call): counted in 32 bits of
// microseconds its time went round every 71.6 minutes, so that it read as short or not overdue.
TEST_F(MonitorCallDurationTest, ACallOfHoursIsOverdueByItsWholeTime)
{
    MonitorCallDuration monitor("held", 50000);
    test_clock::advance(uint64_t(2) * 3600 * 1000 * 1000);
    EXPECT_EQ(monitor.isOverdueQs(), uint64_t(7200000000) - 50000);
    EXPECT_EQ(monitor.overdueNotice(),
              "call too 'held' lasts for more than 7200000ms, (cpu usage 0%, (kernel: 0%, user: 0%))");
}

TEST(MonitorCallDurationTextTest, NoticeIsCutAt255Characters)
{
    test_clock::freeze(true);
    const std::string name(400, 'n');
    MonitorCallDuration monitor(name, 0);
    test_clock::advance(1);
    EXPECT_EQ(monitor.overdueNotice().size(), 255u);
    test_clock::freeze(false);
}

TEST(UniformDistributionTest, SamplesFallIntoTruncatedSegments)
{
    UniformDistribution histogram(0, 1000, 100, 10, "latency", "latency.1s");
    histogram.reset();
    struct Case {
        float sample;
        int segment; // -1 below, 10 above
    } cases[] = {{0, 0}, {99.9f, 0}, {100, 1}, {999, 9}, {1000, 10}, {-150, -1}, {-50, 0}, {1e30f, 10}};
    for (const Case& c : cases) {
        UniformDistribution one = histogram;
        one.addprobe(c.sample);
        std::vector<int> expected(10, 0);
        if (c.segment >= 0 && c.segment < 10)
            expected[c.segment] = 1;
        EXPECT_EQ(one.range(), expected) << c.sample;
        EXPECT_EQ(one.lower_range(), c.segment < 0 ? 1u : 0u) << c.sample;
        EXPECT_EQ(one.upper_range(), c.segment == 10 ? 1u : 0u) << c.sample;
    }
}

TEST(UniformDistributionTest, TextForm)
{
    UniformDistribution histogram(0, 1000, 100, 10, "latency up to 1000 ms", "latency.1s");
    histogram.reset();
    for (float sample : {5.f, 10.f, 20.f, 30.f, 150.f, 950.f})
        histogram.addprobe(sample);
    std::ostringstream text;
    text << histogram;
    EXPECT_EQ(text.str(), "latency up to 1000 ms, exeeds lower bound (<0),10 probe segments, exeeds upper bound "
                          "(>= 1000)\n0, 4, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0");
}

TEST(UniformDistributionTest, RegistryFindsCopiesByNamePattern)
{
    UniformDistribution shortLatency(0, 1000, 100, 10, "short", "test.latency.1s");
    UniformDistribution longLatency(0, 50000, 5000, 10, "long", "test.latency.50s");
    UniformDistribution other(0, 1, 1, 1, "other", "test.other");
    for (UniformDistribution* histogram : {&shortLatency, &longLatency, &other}) {
        histogram->reset();
        histogram->registerSelf();
    }
    shortLatency.addprobe(5);

    std::vector<UniformDistribution> found;
    UniformDistribution::find(&found, "test.latency.*");
    ASSERT_EQ(found.size(), 2u);
    std::vector<UniformDistribution> all;
    UniformDistribution::find(&all, "test.*");
    EXPECT_EQ(all.size(), 3u);
    UniformDistribution::find(nullptr, "*");

    shortLatency.addprobe(5); // the copies do not follow
    const UniformDistribution& copy =
        std::string(found[0].name()) == "test.latency.1s" ? found[0] : found[1];
    EXPECT_EQ(copy.range()[0], 1);

    longLatency.unregisterSelf();
    found.clear();
    UniformDistribution::find(&found, "test.latency.*");
    EXPECT_EQ(found.size(), 1u);
    {
        UniformDistribution temporary(0, 1, 1, 1, "temporary", "test.temporary");
        temporary.registerSelf();
    }
    found.clear();
    UniformDistribution::find(&found, "test.temporary");
    EXPECT_TRUE(found.empty()); // gone with its destruction
}

TEST(UniformDistributionTest, SumCountsEveryHistogramOnce)
{
    EXPECT_TRUE(UniformDistribution::sum_up({}).range().empty());

    UniformDistribution a(0, 300, 100, 3, "a", "a");
    UniformDistribution b(0, 500, 100, 5, "b", "b");
    a.reset();
    b.reset();
    for (float sample : {50.f, 150.f, -500.f})
        a.addprobe(sample);
    for (float sample : {50.f, 450.f, 900.f})
        b.addprobe(sample);
    const UniformDistribution sum = UniformDistribution::sum_up({a, b});
    EXPECT_EQ(sum.range(), (std::vector<int>{2, 1, 0, 0, 1}));
    EXPECT_EQ(sum.lower_range(), 1u);
    EXPECT_EQ(sum.upper_range(), 1u);
    EXPECT_STREQ(sum.name(), "a");
}

TEST(FuncAndLineTest, QualifiedNameFollowedByTheLine)
{
    struct Case {
        const char* signature;
        int line;
        const char* expected;
    } cases[] = {
        {"hx::time::LayerTimer::LayerTimer(ACE_UINT32)", 44, "hx::time::LayerTimer::LayerTimer (Line 44)"},
        {"hx::ErrorID hx::InitializeManager()", 146, "hx::InitializeManager (Line 146)"},
        {"static void hx::time::PeriodicTimer::onPeriodicTimer(void*, const long unsigned int&)", 7,
         "hx::time::PeriodicTimer::onPeriodicTimer (Line 7)"},
        {"no parenthesis at all", 1, "no parenthesis at all (Line 1)"},
        {"", 0, " (Line 0)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeMSVCLikeFuncAndLine(c.signature, c.line), c.expected);
}
