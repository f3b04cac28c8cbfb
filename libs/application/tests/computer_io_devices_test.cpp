// The IO-device policy through a recording device layer: what apply and tryRestore switch, the
// state saved before the first apply, the dark monitor kept dark by its refresh, and the
// restore at shutdown; and this platform's layer, whose wallpaper switch only keeps its flag.
#include "domainmodel/computer/impl/ComputerIODevicesImpl.h"
#include "domainmodel/computer/impl/LinuxIODeviceLayer.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace application::dm;

namespace {

using Calls = std::vector<std::string>;

class RecordingLayer : public IODeviceLayer {
public:
    explicit RecordingLayer(Calls* calls) : mCalls(calls) {}

    void setSupressedInputChannels(uint32_t channels) override { record("input off " + std::to_string(channels)); }
    void switchMonitorOff() override { record("monitor off"); }
    void switchMonitorOn() override { record("monitor on"); }
    uint32_t inputDesktopOfCurrentSession() const override { return inputDesktop; }
    bool isWallpaperEnabled() const override { return wallpaper; }
    void enableWallpaper() override { record("wallpaper on"); }
    void disableWallpaper() override { record("wallpaper off"); }
    bool areEffectsEnabled() const override { return effects; }
    void enableEffects() override { record("effects on"); }
    void disableEffects() override { record("effects off"); }

    uint32_t inputDesktop = 2;
    bool wallpaper = true;
    bool effects = false;

private:
    void record(const std::string& call) { mCalls->push_back(call); }
    Calls* mCalls;
};

class IODevices : public ::testing::Test {
protected:
    IODevices()
    {
        worker.run([&] {
            auto recording = std::make_unique<RecordingLayer>(&calls);
            layer = recording.get();
            devices = SmartPtr<ComputerIODevicesImpl>(new ComputerIODevicesImpl(std::move(recording)));
            devices->onCreationDone();
        });
    }
    ~IODevices() override
    {
        worker.run([&] { devices.reset(); });
    }
    // Runs on the worker and lets posted refresh calls run; answers the calls recorded meanwhile.
    Calls during(const std::function<void()>& step)
    {
        worker.run([&] {
            calls.clear();
            step();
        });
        worker.run([] {});
        Calls seen;
        worker.run([&] { seen = calls; });
        return seen;
    }

    test_support::Worker worker;
    Calls calls; // on the worker
    RecordingLayer* layer = nullptr;
    SmartPtr<ComputerIODevicesImpl> devices;
};

TEST_F(IODevices, EachPolicyRealisesInputMonitorWallpaperAndEffects)
{
    EXPECT_TRUE(during([&] { devices->tryRestore(); }).empty()) << "nothing applied yet";
    struct Case {
        int32_t policy;
        Calls expected;
    };
    const Case cases[] = {
        {IODevicesDefault | DisableWallpaper, {"monitor on", "input off 0", "wallpaper off", "effects on"}},
        {Viewable_noInput | DisableEffects, {"input off 3", "wallpaper on", "effects off"}},
        // Both input flags act as Viewable_noInput alone: the supporter must see the screen.
        {Viewable_noInput | Blackscreen_noInput, {"input off 3", "wallpaper on", "effects on"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        EXPECT_EQ(during([&] { devices->apply(ComputerIODevicesPolicy(c.policy)); }), c.expected);
        EXPECT_TRUE(devices->isMonitorOn());
    }
}

TEST_F(IODevices, ADarkMonitorStaysDarkThroughALaterApplyAndTheRestoreRealisesTheStateBeforeTheFirst)
{
    // Before: wallpaper on, effects off, which reads back as 33.
    const Calls dark = during([&] { devices->apply(Blackscreen_noInput); });
    EXPECT_EQ(dark, (Calls{"input off 3", "wallpaper on", "effects on", "monitor off"}))
        << "the refresh switches the monitor off at once";
    EXPECT_FALSE(devices->isMonitorOn());
    EXPECT_TRUE(devices->isRefreshingMonitor());
    worker.run([&] { layer->effects = true; });
    const Calls again = during([&] {
        devices->apply(Viewable_noInput);
        devices->apply(Blackscreen_noInput);
    });
    EXPECT_EQ(again, (Calls{"input off 3", "wallpaper on", "effects on", "input off 3", "wallpaper on", "effects on"}))
        << "no second refresh timer while dark";
    EXPECT_FALSE(devices->isMonitorOn());
    EXPECT_EQ(during([&] { devices->tryRestore(); }),
              (Calls{"monitor on", "input off 0", "wallpaper on", "effects off"}));
    EXPECT_TRUE(devices->isMonitorOn());
    EXPECT_FALSE(devices->isRefreshingMonitor());
    EXPECT_TRUE(during([&] { devices->tryRestore(); }).empty());
}

TEST_F(IODevices, TheRefreshLeavesTheMonitorAloneWhileAnotherDesktopTakesTheInput)
{
    worker.run([&] { layer->inputDesktop = 1; });
    const Calls dark = during([&] { devices->apply(Blackscreen_noInput); });
    EXPECT_EQ(dark, (Calls{"input off 3", "wallpaper on", "effects on"}));
}

TEST_F(IODevices, ShuttingDownWhileAPolicyIsAppliedRestoresFirst)
{
    during([&] { devices->apply(ComputerIODevicesPolicy(Blackscreen_noInput | DisableWallpaper)); });
    EXPECT_EQ(during([&] { devices->onShutdownBegin(); }),
              (Calls{"monitor on", "input off 0", "wallpaper on", "effects off"}));
}

TEST(LinuxIODeviceLayer, TheWallpaperSwitchKeepsItsFlagSoThatTheRestoreReadsItBack)
{
    test_support::Worker worker;
    // Without an operating-system abstraction the layer keeps the flag; with one, the service does.
    for (const bool withOS : {false, true}) {
        SCOPED_TRACE(withOS ? "with the OS service" : "alone");
        worker.run([withOS] {
            SmartPtr<service::OS_AbstractionService> os;
            if (withOS)
                os = new service::OS_AbstractionServiceImpl;
            auto owned = std::make_unique<LinuxIODeviceLayer>(os);
            LinuxIODeviceLayer* layer = owned.get();
            SmartPtr<ComputerIODevicesImpl> devices(new ComputerIODevicesImpl(std::move(owned)));
            devices->onCreationDone();
            devices->apply(ComputerIODevicesPolicy(IODevicesDefault | DisableWallpaper));
            EXPECT_FALSE(layer->isWallpaperEnabled());
            if (os) {
                EXPECT_FALSE(os->isWallpaperEnabled());
            }
            EXPECT_TRUE(layer->areEffectsEnabled());
            devices->tryRestore();
            EXPECT_TRUE(layer->isWallpaperEnabled());
            if (os) {
                EXPECT_TRUE(os->isWallpaperEnabled());
            }
            devices->apply(Blackscreen_noInput);
            devices->onShutdownBegin();
        });
    }
}

} // namespace
