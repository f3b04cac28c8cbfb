// The latency reports of a sharing peer at the bitmap window content: the relay passes them on
// with its own stage, the viewer groups them into sequences, prints the slowest ones at profile
// level and counts every latency in two histograms. Every time stamp is on the test clock.
#include "applicationsharing/WindowTypeStore.h"
#include "log/FullLog.h"
#include "support/ConsoleLog.h"
#include "support/RemotableTestClasses.h"
#include "time/Clock.h"
#include "time/Statistic.h"
#include "time/TestClock.h"
#include "transport/Channels/WallClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Registered = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy;
using Content = Registered::WindowBmpContent;
using Probe = service::WindowBmpContentProfiling::TimingProbe;

constexpr long kProfileEpochMs = 1700000000000L;

// Calendar time that moves only with the test clock.
hx::time::DateTime profileNow()
{
    return hx::time::DateTime::FromPosixValueMs(kProfileEpochMs + static_cast<long>(hx::time::time_ms()));
}

long profileNowMs() { return kProfileEpochMs + static_cast<long>(hx::time::time_ms()); }

// A sender's log whose stages lie the given milliseconds before now, oldest first.
service::TimingLog profileSenderLog(std::initializer_list<long> agesMs)
{
    service::TimingLog log;
    int n = 0;
    for (long age : agesMs)
        log.add(service::TimingLogEntry{"stage" + std::to_string(n++), "",
                                        hx::time::DateTime::FromPosixValueMs(profileNowMs() - age)});
    return log;
}

int profileCount(const std::string& text, const std::string& what)
{
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class BmpProfilingTest : public ::testing::Test {
protected:
    BmpProfilingTest()
    {
        hx::time::test_clock::freeze(true);
        sl::WallClock::setSource(&profileNow);
    }
    ~BmpProfilingTest() override
    {
        sl::WallClock::setSource(nullptr);
        hx::time::test_clock::freeze(false);
    }

    // Lets `ms` pass, then reports an update that took `latencyMs` from its first stage.
    void report(long ms, long latencyMs, const std::string& window = "editor")
    {
        hx::time::test_clock::advance(static_cast<uint64_t>(ms) * 1000);
        content->onProfileEvent(window, {0.5f, 0.25f}, profileSenderLog({latencyMs}));
    }

    SmartPtr<Content> content{new Content};
};

} // namespace

TEST_F(BmpProfilingTest, ReportsFormSequencesAndTheSlowestOnesArePrinted)
{
    test_support::ConsoleLog log(hx::LogProfile);
    report(0, 300);
    std::string text = log.take();
    EXPECT_EQ(profileCount(text, "== start sequence == (start: "), 1) << text;
    EXPECT_EQ(profileCount(text, "== finish sequence =="), 0) << text;
    EXPECT_NE(text.find("screenshare stat for 'editor', duration: 300ms, cpu usage:  0.75 (user: 0.5, kernel: "
                        "0.25)(probe selected from 1, start date: "),
              std::string::npos)
        << text;

    // Faster reports within 2500 ms of the printed one are only counted; an equal one too.
    report(1000, 200);
    report(1000, 250);
    report(200, 300);
    EXPECT_EQ(profileCount(log.take(), "screenshare stat"), 0);
    // A slower one is printed at once and tells how many it stands for.
    report(100, 301);
    text = log.take();
    EXPECT_NE(text.find("duration: 301ms"), std::string::npos) << text;
    EXPECT_NE(text.find("(probe selected from 4, "), std::string::npos) << text;
    EXPECT_EQ(content->profiling().selectedProbe().count, 0u);

    // Reports go on in the same sequence while the previous one began at most 5000 ms before.
    const std::string sequenceStart = content->profiling().sequenceStartProbe().log.startTime().ToISO8601_w_MS(true);
    const std::string lastStop = profileNow().ToISO8601_w_MS(true);
    report(5000, 100, "other\nwindow");
    text = log.take();
    EXPECT_EQ(profileCount(text, "== start sequence =="), 1) << text;
    // From the sequence's first stage (300 ms before the first report) to the last arrival.
    EXPECT_NE(text.find("== finish sequence == (start: " + sequenceStart + ", stop: " + lastStop +
                        ", duration: 2600ms, window: other\\nwindow)"),
              std::string::npos)
        << text;
    EXPECT_LT(text.find("== finish"), text.find("== start")) << text;
    EXPECT_NE(text.find("screenshare stat for 'other\\nwindow', duration: 100ms"), std::string::npos)
        << "a new sequence prints its first report, the peer's name escaped: " << text;
    EXPECT_EQ(content->profiling().lastProbe().count, 6u);
    EXPECT_EQ(content->profiling().sequenceStartProbe().count, 2u);
}

TEST_F(BmpProfilingTest, LatenciesLandInTheirHistogramSteps)
{
    const struct {
        long latencyMs;
        int step1000; // -1 below the range, 10 beyond it
        int step50000;
    } cases[] = {{1000, 10, 0}, {999, 9, 0}, {-150, -1, 0}, {0, 0, 0}, {-50, 0, 0}, {50000, 10, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.latencyMs);
        SmartPtr<Content> fresh = new Content;
        // A negative latency: the sender's clock runs ahead of this one.
        fresh->onProfileEvent("w", {0, 0}, profileSenderLog({c.latencyMs}));
        const struct {
            const hx::time::UniformDistribution& histogram;
            int step;
        } histograms[] = {{fresh->profiling().latency1000ms(), c.step1000},
                          {fresh->profiling().latency50000ms(), c.step50000}};
        for (const auto& h : histograms) {
            const std::vector<int> steps = h.histogram.range();
            ASSERT_EQ(steps.size(), 10u);
            for (int s = 0; s < 10; ++s)
                EXPECT_EQ(steps[size_t(s)], s == h.step ? 1 : 0) << h.histogram.name() << " step " << s;
            EXPECT_EQ(h.histogram.lower_range(), h.step < 0 ? 1u : 0u) << h.histogram.name();
            EXPECT_EQ(h.histogram.upper_range(), h.step >= 10 ? 1u : 0u) << h.histogram.name();
        }
    }
    // Registered by name while their content lives.
    const auto registered = [](const char* name) {
        std::vector<hx::time::UniformDistribution> found;
        hx::time::UniformDistribution::find(&found, name);
        return found.size();
    };
    const size_t before = registered("desktopsharing_1000ms");
    {
        SmartPtr<Content> another = new Content;
        EXPECT_EQ(registered("desktopsharing_1000ms"), before + 1);
        EXPECT_EQ(registered("desktopsharing_50000ms"), before + 1);
    }
    EXPECT_EQ(registered("desktopsharing_1000ms"), before);
}

TEST_F(BmpProfilingTest, PrintedStagesShowTheStepsBetweenThemWithPeerTextEscaped)
{
    Probe probe;
    probe.count = 7;
    probe.userCpu = 1.5f;
    probe.kernelCpu = 0.5f;
    probe.log = profileSenderLog({45, 5, 0});
    probe.log.add(service::TimingLogEntry{"grab\x1b[2J", "forged\nline", profileNow()});
    const std::string text = service::WindowBmpContentProfiling::printTimings("desk\rtop", probe);
    const std::string pad(29, ' ');
    EXPECT_NE(text.find("libs/service_layer/src/applicationsharing/WindowBmpContentPainting(488): P-T: $"), std::string::npos)
        << text;
    EXPECT_NE(text.find(" : \nscreenshare stat for 'desk\\rtop', duration: 45ms, cpu usage:  2 (user: 1.5, kernel: "
                        "0.5)(probe selected from 7, start date: " +
                        probe.log.startTime().ToISO8601_w_MS(true) + " )\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n" + pad + "'stage0' : 0 ms, comment: ''\n" + pad + "'stage1' : 40 ms, comment: ''\n" + pad +
                        "'stage2' : 5 ms, comment: ''\n" + pad +
                        "'grab\\x1b[2J' : 0 ms, comment: 'forged\\nline'\n"),
              std::string::npos)
        << text;
}

TEST_F(BmpProfilingTest, TheRelayedCopyGainsTheRelayStageAndTheViewerKeepsItsOwn)
{
    test_support::RecordingServer sender{"relay"};
    test_support::RecordingServer receiver{"viewer"};
    SmartPtr<Content> viewer = new Content;
    for (const auto& [server, object] : {std::make_pair(&sender, content), std::make_pair(&receiver, viewer)}) {
        object->setZozPathElements("content");
        ASSERT_TRUE((*server)->assignObject(object.get()));
    }
    content->mSubscribtionStateMatrix.Set(sender.channel().id(), sl::IExternizable::Subscriber);
    viewer->setSubscribtionState(sl::IExternizable::Subscribed | sl::IExternizable::RootSubscription,
                                 receiver.channel().id(), false, hx::NoError);

    report(0, 30);
    const auto stages = [](const service::TimingLog& log) {
        std::vector<std::string> names;
        for (const auto& entry : log.entries())
            names.push_back(entry.name);
        return names;
    };
    EXPECT_EQ(stages(content->profiling().lastProbe().log),
              (std::vector<std::string>{"stage0", "WindowBmpContentPainting"}));
    ASSERT_EQ(sender.channel().mPackages.size(), 1u);
    EXPECT_NE(test_support::textOf(sender.channel().mPackages[0]).find("onProfileEvent"), std::string::npos);
    for (const auto& package : sender.channel().mPackages)
        for (const auto& command : test_support::dispatch(receiver.server(), package, receiver.channel().id()))
            EXPECT_EQ(command.result.first, hx::NoError) << command.method;
    // The viewer measures from the sender's first stage over the relay to its own arrival.
    EXPECT_EQ(stages(viewer->profiling().lastProbe().log),
              (std::vector<std::string>{"stage0", "WindowBmpContentProxy", "WindowBmpContentPainting"}));
    EXPECT_EQ(viewer->profiling().lastProbe().log.durationMs(), 30);
    EXPECT_EQ(viewer->profiling().lastProbe().userCpu, 0.5f);
}
