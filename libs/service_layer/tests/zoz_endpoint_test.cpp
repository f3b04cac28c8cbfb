// The ZOZ viewer endpoint on a thread of its own: the local objects it creates, its geometry
// from the window manager's monitors and visible region, its surface changes, the connection
// table shared by the service groups, refused and failed URLs, disconnecting, input and the
// recorder.
#include "remote_access/zoz/ZozRemoteAccessEndpoint.h"

#include "applicationsharing/LocalWindowManagerInterface.h"
#include "clipboard/ClipboardClient.h"
#include "clipboard/ClipboardServer.h"
#include "graphic/Bitmap.h"
#include "graphic/Region.h"
#include "log/FullLog.h"
#include "recording/flash/FlashRecorderServer.h"
#include "remote_control/InputControlClientProxy.h"
#include "remote_control/PointerMouseClientProxy.h"
#include "service/ServiceRepository.h"
#include "support/ConsoleLog.h"
#include "support/LoopbackSocket.h"
#include "support/TempFolder.h"
#include "support/TestNetwork.h"
#include "support/TransportTestSupport.h"
#include "support/ViewNotices.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/socket.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using service::ZozRemoteAccessEndpoint;
using MonitorList = service::LocalWindowManagerInterface::MonitorList;

// The endpoint made, used and destroyed on the viewer's thread.
class EndpointRig {
public:
    EndpointRig()
    {
        worker.run([&] {
            repository.reset(new service::ServiceRepository);
            repository->registerType(service::NetworkConnectionService::cTypeName,
                                     SmartPtr<service::Service>(new test_support::TestNetwork(true)));
            endpoint.reset(new ZozRemoteAccessEndpoint(*repository));
        });
    }
    ~EndpointRig()
    {
        worker.run([&] {
            endpoint.reset();
            repository.reset();
        });
    }
    template <class Fn> void run(Fn fn) { worker.run(fn); }
    bool eventually(const std::function<bool()>& condition)
    {
        return test_support::waitUntil([&] {
            bool met = false;
            worker.run([&] { met = condition(); });
            return met;
        });
    }
    // Runs the window manager's event as its home sends one.
    template <class... A> void homeSends(const std::string& method, A... args)
    {
        run([&] {
            sl::ArgContainer container;
            ((container.mArgs[container.mCount++] = &args), ...);
            EXPECT_EQ(endpoint->windowManager()->rawInvoke(method, container), hx::NoError) << method;
        });
    }

    test_support::Worker worker{"viewer"};
    std::unique_ptr<service::ServiceRepository> repository;
    std::unique_ptr<ZozRemoteAccessEndpoint> endpoint;
};

// A port of 127.0.0.1 where nobody listens.
unsigned closedPort()
{
    sockaddr_in address;
    ::close(test_support::bindToLoopback(address));
    return ntohs(address.sin_port);
}

} // namespace

TEST(ZozRemoteAccessEndpoint, CreatesItsLocalObjectsUnderTheirNamesAndTypes)
{
    EndpointRig rig;
    rig.run([&] {
        ZozRemoteAccessEndpoint& e = *rig.endpoint;
        ASSERT_TRUE(e.windowManager());
        EXPECT_EQ(e.windowManager()->getInstanceName(), "zozWndMngr");
        EXPECT_NE(service::LocalWindowManagerInterface::getLocalWindowManagerInterface(e.windowManager().get()),
                  nullptr);
        ASSERT_TRUE(e.inputControl());
        EXPECT_EQ(e.inputControl()->getInstanceName(), "zozInputControl");
        EXPECT_NE(dynamic_cast<service::remote_control::InputControlClientProxy*>(e.inputControl().get()), nullptr);
        ASSERT_TRUE(e.pointerMouseProxy());
        EXPECT_EQ(e.pointerMouseProxy()->getInstanceName(), "PointerMouse") << "not its constructor's name";
        EXPECT_NE(dynamic_cast<service::remote_control::PointerMouseClientProxy*>(e.pointerMouseProxy().get()),
                  nullptr);
        ASSERT_TRUE(e.recorder());
        EXPECT_EQ(e.recorder()->getInstanceName(), "Recorder");
        const auto* system = dynamic_cast<service::ClipboardServer*>(e.localClipboardState().clipboardObject().get());
        ASSERT_TRUE(system);
        EXPECT_EQ(system->getInstanceName(), "SystemClipboard");
        EXPECT_TRUE(system->hostsSystemClipboard()) << "and its content stays empty: the local clipboard is";
        const auto* client = dynamic_cast<service::ClipboardClient*>(e.remoteClipboardState().clipboardObject().get());
        ASSERT_TRUE(client);
        EXPECT_EQ(client->getInstanceName(), "ClipboardClient");
        EXPECT_TRUE(e.monitors().empty());
        EXPECT_TRUE(e.virtualScreen().isNull());
        auto* input = dynamic_cast<service::remote_control::LocalInputControlInterface*>(e.inputControl().get());
        EXPECT_EQ(&e.getMouseEvent(), &input->mMouseEvent);
    });
}

TEST(ZozRemoteAccessEndpoint, ThePictureSharesThePaintingBitmapAndKeepsItWhenTheWindowManagerGoes)
{
    EndpointRig rig;
    boost::shared_ptr<QImage> picture;
    rig.run([&] {
        picture = rig.endpoint->image();
        ASSERT_TRUE(picture);
        auto* manager =
            service::LocalWindowManagerInterface::getLocalWindowManagerInterface(rig.endpoint->windowManager().get());
        EXPECT_EQ(picture->constBits(), reinterpret_cast<const uchar*>(manager->GetBitmap()->pixels())) << "no copy";
        EXPECT_EQ(picture->format(), QImage::Format_RGB32);
        rig.endpoint.reset();
    });
    ASSERT_FALSE(picture->isNull());
    // The bitmap outlived its window manager: reading it is reading valid memory.
    const QRgb corner = picture->pixel(picture->width() - 1, picture->height() - 1);
    EXPECT_EQ(picture->pixel(picture->width() - 1, picture->height() - 1), corner);
    picture.reset();
}

TEST(ZozRemoteAccessEndpoint, GeometryFollowsTheMonitorsAndTheVisibleRegion)
{
    EndpointRig rig;
    test_support::ViewNotices counter;
    rig.run([&] {
        rig.endpoint->geometryChangedSignal.connect(&counter, &test_support::ViewNotices::onGeometry);
        rig.endpoint->surfaceChangedSignal.connect(&counter, &test_support::ViewNotices::onSurface);
    });
    const MonitorList two{{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
    const struct {
        const char* what;
        MonitorList monitors;
        hx::Region visible;
        std::vector<QRect> expected;
        QRect screen;
    } cases[] = {
        {"two monitors, no visible region", two, hx::Region(),
         {QRect(QPoint(0, 0), QPoint(1919, 1079)), QRect(QPoint(1920, 0), QPoint(3199, 1023))},
         QRect(QPoint(0, 0), QPoint(3199, 1079))},
        {"only the first visible", two, hx::Region(hx::Rect(0, 0, 1920, 1080)),
         {QRect(QPoint(0, 0), QPoint(1919, 1079))}, QRect(QPoint(0, 0), QPoint(1919, 1079))},
        {"no monitor", MonitorList(), hx::Region(), {}, QRect()},
        // A peer's numbers beyond any desktop's reach: such a monitor is left out, unless the
        // visible region cuts it down to a size a desktop can have.
        {"a monitor beyond any desktop's reach", MonitorList{{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, two[0]},
         hx::Region(), {QRect(QPoint(0, 0), QPoint(1919, 1079))}, QRect(QPoint(0, 0), QPoint(1919, 1079))},
        {"a far monitor cut by the visible region", MonitorList{{INT32_MIN, -5, INT32_MAX, 600}},
         hx::Region(hx::Rect(-800, 0, 800, 600)), {QRect(QPoint(-800, 0), QPoint(799, 599))},
         QRect(QPoint(-800, 0), QPoint(799, 599))},
        // The reach ends at 2^20 on either side: an edge there is a desktop's, one beyond is not.
        {"a monitor whose edges lie at the reach", MonitorList{{-(1 << 20), 0, 1 << 20, 600}}, hx::Region(),
         {QRect(QPoint(-(1 << 20), 0), QPoint((1 << 20) - 1, 599))},
         QRect(QPoint(-(1 << 20), 0), QPoint((1 << 20) - 1, 599))},
        {"a monitor one beyond the reach", MonitorList{{0, 0, (1 << 20) + 1, 600}, two[0]}, hx::Region(),
         {QRect(QPoint(0, 0), QPoint(1919, 1079))}, QRect(QPoint(0, 0), QPoint(1919, 1079))},
    };
    int announced = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rig.homeSends("onChangeViewRegion", c.visible);
        rig.homeSends("onChangeResolutionEvent", c.monitors);
        announced += 2;
        ASSERT_TRUE(rig.eventually([&] { return counter.geometry == announced; }));
        rig.run([&] {
            EXPECT_EQ(rig.endpoint->monitors(), c.expected);
            EXPECT_EQ(rig.endpoint->virtualScreen(), c.screen);
            EXPECT_EQ(rig.endpoint->monitorRgn().rectCount() == 0, c.expected.empty());
        });
    }

    // Each rectangle of an invalid region is a surface change; an empty one has no size.
    hx::Rectlist rects;
    rects.push_back(hx::Rect(0, 0, 10, 10));
    rects.push_back(hx::Rect(20, 0, 30, 10));
    rects.push_back(hx::Rect(0, 40, 64, 48));
    rig.run([&] {
        auto* manager =
            service::LocalWindowManagerInterface::getLocalWindowManagerInterface(rig.endpoint->windowManager().get());
        manager->GetInvalidRegionEvent()(SmartPtr<hx::Region>(new hx::Region(rects)));
    });
    ASSERT_TRUE(rig.eventually([&] { return counter.surfaces.size() == 3; }));
    EXPECT_EQ(counter.surfaces[1], QRect(20, 0, 10, 10));
}

TEST(ZozRemoteAccessEndpoint, GroupsShareOneConnectionPerHostAndPortAndAFailedGroupConnectsAgain)
{
    EndpointRig rig;
    const unsigned port = closedPort();
    const sl::Url first("127.0.0.1", port);
    sl::Url clipboard = first;
    clipboard.setPath("host/SystemClipboard");
    rig.run([&] {
        rig.endpoint->connectPointerMouse(first);
        rig.endpoint->connectClipboard(clipboard);
        EXPECT_EQ(rig.endpoint->connections().size(), 1u) << "one connection for one host and port";
        rig.endpoint->connectPointerMouse(sl::Url("127.0.0.1", 0));
        EXPECT_EQ(rig.endpoint->connections().size(), 1u) << "an invalid URL makes no connection";
    });
    // Nobody listens: the connection closes, leaves the table, and the groups may try again.
    ASSERT_TRUE(rig.eventually([&] { return rig.endpoint->connections().empty(); }));
    rig.run([&] {
        rig.endpoint->connectClipboard(clipboard);
        EXPECT_EQ(rig.endpoint->connections().size(), 1u) << "the same URL connects again after a failure";
        rig.endpoint->disconnectAll();
    });
    ASSERT_TRUE(rig.eventually([&] { return rig.endpoint->connections().empty(); }));
}

TEST(ZozRemoteAccessEndpoint, ARecordingWaitsPausedForTheDesktopAndLeavesMovieAndPage)
{
    EndpointRig rig;
    test_support::TempFolder folder;
    rig.run([&] {
        rig.endpoint->startRecording(folder / "session/rec", folder / "player.swf");
        EXPECT_FALSE(rig.endpoint->isRecording());
        EXPECT_TRUE(rig.endpoint->isPause()) << "no desktop connected yet";
        EXPECT_GT(rig.endpoint->getRecordingSizeBytes(), 0u);
        rig.endpoint->stopRecording();
        EXPECT_EQ(rig.endpoint->recorder()->getState(), service::recording::RecorderRMI::STOPPED);
    });
    struct stat info {};
    EXPECT_EQ(stat((folder / "session/rec.swf").c_str(), &info), 0);
    EXPECT_EQ(stat((folder / "session/rec.html").c_str(), &info), 0);
}
