// The service layer's counted start and release: which release does the work, the order of
// its steps, and the bounded wait for receivers on other threads (on the test clock).
#include "ServiceLayerLifetime.h"

#include "support/Worker.h"
#include "threading/Posting.h"
#include "time/Clock.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

using hx::LAYER_LIFETIME;

namespace {

// Records the lifetime phases and the window-list step in the order they happen.
struct StepRecorder : hx::delegate::CallBack {
    StepRecorder() : kept(service::serviceLayerHooks().deleteTopLevelWindowList)
    {
        service::serviceLayerHooks().deleteTopLevelWindowList = [this] { add("window list"); };
        service::getServiceLifetimeEvent().connect(this, &StepRecorder::onLifetime);
    }
    ~StepRecorder() override
    {
        service::serviceLayerHooks().deleteTopLevelWindowList = kept;
        disconnect_all();
    }
    void onLifetime(LAYER_LIFETIME phase) { add("phase " + std::to_string(phase)); }
    void add(const std::string& step)
    {
        std::lock_guard<std::mutex> hold(lock);
        steps.push_back(step);
    }

    std::mutex lock;
    // The library's own step, back in place afterwards.
    boost::function<void()> kept;
    std::vector<std::string> steps;
};

} // namespace

TEST(ServiceLayerLifetime, OnlyTheLastReleaseRunsThePhases)
{
    StepRecorder recorder;
    int fills = 0;
    const auto productionFill = service::serviceLayerHooks().fillShiftedColorTable;
    service::serviceLayerHooks().fillShiftedColorTable = [&fills] { ++fills; };

    EXPECT_FALSE(service::IsServiceLayerInitialized());
    EXPECT_EQ(service::ReleaseServiceLayer(), hx::hx_LibIsNotInitialized);
    EXPECT_FALSE(service::IsServiceLayerInitialized());

    EXPECT_EQ(service::InitializeServiceLayer(), hx::NoError);
    EXPECT_EQ(service::InitializeServiceLayer(), hx::NoError);
    EXPECT_EQ(fills, 1);
    EXPECT_TRUE(service::IsServiceLayerInitialized());

    EXPECT_EQ(service::ReleaseServiceLayer(), hx::hx_LibIsNotInitialized);
    EXPECT_TRUE(recorder.steps.empty());
    EXPECT_TRUE(service::IsServiceLayerInitialized());

    EXPECT_EQ(service::ReleaseServiceLayer(), hx::NoError);
    EXPECT_EQ(recorder.steps, (std::vector<std::string>{"phase 0", "window list", "phase 1"}));
    EXPECT_FALSE(service::IsServiceLayerInitialized());
    EXPECT_EQ(service::ReleaseServiceLayer(), hx::hx_LibIsNotInitialized);

    // the layer starts again, and fills the table again
    EXPECT_EQ(service::InitializeServiceLayer(), hx::NoError);
    EXPECT_EQ(fills, 2);
    EXPECT_EQ(service::ReleaseServiceLayer(), hx::NoError);
    service::serviceLayerHooks().fillShiftedColorTable = productionFill;
}

namespace {

// A receiver on a thread that is held busy: its deliveries never run during the release.
struct StuckReceiver : hx::delegate::CallBack {
    ~StuckReceiver() override { disconnect_all(); }
    void onLifetime(LAYER_LIFETIME) {}
};

// On the releasing thread: each phase posts a step of the process clock past the limit to
// this thread, so it runs inside the release's wait loop, after the limit was set.
struct ClockStepper : hx::delegate::CallBack {
    ~ClockStepper() override { disconnect_all(); }
    void onLifetime(LAYER_LIFETIME)
    {
        hx::threading::post2current(hx::delegate::makeFunctorBox([] { hx::time::test_clock::advance(5000 * 1000); }));
    }
};

} // namespace

TEST(ServiceLayerLifetime, AReceiverThatNeverRunsDelaysEachPhaseByTheLimitOnly)
{
    test_support::Worker releasing("releasing");
    test_support::Worker busy("busy");
    std::promise<void> releaseDone;
    std::shared_future<void> done = releaseDone.get_future().share();
    std::promise<void> busyStarted;
    hx::threading::post2thread(busy.info(), hx::delegate::makeFunctorBox([&busyStarted, done] {
                                   busyStarted.set_value();
                                   done.wait();
                               }));
    busyStarted.get_future().wait();

    StuckReceiver stuck;
    ClockStepper stepper;
    service::getServiceLifetimeEvent().connect(&stuck, &StuckReceiver::onLifetime, busy.info());
    service::getServiceLifetimeEvent().connect(&stepper, &ClockStepper::onLifetime, releasing.info());

    uint64_t elapsedMs = 0;
    hx::ErrorID released = hx::NoError;
    releasing.run([&] {
        hx::time::test_clock::freeze(true);
        service::InitializeServiceLayer();
        const uint64_t start = hx::time::time_ms();
        released = service::ReleaseServiceLayer();
        elapsedMs = hx::time::time_ms() - start;
        hx::time::test_clock::freeze(false);
    });
    releaseDone.set_value();
    stepper.disconnect_all();
    stuck.disconnect_all();

    EXPECT_EQ(released, hx::NoError);
    EXPECT_EQ(elapsedMs, 10000u) << "two phases of 5000 ms each";
}
