// The ZOZ viewer endpoint on the main thread against sharing computers on 127.0.0.1, reached
// directly: the painted picture equals the sharer's screen, input reaches the sharer's homes,
// a resize brings a new picture; the report of a connection the screen has left changes
// nothing; a screen left shows nothing of itself any more; the endpoint goes at once while a
// transport answer still waits for it; a screen left while shown lets the next one show; the
// late answer to a subscription left brings nothing back. The window manager's painting layer
// flushes on the main thread, which this program sets up as the application does.
#include "remote_access/zoz/ZozRemoteAccessEndpoint.h"
#include "service/ServiceRepository.h"
#include "support/Eventually.h"
#include "support/SyntheticFrames.h"
#include "support/TestNetwork.h"
#include "support/TransportTestSupport.h"
#include "support/ZozSharer.h"
#include "support/ZozViewerRun.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Last: the Qt headers define keywords that the headers above use as names.
#include "support/MainThreadEnvironment.h"

namespace {

const testing::Environment* const gViewerEnvironment =
    testing::AddGlobalTestEnvironment(new test_support::MainThreadEnvironment("zoz_endpoint_loopback"));

// The endpoint of one test on the main thread, with a network that is up.
struct ViewerRig {
    ViewerRig()
    {
        services.registerType(service::NetworkConnectionService::cTypeName,
                              SmartPtr<service::Service>(new test_support::TestNetwork(true)));
        endpoint = std::make_unique<service::ZozRemoteAccessEndpoint>(services);
    }
    service::ServiceRepository services;
    std::unique_ptr<service::ZozRemoteAccessEndpoint> endpoint;
};

// The view's notices of a new layout, upon which it paints the endpoint's picture anew.
struct LayoutNotices : hx::delegate::CallBack {
    ~LayoutNotices() override { disconnect_all(); }
    void onGeometry() { ++count; }
    int count = 0;
};

} // namespace

TEST(ZozEndpointLoopback, ShowsTheSharersScreenSendsItsInputAndFollowsAResize)
{
    test_support::ZozSharer sharer("127.0.0.1", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression);
    ASSERT_TRUE(sharer.listening());
    service::ServiceRepository services;
    services.registerType(service::NetworkConnectionService::cTypeName,
                          SmartPtr<service::Service>(new test_support::TestNetwork(true)));
    auto endpoint = std::make_unique<service::ZozRemoteAccessEndpoint>(services);
    test_support::runZozViewerSession(*endpoint, sharer);
    endpoint.reset();
}

TEST(ZozEndpointLoopback, TheReportOfAConnectionTheScreenHasLeftChangesNothing)
{
    using Sharer = test_support::ZozSharer;
    using service::ZozRemoteAccessEndpoint;
    const auto builder = &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression;
    Sharer late("127.0.0.1", builder);
    auto earlier = std::make_unique<Sharer>("127.0.0.1", builder);
    Sharer current("127.0.0.1", builder);
    ASSERT_TRUE(late.listening() && earlier->listening() && current.listening());
    service::ServiceRepository services;
    services.registerType(service::NetworkConnectionService::cTypeName,
                          SmartPtr<service::Service>(new test_support::TestNetwork(true)));
    auto endpoint = std::make_unique<ZozRemoteAccessEndpoint>(services);
    const auto subscribed = [](const sl::IExternizable& object) {
        return !(object.getSubscribtionState() & sl::IExternizable::Unsubscribed);
    };
    const auto connectionAt = [&](const std::string& hostAndPort) {
        const auto entry = endpoint->connections().find(hostAndPort);
        return entry == endpoint->connections().end() ? nullptr : entry->second.get();
    };
    const std::string earlierAt = ZozRemoteAccessEndpoint::serverIPAndPortFrom(earlier->url(""));
    const std::string currentAt = ZozRemoteAccessEndpoint::serverIPAndPortFrom(current.url(""));

    // Disconnected while its connection is still coming up, the screen stays unsubscribed when
    // the connection's success comes, which a group asked for afterwards hears of later.
    endpoint->connectAppsharing(late.url(Sharer::cWindowManager), late.url(Sharer::cInputControl));
    endpoint->disconnectAll();
    endpoint->connectPointerMouse(late.url(Sharer::cPointer));
    ASSERT_TRUE(test_support::eventuallyOnMainThread([&] { return subscribed(*endpoint->pointerMouseProxy()); }));
    EXPECT_FALSE(subscribed(*endpoint->windowManager()));

    endpoint->connectAppsharing(earlier->url(Sharer::cWindowManager), earlier->url(Sharer::cInputControl));
    ASSERT_TRUE(test_support::eventuallyOnMainThread([&] { return earlier->windowManagerSubscribers() > 0; }));
    endpoint->connectAppsharing(current.url(Sharer::cWindowManager), current.url(Sharer::cInputControl));
    ASSERT_TRUE(test_support::eventuallyOnMainThread([&] { return current.windowManagerSubscribers() > 0; }));

    // The earlier sharer leaves: its connection closes and reports to the group as it leaves
    // the table; the screen shown stays subscribed.
    earlier.reset();
    ASSERT_TRUE(test_support::eventuallyOnMainThread([&] { return connectionAt(earlierAt) == nullptr; }));
    ASSERT_TRUE(connectionAt(currentAt));
    EXPECT_TRUE(subscribed(*endpoint->windowManager()));
    EXPECT_EQ(endpoint->windowManager()->getHomeChannel(), connectionAt(currentAt)->getConnectorId());
    endpoint.reset();
}

// The view stays with the endpoint when the presenting ends, also by the customer's emergency
// stop, or passes on: it must not go on showing the screen it left, nor lay out that screen's
// monitors, until a screen's own arrive.
TEST(ZozEndpointLoopback, AScreenLeftLeavesNoPictureAndNoMonitors)
{
    using Sharer = test_support::ZozSharer;
    Sharer sharer("127.0.0.1", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression);
    ASSERT_TRUE(sharer.listening());
    service::ServiceRepository services;
    services.registerType(service::NetworkConnectionService::cTypeName,
                          SmartPtr<service::Service>(new test_support::TestNetwork(true)));
    auto endpoint = std::make_unique<service::ZozRemoteAccessEndpoint>(services);
    // A screen reached after a leave shows.
    endpoint->disconnectAll();
    sharer.show(test_support::textFrame());
    endpoint->connectAppsharing(sharer.url(Sharer::cWindowManager), sharer.url(Sharer::cInputControl));
    ASSERT_TRUE(test_support::eventuallyOnMainThread([&] { return endpoint->image() != nullptr; }));
    LayoutNotices notices;
    endpoint->geometryChangedSignal.connect(&notices, &LayoutNotices::onGeometry);
    endpoint->disconnectAll();
    EXPECT_GE(notices.count, 1) << "the view was not told to paint the screen's leave";
    EXPECT_FALSE(endpoint->image()) << "the left screen's picture is still shown";
    EXPECT_TRUE(endpoint->monitors().empty());
    EXPECT_TRUE(endpoint->monitorRgn().isEmpty());
    EXPECT_TRUE(endpoint->virtualScreen().isNull());
    // Nor once the connection's close has come back.
    ASSERT_TRUE(test_support::eventuallyOnMainThread([&] { return endpoint->connections().empty(); }));
    EXPECT_FALSE(endpoint->image()) << "the left screen's picture came back with the close";
    EXPECT_TRUE(endpoint->monitors().empty());
    endpoint.reset();
}

// A session may end right after its disconnect, while the transport's answer to a connect still
// waits in the main thread's queue: the endpoint goes at once, and that answer's channel with it.
TEST(ZozEndpointLoopback, GoesAtOnceWhileATransportAnswerStillWaitsInTheQueue)
{
    using Sharer = test_support::ZozSharer;
    Sharer sharer("127.0.0.1", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression);
    ASSERT_TRUE(sharer.listening());
    ViewerRig rig;
    const hx::threading::ThreadObj* main = hx::threading::ThreadObj::currentThreadObj();
    const size_t queued = main->GetFuncQueueSize();
    rig.endpoint->connectAppsharing(sharer.url(Sharer::cWindowManager), sharer.url(Sharer::cInputControl));
    // Waits without turning the queue, so that the answer stays in it.
    ASSERT_TRUE(test_support::waitUntil(
        [&] { return sharer.peer().accepted() > 0 && main->GetFuncQueueSize() > queued; }));
    rig.endpoint->disconnectAll();
    rig.endpoint.reset();
}

// A screen the user left while it was shown: its connection closes and leaves the table, the
// objects are unsubscribed, and a screen reached afterwards through the same endpoint shows.
TEST(ZozEndpointLoopback, AScreenLeftWhileShownLeavesTheTableAndTheNextScreenShows)
{
    using Sharer = test_support::ZozSharer;
    const auto builder = &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression;
    Sharer left("127.0.0.1", builder);
    Sharer next("127.0.0.1", builder);
    ASSERT_TRUE(left.listening() && next.listening());
    ViewerRig rig;
    service::ZozRemoteAccessEndpoint& endpoint = *rig.endpoint;
    left.show(test_support::textFrame());
    endpoint.connectAppsharing(left.url(Sharer::cWindowManager), left.url(Sharer::cInputControl));
    ASSERT_TRUE(test_support::eventuallyOnMainThread([&] { return !endpoint.monitors().empty(); }));
    endpoint.disconnectAll();
    ASSERT_TRUE(test_support::eventuallyOnMainThread([&] { return endpoint.connections().empty(); }));
    EXPECT_TRUE(endpoint.windowManager()->getSubscribtionState() & sl::IExternizable::Unsubscribed);

    next.show(test_support::textFrame());
    endpoint.connectAppsharing(next.url(Sharer::cWindowManager), next.url(Sharer::cInputControl));
    EXPECT_TRUE(test_support::eventuallyOnMainThread([&] { return !endpoint.monitors().empty(); }));
    EXPECT_TRUE(endpoint.image());
    rig.endpoint.reset();
}

// The user leaves the screen while the answer to its subscription waits in the main thread's
// queue: that late "home reached" belongs to the screen left, whose desktops the window manager
// keeps once its connection has closed, and must not bring them back into the view.
TEST(ZozEndpointLoopback, AScreenLeftBeforeItsHomeAnswerShowsNothingOnceItsConnectionIsGone)
{
    using Sharer = test_support::ZozSharer;
    Sharer sharer("127.0.0.1", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression);
    ASSERT_TRUE(sharer.listening());
    ViewerRig rig;
    service::ZozRemoteAccessEndpoint& endpoint = *rig.endpoint;
    // Left before as well, with no home reached since.
    endpoint.disconnectAll();
    sharer.show(test_support::textFrame());
    endpoint.connectAppsharing(sharer.url(Sharer::cWindowManager), sharer.url(Sharer::cInputControl));
    const auto subscribing = [&] {
        return (endpoint.windowManager()->getSubscribtionState() & sl::IExternizable::Subscribing) != 0;
    };
    ASSERT_TRUE(test_support::runQueueUntil(subscribing));
    // Waits without turning the queue until the sharer has taken the subscription and something
    // has come back since: the answer, which the channel carries before the screen's data.
    const hx::threading::ThreadObj* main = hx::threading::ThreadObj::currentThreadObj();
    const size_t queued = main->GetFuncQueueSize();
    ASSERT_TRUE(test_support::waitUntil(
        [&] { return sharer.windowManagerSubscribers() > 0 && main->GetFuncQueueSize() > queued; }));
    ASSERT_TRUE(subscribing());
    endpoint.disconnectAll();
    EXPECT_FALSE(endpoint.image());
    ASSERT_TRUE(test_support::eventuallyOnMainThread([&] { return endpoint.connections().empty(); }));
    EXPECT_FALSE(endpoint.image()) << "the left screen's picture came back";
    EXPECT_TRUE(endpoint.monitors().empty());
    EXPECT_TRUE(endpoint.virtualScreen().isNull());
    rig.endpoint.reset();
}
