// The serialization library's start and release: nested starts, the lifetime signal, the
// network access a start registers, and the bounded wait for notifications queued to other
// threads.
#include "SerializationLifetime.h"
#include "support/ExitWhileCalling.h"
#include "transport/CurlInterface.h"
#include "transport/DetectionInterface.h"
#include "transport/OpenSSLLocks.h"
#include "transport/OsSpecificDetectInternetSettingsInterface.h"
#include "transport/SocketInterface.h"
#include "support/Worker.h"
#include "time/Clock.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace {

struct LifetimeListener : hx::delegate::CallBack {
    explicit LifetimeListener(const SmartPtr<hx::threading::ThreadInfo>& thread = {})
    {
        sl::getSerializationLifetimeEvent().connect(this, &LifetimeListener::changed, thread);
    }
    ~LifetimeListener() override { disconnect_all(); }
    void changed(hx::LAYER_LIFETIME stage)
    {
        stages.push_back(stage);
        locksAtStage.push_back(sl::openSSLLockCount());
    }
    std::vector<hx::LAYER_LIFETIME> stages;
    // The OpenSSL locks installed when each stage was announced.
    std::vector<int> locksAtStage;
};

void heedNoStage(hx::LAYER_LIFETIME) {}

// How many creators each stack of the replaceable network access holds: the curl types in
// order, then the socket, operating-system and detection access.
std::vector<size_t> networkAccessCreators()
{
    std::vector<size_t> counts;
    {
        hx::threading::LockableGuard hold(&sl::CurlInterface::gCurrentCreateMethods);
        for (auto type = sl::CurlInterface::cFirstType; type <= sl::CurlInterface::cLastType; ++type)
            counts.push_back(sl::CurlInterface::gCurrentCreateMethods[type].size());
    }
    counts.push_back(sl::SocketInterface::gCurrentCreateMethods.size());
    counts.push_back(sl::OsSpecificDetectInternetSettingsInterface::gCurrentCreateMethods.size());
    counts.push_back(sl::DetectionInterface::gCurrentCreateMethods.size());
    return counts;
}

} // namespace

// Each start serves the default access for every curl type and the other interfaces; its
// release takes them off again, so starting the layer again and again never piles them up.
TEST(SerializationLifecycle, EveryReleaseLeavesTheNetworkAccessAsItsStartFoundIt)
{
    const std::vector<size_t> before = networkAccessCreators();
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(sl::InitializeSerialization(), hx::NoError);
        ASSERT_EQ(sl::InitializeSerialization(), hx::NoError) << "a nested start registers nothing more";
        for (auto type = sl::CurlInterface::cFirstType; type <= sl::CurlInterface::cLastType; ++type)
            EXPECT_TRUE(sl::CurlInterface::createCurlWrapper(type)) << type;
        EXPECT_TRUE(sl::SocketInterface::createSocketWrapper());
        EXPECT_TRUE(sl::OsSpecificDetectInternetSettingsInterface::createOsSpecificWrapper());
        EXPECT_TRUE(sl::DetectionInterface::createDetection());
        EXPECT_EQ(sl::ReleaseSerialization(), hx::hx_LibIsNotInitialized);
        EXPECT_EQ(sl::ReleaseSerialization(), hx::NoError);
        EXPECT_EQ(networkAccessCreators(), before) << "after round " << round + 1;
    }
}

TEST(SerializationLifecycle, NestedStartsAreReleasedByTheMatchingLastRelease)
{
    LifetimeListener listener;
    EXPECT_EQ(sl::ReleaseSerialization(), hx::hx_LibIsNotInitialized) << "nothing to release";
    EXPECT_TRUE(listener.stages.empty());
    EXPECT_FALSE(sl::IsSerializationInitialized());
    EXPECT_EQ(sl::globalConnectionSettingsManager(), nullptr);

    EXPECT_EQ(sl::InitializeSerialization(), hx::NoError);
    EXPECT_EQ(sl::InitializeSerialization(), hx::NoError);
    EXPECT_TRUE(sl::IsSerializationInitialized());
    EXPECT_NE(sl::globalConnectionSettingsManager(), nullptr);
    const int locks = sl::openSSLLockCount();
    EXPECT_GE(locks, 1);

    EXPECT_EQ(sl::ReleaseSerialization(), hx::hx_LibIsNotInitialized) << "another start remains";
    EXPECT_TRUE(listener.stages.empty());
    EXPECT_NE(sl::globalConnectionSettingsManager(), nullptr) << "nothing torn down";

    EXPECT_EQ(sl::ReleaseSerialization(), hx::NoError);
    EXPECT_EQ(listener.stages, (std::vector<hx::LAYER_LIFETIME>{hx::LAYER_RELEASING, hx::LAYER_RELEASED}));
    // The locks go after the first announcement, before the second.
    EXPECT_EQ(listener.locksAtStage, (std::vector<int>{locks, 0}));
    EXPECT_FALSE(sl::IsSerializationInitialized());
    EXPECT_EQ(sl::globalConnectionSettingsManager(), nullptr);
}

TEST(SerializationLifecycle, AStuckListenerOnAnotherThreadHoldsTheReleaseAtMostFiveSeconds)
{
    hx::time::test_clock::freeze(true);
    test_support::Worker worker("listener");
    LifetimeListener listener(worker.info());
    // The worker is busy until the release is over, so its notifications wait in its queue.
    std::promise<void> releaseDone, busy;
    std::shared_future<void> over = releaseDone.get_future().share();
    std::thread blocker([&] {
        worker.run([over, &busy] {
            busy.set_value();
            over.wait();
        });
    });
    busy.get_future().wait();
    ASSERT_EQ(sl::InitializeSerialization(), hx::NoError);
    std::atomic<bool> released{false};
    std::thread clock([&] {
        // Lets the process clock run on while the release waits.
        while (!released) {
            hx::time::test_clock::advance(10000);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const uint64_t start = hx::time::time_ms();
    EXPECT_EQ(sl::ReleaseSerialization(), hx::NoError);
    const uint64_t waited = hx::time::time_ms() - start;
    released = true;
    clock.join();
    EXPECT_GE(waited, 5000u) << "it waited for the queued notifications";
    // The clock runs on while the releasing thread waits for its turn: allow for that.
    EXPECT_LT(waited, 10000u) << "and then went on";
    releaseDone.set_value();
    blocker.join();
    worker.run([] {});
    EXPECT_EQ(listener.stages, (std::vector<hx::LAYER_LIFETIME>{hx::LAYER_RELEASING, hx::LAYER_RELEASED}))
        << "the notifications ran once the worker was free";
    hx::time::test_clock::freeze(false);
}

// A named worker connects to the lifetime signal when it is first asked for and lets go of it at
// its shutdown, which a thread that outlives main may do while exit destroys the statics.
TEST(SerializationLifecycle, TheLifetimeSignalHeededDuringExitLetsTheProcessEnd)
{
    EXPECT_TRUE(test_support::exitsWhileCalling([] {
        sl::getSerializationLifetimeEvent().connect(&heedNoStage);
        sl::getSerializationLifetimeEvent().disconnect(&heedNoStage);
    }));
}
