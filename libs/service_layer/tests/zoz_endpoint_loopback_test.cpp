// The ZOZ viewer endpoint on the main thread against sharing computers on 127.0.0.1, reached
// directly: the painted picture equals the sharer's screen, input reaches the sharer's homes,
// a resize brings a new picture; the report of a connection the screen has left changes
// nothing; a screen left shows nothing of itself any more; the endpoint goes at once while a
// transport answer still waits for it; a screen left while shown lets the next one show; the
// late answer to a subscription left brings nothing back; a connection left while it was being
// made closes as it comes up, before the former sharer reaches the viewer's clipboard over it,
// and stays when asked for again meanwhile; a screen left when shown and asked for again at once
// shows again, and so do its clipboard and pointer with it; a screen switched to another address
// shows and takes input until the new one is reached, and then the former connection closes
// unless another group stands on it, also when the screen moved on while asked for again and
// waiting for the left close; a screen moved straight to another address whose computer has the
// same name as the former one's, or another, shows the new address's picture, and its former
// address stays up while another group's ask waits for a close elsewhere, or once the clipboard's
// or pointer's report has come from elsewhere, until the screen's own; a connection that gets the
// number of the screen's closed channel closes once no group stands on it; a screen moved away and
// back while its ask waits comes up once; a group asked for in the turn between a connection's
// close and its report comes up over a new connection; a recording runs only while the screen is
// reached and the caller wants it. The window manager's painting layer flushes on the main
// thread, which this program sets up as the application does.
#include "clipboard/ClipboardClient.h"
#include "remote_access/zoz/ZozRemoteAccessEndpoint.h"
#include "remote_control/InputControlRMI.h"
#include "service/ServiceRepository.h"
#include "support/Eventually.h"
#include "support/FramedNodes.h"
#include "support/LoopbackSocket.h"
#include "support/SyntheticFrames.h"
#include "support/TempFolder.h"
#include "support/TestNetwork.h"
#include "support/TransportTestSupport.h"
#include "support/ViewNotices.h"
#include "support/ZozSharer.h"
#include "support/ZozViewerRun.h"
#include "threading/Posting.h"
#include "time/TestClock.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// A presenter who shares from two addresses, where his computer has the given name at the second,
// and the viewer's endpoint.
struct TwoAddresses {
    explicit TwoAddresses(const std::string& nextName = "sharer")
        : former("127.0.0.1", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression),
          next("127.0.0.1", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression, nextName)
    {
    }
    bool listening() const { return former.listening() && next.listening(); }
    test_support::ZozSharer former;
    test_support::ZozSharer next;
    ViewerRig rig;
};

// The channel of the endpoint's one connection; cNoConnector when it has none or several.
int onlyChannel(const service::ZozRemoteAccessEndpoint& endpoint)
{
    const auto& connections = endpoint.connections();
    return connections.size() == 1 ? connections.begin()->second->getConnectorId()
                                   : service::ZozConnection::cNoConnector;
}

// Moves both URLs to one loopback port that nobody listens on: connecting there is refused.
void refuseAtOnePort(sl::Url& screen, sl::Url& input)
{
    sockaddr_in address;
    ::close(test_support::bindToLoopback(address));
    screen.setPort(ntohs(address.sin_port));
    input.setPort(ntohs(address.sin_port));
}

// The process clock stands still while it lives, also when a test stops early.
struct FrozenClock {
    FrozenClock() { hx::time::test_clock::freeze(true); }
    ~FrozenClock() { hx::time::test_clock::freeze(false); }
    FrozenClock(const FrozenClock&) = delete;
    FrozenClock& operator=(const FrozenClock&) = delete;
};

// The process clock moves only by the steps of its waits, which stay short of a connection's
// time-out: a connection in the making is still under way whatever the machine's load.
class SteppedClock {
public:
    bool waitFor(const std::function<bool()>& condition)
    {
        return test_support::eventuallyOnMainThread([&] {
            if (mPassedMs < 8000) {
                hx::time::test_clock::advance(100 * 1000);
                mPassedMs += 100;
            }
            return condition();
        });
    }

private:
    FrozenClock mFrozen;
    uint64_t mPassedMs = 0;
};

// Whether the endpoint comes to show the picture within the wait.
bool comesToShow(const service::ZozRemoteAccessEndpoint& endpoint, const test_support::ZozSharer::Picture& expected)
{
    return test_support::eventuallyOnMainThread([&] {
        const boost::shared_ptr<QImage> picture = endpoint.image();
        return picture && test_support::samePicture(*picture, expected);
    });
}

// A listening socket closed at the end of the test, also when it stops early.
struct SocketGuard {
    int fd;
    ~SocketGuard()
    {
        if (fd >= 0)
            ::close(fd);
    }
    SocketGuard(const SocketGuard&) = delete;
    SocketGuard& operator=(const SocketGuard&) = delete;
};

// A loopback port nobody accepts on: the system makes the connection, and no greeting comes, so
// a connection to it stays in the making until its time-out, or until the port closes, which
// resets it.
struct MuteAddress {
    MuteAddress() : socket{test_support::listenOnLoopback(4, address)} {}
    bool listening() const { return socket.fd >= 0; }
    void close()
    {
        ::close(socket.fd);
        socket.fd = -1;
    }
    sl::Url url(const char* object) const
    {
        sl::Url url("127.0.0.1", ntohs(address.sin_port));
        url.setPath(object);
        return url;
    }
    sockaddr_in address;
    SocketGuard socket;
};

// Hands a closed channel's id to the next connector this process makes, as the id manager does
// by itself, once the id has rested, to whichever connector comes next: the ids that come back
// before it are held until the end of the test. The process clock stands still meanwhile and
// moves only by the rests this takes. Released ids come back in the order of their release, so
// the walk grows with every id released before this one in the process: its length is not tied
// to the clock.
class ChannelIdBroughtBack {
public:
    ~ChannelIdBroughtBack()
    {
        for (const int id : mHeld)
            sl::gConnectorIdManager.ReleaseId(id);
    }
    // False when the id is not released or has not come back within cMostIds ids. No other id
    // may be released from here until the next connector is made: it would rest out beside this
    // one and come back ahead of it.
    bool forNextConnector(int id)
    {
        // The closed connector lets its id go once it is destroyed, in a step of its own: its
        // rest begins then.
        if (!test_support::eventuallyOnMainThread([&] { return !sl::gConnectorIdManager.isInUse(id); }))
            return false;
        // Every id released before this one has rested then too, and comes back ahead of it.
        hx::time::test_clock::advance(cRestMs * 1000);
        test_support::eventuallyOnMainThread([&] {
            if (mHeld.size() == cMostIds)
                return true;
            mHeld.push_back(sl::gConnectorIdManager.AllocateId());
            return mHeld.back() == id;
        });
        if (mHeld.empty() || mHeld.back() != id)
            return false;
        mHeld.pop_back();
        sl::gConnectorIdManager.ReleaseId(id);
        hx::time::test_clock::advance(cRestMs * 1000);
        return true;
    }

private:
    static constexpr size_t cMostIds = 10000;
    // Longer than the id manager's rest.
    static constexpr uint64_t cRestMs = 2100;
    FrozenClock mFrozen;
    std::vector<int> mHeld;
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
    // Three computers, each with a name of its own: the screen shown at one and the pointer at
    // another could not both come up under one name.
    Sharer late("127.0.0.1", builder, "late");
    auto earlier = std::make_unique<Sharer>("127.0.0.1", builder, "earlier");
    Sharer current("127.0.0.1", builder, "current");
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
    const int channel = onlyChannel(*endpoint);
    test_support::ViewNotices notices;
    endpoint->geometryChangedSignal.connect(&notices, &test_support::ViewNotices::onGeometry);
    endpoint->disconnectAll();
    EXPECT_GE(notices.geometry, 1) << "the view was not told to paint the screen's leave";
    EXPECT_FALSE(endpoint->image()) << "the left screen's picture is still shown";
    EXPECT_TRUE(endpoint->monitors().empty());
    EXPECT_TRUE(endpoint->monitorRgn().isEmpty());
    EXPECT_TRUE(endpoint->virtualScreen().isNull());
    // Nor once the connection's close has come back.
    ASSERT_TRUE(test_support::eventuallyOnMainThread(
        [&] { return !endpoint->rpcServer()->isConnected(channel) && endpoint->leftConnections().empty(); }));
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
    const int channel = onlyChannel(endpoint);
    endpoint.disconnectAll();
    EXPECT_TRUE(endpoint.connections().empty());
    ASSERT_TRUE(test_support::eventuallyOnMainThread([&] { return !endpoint.rpcServer()->isConnected(channel); }));
    EXPECT_TRUE(test_support::eventuallyOnMainThread(
        [&] { return endpoint.windowManager()->getSubscribtionState() & sl::IExternizable::Unsubscribed; }));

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
    const int channel = onlyChannel(endpoint);
    endpoint.disconnectAll();
    EXPECT_FALSE(endpoint.image());
    ASSERT_TRUE(test_support::eventuallyOnMainThread(
        [&] { return !endpoint.rpcServer()->isConnected(channel) && endpoint.leftConnections().empty(); }));
    EXPECT_FALSE(endpoint.image()) << "the left screen's picture came back";
    EXPECT_TRUE(endpoint.monitors().empty());
    EXPECT_TRUE(endpoint.virtualScreen().isNull());
    rig.endpoint.reset();
}

// The presenter stops presenting, or hands the presenting on, while the viewer's connection to
// his computer is still being made: the connection closes as soon as it comes up, so that his
// computer cannot reach the viewer's clipboard over it, and a later connect to him gets a new one.
TEST(ZozEndpointLoopback, AConnectionLeftWhileBeingMadeClosesAsSoonAsItComesUp)
{
    using Sharer = test_support::ZozSharer;
    Sharer former("127.0.0.1", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression);
    ASSERT_TRUE(former.listening());
    ViewerRig rig;
    service::ZozRemoteAccessEndpoint& endpoint = *rig.endpoint;
    const std::string at = service::ZozRemoteAccessEndpoint::serverIPAndPortFrom(former.url(""));
    endpoint.connectAppsharing(former.url(Sharer::cWindowManager), former.url(Sharer::cInputControl));
    endpoint.connectPointerMouse(former.url(Sharer::cPointer));
    endpoint.connectClipboard(former.url(Sharer::cClipboard));
    endpoint.disconnectAll();
    ASSERT_TRUE(test_support::eventuallyOnMainThread([&] {
        const auto entry = endpoint.connections().find(at);
        const bool settled = entry == endpoint.connections().end() ||
                             entry->second->is(service::ZozConnection::LOGICAL_CONNECTED);
        return former.peer().accepted() == 1 && settled;
    }));
    EXPECT_EQ(endpoint.connections().count(at), 0u) << "closed without another leave";

    // The former presenter's computer reaches for the viewer's system clipboard.
    test_support::FramedNode& node = former.peer().node();
    SmartPtr<service::ClipboardClient> asking = node.place<service::ClipboardClient>(
        endpoint.rpcServer()->getName() + "/" + service::ClipboardRMI::cSystemClipboardName);
    ASSERT_TRUE(asking);
    const auto state = [&] { return node.run([&] { return asking->getSubscribtionState(); }); };
    node.run([&] {
        asking->setWorkBehaviour(sl::IS_CLIENT);
        asking->subscribe(sl::LifeCycleCfg());
    });
    EXPECT_TRUE(test_support::eventuallyOnMainThread([&] { return (state() & sl::IExternizable::Subscribing) == 0; }));
    EXPECT_EQ(state() & sl::IExternizable::Subscribed, 0);
    node.run([&] { asking = {}; });

    // Connecting to him again makes a new connection.
    endpoint.connectPointerMouse(former.url(Sharer::cPointer));
    EXPECT_TRUE(test_support::eventuallyOnMainThread([&] {
        return (endpoint.pointerMouseProxy()->getSubscribtionState() & sl::IExternizable::Subscribed) != 0;
    }));
    EXPECT_EQ(former.peer().accepted(), 2u);
    EXPECT_EQ(endpoint.windowManager()->getSubscribtionState() & sl::IExternizable::Unsubscribed,
              sl::IExternizable::Unsubscribed);
    EXPECT_EQ(endpoint.remoteClipboardState().clipboardObject()->getSubscribtionState() &
                  sl::IExternizable::Unsubscribed,
              sl::IExternizable::Unsubscribed);
    rig.endpoint.reset();
}

// The screen is left and asked for again while its connection is still being made: the
// connection the second ask joins stays, and the screen shows over it.
TEST(ZozEndpointLoopback, AScreenAskedForAgainWhileItsLeftConnectionIsBeingMadeShowsOverIt)
{
    using Sharer = test_support::ZozSharer;
    Sharer sharer("127.0.0.1", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression);
    ASSERT_TRUE(sharer.listening());
    ViewerRig rig;
    service::ZozRemoteAccessEndpoint& endpoint = *rig.endpoint;
    endpoint.connectAppsharing(sharer.url(Sharer::cWindowManager), sharer.url(Sharer::cInputControl));
    endpoint.disconnectAll();
    endpoint.connectAppsharing(sharer.url(Sharer::cWindowManager), sharer.url(Sharer::cInputControl));
    EXPECT_TRUE(test_support::eventuallyOnMainThread([&] { return !endpoint.monitors().empty(); }));
    EXPECT_EQ(sharer.peer().accepted(), 1u);
    rig.endpoint.reset();
}

// The presenter's windows change while his screen is shown: the screen is left and asked for
// again at once at the same address, while the left connection's close is still under way. The
// screen shows again, and goes on following the presenter's screen once that close is through.
TEST(ZozEndpointLoopback, AScreenLeftAndAskedForAgainAtOnceShowsAgain)
{
    using Sharer = test_support::ZozSharer;
    Sharer sharer("127.0.0.1", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression);
    ASSERT_TRUE(sharer.listening());
    ViewerRig rig;
    service::ZozRemoteAccessEndpoint& endpoint = *rig.endpoint;
    const auto shows = [&](const Sharer::Picture& expected) { return comesToShow(endpoint, expected); };
    sharer.show(test_support::textFrame());
    const Sharer::Picture text = sharer.expectedPicture();
    endpoint.connectAppsharing(sharer.url(Sharer::cWindowManager), sharer.url(Sharer::cInputControl));
    ASSERT_TRUE(shows(text));
    const int left = onlyChannel(endpoint);

    endpoint.disconnectAll();
    endpoint.connectAppsharing(sharer.url(Sharer::cWindowManager), sharer.url(Sharer::cInputControl));
    // The new connection is made only once the left one's channel is gone: beside it, the
    // presenter's name would still be taken on the closing channel and the screen lost.
    const std::string at = service::ZozRemoteAccessEndpoint::serverIPAndPortFrom(sharer.url(Sharer::cWindowManager));
    ASSERT_TRUE(test_support::eventuallyOnMainThread([&] { return endpoint.connections().count(at) == 1; }));
    EXPECT_FALSE(endpoint.rpcServer()->isConnected(left)) << "the new connection came beside the closing one";
    ASSERT_TRUE(shows(text)) << "the screen asked for again stays empty";
    ASSERT_TRUE(test_support::eventuallyOnMainThread([&] { return !endpoint.rpcServer()->isConnected(left); }));
    sharer.show(test_support::photoFrame());
    EXPECT_TRUE(shows(sharer.expectedPicture())) << "the left connection's close took the screen along";
    EXPECT_EQ(sharer.peer().accepted(), 2u);
    rig.endpoint.reset();
}

// The presenter's windows change while his screen, clipboard and pointer are up: all three are
// left and asked for again at once at the same address. Each of them hears of the left
// connection's close before the new connection comes, and all three come up again over it.
TEST(ZozEndpointLoopback, AllThreeGroupsLeftAndAskedForAgainAtOnceComeUpAgain)
{
    using Sharer = test_support::ZozSharer;
    Sharer sharer("127.0.0.1", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression);
    ASSERT_TRUE(sharer.listening());
    ViewerRig rig;
    service::ZozRemoteAccessEndpoint& endpoint = *rig.endpoint;
    sharer.show(test_support::textFrame());
    const auto askAll = [&] {
        endpoint.connectAppsharing(sharer.url(Sharer::cWindowManager), sharer.url(Sharer::cInputControl));
        endpoint.connectClipboard(sharer.url(Sharer::cClipboard));
        endpoint.connectPointerMouse(sharer.url(Sharer::cPointer));
    };
    const auto subscribed = [](const sl::IExternizable& object) {
        return (object.getSubscribtionState() & sl::IExternizable::Subscribed) != 0;
    };
    const auto allUp = [&] {
        return test_support::eventuallyOnMainThread([&] {
            return !endpoint.monitors().empty() && subscribed(*endpoint.remoteClipboardState().clipboardObject()) &&
                   subscribed(*endpoint.pointerMouseProxy());
        });
    };
    askAll();
    ASSERT_TRUE(allUp());
    const int left = onlyChannel(endpoint);

    endpoint.disconnectAll();
    askAll();
    ASSERT_TRUE(test_support::eventuallyOnMainThread([&] { return !endpoint.rpcServer()->isConnected(left); }));
    EXPECT_TRUE(allUp()) << "a group took the left connection's close for its own";
    EXPECT_EQ(sharer.peer().accepted(), 2u);
    rig.endpoint.reset();
}

// The presenter's screen moves to another address of his (another process serving the same
// screen): until the new address is reached the view keeps the former one's live picture, and
// what the viewer types reaches the screen she sees.
TEST(ZozEndpointLoopback, AScreenSwitchedToAnotherAddressShowsAndTakesInputUntilTheNewOneIsReached)
{
    using Sharer = test_support::ZozSharer;
    using service::remote_control::KeyboardAction;
    using service::remote_control::cXK_Return;
    Sharer former("127.0.0.1", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression);
    ASSERT_TRUE(former.listening());
    const MuteAddress mute;
    ASSERT_TRUE(mute.listening());
    const sl::Url screen = mute.url(Sharer::cWindowManager);
    const sl::Url input = mute.url(Sharer::cInputControl);
    ViewerRig rig;
    service::ZozRemoteAccessEndpoint& endpoint = *rig.endpoint;
    former.show(test_support::textFrame());
    endpoint.connectAppsharing(former.url(Sharer::cWindowManager), former.url(Sharer::cInputControl));
    ASSERT_TRUE(test_support::eventuallyOnMainThread([&] { return !endpoint.monitors().empty(); }));

    // The switch is still under way whatever the machine's load.
    SteppedClock clock;
    endpoint.connectAppsharing(screen, input);
    former.show(test_support::photoFrame());
    const Sharer::Picture live = former.expectedPicture();
    EXPECT_TRUE(clock.waitFor([&] {
        const boost::shared_ptr<QImage> picture = endpoint.image();
        return picture && test_support::samePicture(*picture, live);
    }));
    const std::string user = dynamic_cast<service::remote_control::InputControlRMI&>(*endpoint.inputControl())
                                 .getOwnUserId();
    endpoint.controlKeyboard(KeyboardAction(cXK_Return, 13, true));
    const std::string typed = user + " key down 13 " + std::to_string(cXK_Return);
    EXPECT_TRUE(clock.waitFor([&] {
        const std::vector<std::string> got = former.inputRequests();
        return std::find(got.begin(), got.end(), typed) != got.end();
    }));
    const auto next = endpoint.connections().find(service::ZozRemoteAccessEndpoint::serverIPAndPortFrom(screen));
    ASSERT_NE(next, endpoint.connections().end());
    EXPECT_FALSE(next->second->is(service::ZozConnection::LOGICAL_CONNECTED));
    rig.endpoint.reset();
}

// The presenter's screen moves straight to another address of his, where his computer has
// another name. Once the new one is up, or given up, the former connection closes, so that the
// former computer reaches nothing of the viewer's over it any more, unless another group still
// stands on it.
TEST(ZozEndpointLoopback, AFormerAddressNoGroupStandsOnClosesOnceTheNewOneIsUpOrGivenUp)
{
    using Sharer = test_support::ZozSharer;
    enum class NewAddress { Reached, Refuses, NoAddress };
    const struct {
        const char* name;
        NewAddress newAddress;
        bool clipboardStays;
    } cases[] = {{"the new address is reached", NewAddress::Reached, false},
                 {"the new address refuses", NewAddress::Refuses, false},
                 {"the new URL names no address", NewAddress::NoAddress, false},
                 {"the clipboard stays at the former address", NewAddress::Reached, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoAddresses presenter("second");
        ASSERT_TRUE(presenter.listening());
        Sharer& former = presenter.former;
        Sharer& next = presenter.next;
        service::ZozRemoteAccessEndpoint& endpoint = *presenter.rig.endpoint;
        former.show(test_support::textFrame());
        endpoint.connectAppsharing(former.url(Sharer::cWindowManager), former.url(Sharer::cInputControl));
        if (c.clipboardStays)
            endpoint.connectClipboard(former.url(Sharer::cClipboard));
        ASSERT_TRUE(test_support::eventuallyOnMainThread([&] {
            return !endpoint.monitors().empty() && (!c.clipboardStays || former.clipboardSubscribers() > 0);
        }));
        const int channel = onlyChannel(endpoint);

        sl::Url screen = next.url(Sharer::cWindowManager);
        sl::Url input = next.url(Sharer::cInputControl);
        if (c.newAddress == NewAddress::Refuses)
            refuseAtOnePort(screen, input);
        if (c.newAddress == NewAddress::NoAddress) {
            screen.setPort(0);
            input.setPort(0);
        }
        endpoint.connectAppsharing(screen, input);
        const std::string at = service::ZozRemoteAccessEndpoint::serverIPAndPortFrom(screen);
        ASSERT_TRUE(test_support::eventuallyOnMainThread([&] {
            return c.newAddress == NewAddress::Reached ? next.windowManagerSubscribers() > 0
                                                       : endpoint.connections().count(at) == 0;
        }));
        const std::string formerAt = service::ZozRemoteAccessEndpoint::serverIPAndPortFrom(former.url(""));
        if (c.clipboardStays) {
            EXPECT_EQ(endpoint.connections().count(formerAt), 1u) << "the clipboard's connection was left";
            EXPECT_TRUE(endpoint.rpcServer()->isConnected(channel));
            EXPECT_EQ(endpoint.remoteClipboardState().clipboardObject()->getSubscribtionState() &
                          sl::IExternizable::Subscribed,
                      sl::IExternizable::Subscribed);
        } else {
            EXPECT_TRUE(test_support::eventuallyOnMainThread([&] { return !endpoint.rpcServer()->isConnected(channel); }))
                << "the former connection stays open";
        }
        presenter.rig.endpoint.reset();
    }
}

// The presenter's clipboard or pointer alone moves straight to another address of his, where his
// computer has another name: once the new one is up, or given up, the former connection closes as
// the screen's does, so that the former computer reaches nothing of the viewer's over it any more.
TEST(ZozEndpointLoopback, AFormerAddressAClipboardOrPointerAloneLeftClosesOnceTheNewOneIsUpOrGivenUp)
{
    using Sharer = test_support::ZozSharer;
    using Endpoint = service::ZozRemoteAccessEndpoint;
    const struct {
        const char* name;
        const char* object;
        void (Endpoint::*ask)(const sl::Url&);
        bool newUp;
    } cases[] = {{"the clipboard reaches the new address", Sharer::cClipboard, &Endpoint::connectClipboard, true},
                 {"the clipboard is refused there", Sharer::cClipboard, &Endpoint::connectClipboard, false},
                 {"the pointer reaches the new address", Sharer::cPointer, &Endpoint::connectPointerMouse, true},
                 {"the pointer is refused there", Sharer::cPointer, &Endpoint::connectPointerMouse, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoAddresses presenter("second");
        ASSERT_TRUE(presenter.listening());
        Endpoint& endpoint = *presenter.rig.endpoint;
        (endpoint.*c.ask)(presenter.former.url(c.object));
        ASSERT_TRUE(test_support::eventuallyOnMainThread([&] {
            const auto& connections = endpoint.connections();
            return connections.size() == 1 &&
                   connections.begin()->second->is(service::ZozConnection::LOGICAL_CONNECTED);
        }));
        const int channel = onlyChannel(endpoint);

        sl::Url moved = presenter.next.url(c.object);
        sl::Url unused = moved;
        if (!c.newUp)
            refuseAtOnePort(moved, unused);
        (endpoint.*c.ask)(moved);
        EXPECT_TRUE(test_support::eventuallyOnMainThread([&] { return !endpoint.rpcServer()->isConnected(channel); }))
            << "the former connection stays open";
        presenter.rig.endpoint.reset();
    }
}

// The presenter's screen moves straight to another address, where his computer has the same name
// on the network of remote objects as at the former one (the same presenter reached another way)
// or another name; alone, or with his clipboard and pointer in the same turn, as a change of his
// windows moves them, or before his clipboard, whose stay keeps the screen's ask waiting under
// the same name. The view comes to show the new address's picture, and the clipboard and pointer
// come up there.
TEST(ZozEndpointLoopback, AScreenSwitchedStraightToAnotherAddressShowsTheNewPicture)
{
    using Sharer = test_support::ZozSharer;
    enum class Others { None, InTheSameTurn, ClipboardLater };
    const struct {
        const char* name;
        const char* nextName;
        Others others;
    } cases[] = {{"the same name", "sharer", Others::None},
                 {"the same name, with clipboard and pointer", "sharer", Others::InTheSameTurn},
                 {"the same name, the clipboard following later", "sharer", Others::ClipboardLater},
                 {"another name", "second", Others::None},
                 {"another name, with clipboard and pointer", "second", Others::InTheSameTurn}};
    const auto subscribed = [](const sl::IExternizable& object) {
        return (object.getSubscribtionState() & sl::IExternizable::Subscribed) != 0;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoAddresses presenter(c.nextName);
        ASSERT_TRUE(presenter.listening());
        Sharer& former = presenter.former;
        Sharer& next = presenter.next;
        service::ZozRemoteAccessEndpoint& endpoint = *presenter.rig.endpoint;
        const bool allThree = c.others == Others::InTheSameTurn;
        const auto askAll = [&](Sharer& at) {
            endpoint.connectAppsharing(at.url(Sharer::cWindowManager), at.url(Sharer::cInputControl));
            if (!allThree)
                return;
            endpoint.connectClipboard(at.url(Sharer::cClipboard));
            endpoint.connectPointerMouse(at.url(Sharer::cPointer));
        };
        former.show(test_support::gradientFrame());
        next.show(test_support::textLineChangeFrame());
        askAll(former);
        if (c.others == Others::ClipboardLater)
            endpoint.connectClipboard(former.url(Sharer::cClipboard));
        ASSERT_TRUE(comesToShow(endpoint, former.expectedPicture()));
        ASSERT_TRUE(test_support::eventuallyOnMainThread([&] {
            return c.others == Others::None ||
                   (former.clipboardSubscribers() > 0 && (!allThree || subscribed(*endpoint.pointerMouseProxy())));
        }));
        const int channel = onlyChannel(endpoint);

        askAll(next);
        if (c.others == Others::ClipboardLater) {
            EXPECT_EQ(endpoint.waitingAsks(), 1u);
            // A close shows on the channel only after its report; the table changes at once.
            const std::string formerAt = service::ZozRemoteAccessEndpoint::serverIPAndPortFrom(former.url(""));
            EXPECT_EQ(endpoint.connections().count(formerAt), 1u) << "the clipboard's connection was left";
            endpoint.connectClipboard(next.url(Sharer::cClipboard));
        }
        EXPECT_TRUE(comesToShow(endpoint, next.expectedPicture())) << "the screen stays on the former picture";
        if (c.others == Others::ClipboardLater) {
            EXPECT_TRUE(test_support::eventuallyOnMainThread([&] { return next.clipboardSubscribers() > 0; }))
                << "the clipboard did not come up at the new address";
        }
        if (allThree) {
            const std::string nextAt = service::ZozRemoteAccessEndpoint::serverIPAndPortFrom(next.url(""));
            EXPECT_TRUE(test_support::eventuallyOnMainThread([&] {
                const auto entry = endpoint.connections().find(nextAt);
                return next.clipboardSubscribers() > 0 && entry != endpoint.connections().end() &&
                       subscribed(*endpoint.pointerMouseProxy()) &&
                       endpoint.pointerMouseProxy()->getHomeChannel() == entry->second->getConnectorId();
            })) << "the clipboard or pointer did not come up at the new address";
        }
        EXPECT_TRUE(test_support::eventuallyOnMainThread([&] { return !endpoint.rpcServer()->isConnected(channel); }))
            << "the former connection stays open";
        presenter.rig.endpoint.reset();
    }
}

// The presenter's screen moves to an address of another computer name while, in the same turn,
// his clipboard moves to another address of its own computer: the clipboard's ask waits for the
// close of its former connection, which the pointer still stands on or which closes at once as
// nothing stands on it any more. The screen's former connection stays up, showing its picture,
// until the screen is reached at the new address.
TEST(ZozEndpointLoopback, AnAskWaitingForAnotherCloseLeavesTheScreensFormerAddressUp)
{
    using Sharer = test_support::ZozSharer;
    using Endpoint = service::ZozRemoteAccessEndpoint;
    const auto builder = &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression;
    for (const bool pointerStays : {true, false}) {
        SCOPED_TRACE(pointerStays ? "the pointer stays at the clipboard's former address"
                                  : "nothing stays at the clipboard's former address");
        Sharer screenAt("127.0.0.1", builder);
        Sharer clipboardAt("127.0.0.1", builder, "second");
        Sharer clipboardNext("127.0.0.1", builder, "second");
        ASSERT_TRUE(screenAt.listening() && clipboardAt.listening() && clipboardNext.listening());
        ViewerRig rig;
        Endpoint& endpoint = *rig.endpoint;
        // Where the pointer stays, the screen joins it; otherwise it goes where the clipboard goes.
        Sharer& screenNext = pointerStays ? clipboardAt : clipboardNext;
        screenAt.show(test_support::gradientFrame());
        screenNext.show(test_support::textLineChangeFrame());
        endpoint.connectAppsharing(screenAt.url(Sharer::cWindowManager), screenAt.url(Sharer::cInputControl));
        endpoint.connectClipboard(clipboardAt.url(Sharer::cClipboard));
        if (pointerStays)
            endpoint.connectPointerMouse(clipboardAt.url(Sharer::cPointer));
        ASSERT_TRUE(comesToShow(endpoint, screenAt.expectedPicture()));
        ASSERT_TRUE(test_support::eventuallyOnMainThread([&] { return clipboardAt.clipboardSubscribers() > 0; }));

        endpoint.connectAppsharing(screenNext.url(Sharer::cWindowManager), screenNext.url(Sharer::cInputControl));
        endpoint.connectClipboard(clipboardNext.url(Sharer::cClipboard));
        const std::string formerAt = Endpoint::serverIPAndPortFrom(screenAt.url(""));
        EXPECT_EQ(endpoint.connections().count(formerAt), 1u)
            << "the screen's former address was left before the new one was reached";
        EXPECT_TRUE(comesToShow(endpoint, screenNext.expectedPicture()));
        EXPECT_TRUE(test_support::eventuallyOnMainThread([&] { return endpoint.connections().count(formerAt) == 0; }))
            << "the screen's former connection stays open";
        rig.endpoint.reset();
    }
}

// The presenter's screen moves to an address of another computer name that is not reached yet,
// and in the same turn his clipboard and pointer leave the former address: one of them goes with
// the screen, the other to an address that is reached, or refuses, at once. The former connection
// goes on bringing the screen's live picture after that report, and closes with the screen's own
// failure, as the new address closes.
TEST(ZozEndpointLoopback, AClipboardsOrPointersReportLeavesTheScreensFormerAddressUpUntilTheScreensOwn)
{
    using Sharer = test_support::ZozSharer;
    using Endpoint = service::ZozRemoteAccessEndpoint;
    struct Group {
        const char* object;
        void (Endpoint::*ask)(const sl::Url&);
        std::function<const sl::IExternizable&(Endpoint&)> local;
    };
    const Group clipboard{Sharer::cClipboard, &Endpoint::connectClipboard,
                          [](Endpoint& e) -> const sl::IExternizable& {
                              return *e.remoteClipboardState().clipboardObject();
                          }};
    const Group pointer{Sharer::cPointer, &Endpoint::connectPointerMouse,
                        [](Endpoint& e) -> const sl::IExternizable& { return *e.pointerMouseProxy(); }};
    const struct {
        const char* name;
        const Group& reporting;
        const Group& withScreen;
        bool reached;
    } cases[] = {{"the clipboard is reached", clipboard, pointer, true},
                 {"the clipboard is refused", clipboard, pointer, false},
                 {"the pointer is reached", pointer, clipboard, true},
                 {"the pointer is refused", pointer, clipboard, false}};
    const auto subscribed = [](const sl::IExternizable& object) {
        return (object.getSubscribtionState() & sl::IExternizable::Subscribed) != 0;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoAddresses presenter("second");
        MuteAddress mute;
        ASSERT_TRUE(presenter.listening() && mute.listening());
        Sharer& former = presenter.former;
        Endpoint& endpoint = *presenter.rig.endpoint;
        former.show(test_support::gradientFrame());
        endpoint.connectAppsharing(former.url(Sharer::cWindowManager), former.url(Sharer::cInputControl));
        endpoint.connectClipboard(former.url(Sharer::cClipboard));
        endpoint.connectPointerMouse(former.url(Sharer::cPointer));
        ASSERT_TRUE(comesToShow(endpoint, former.expectedPicture()));
        ASSERT_TRUE(test_support::eventuallyOnMainThread(
            [&] { return former.clipboardSubscribers() > 0 && subscribed(*endpoint.pointerMouseProxy()); }));
        const int channel = onlyChannel(endpoint);

        SteppedClock clock;
        endpoint.connectAppsharing(mute.url(Sharer::cWindowManager), mute.url(Sharer::cInputControl));
        (endpoint.*c.withScreen.ask)(mute.url(c.withScreen.object));
        sl::Url moved = presenter.next.url(c.reporting.object);
        sl::Url unused = moved;
        if (!c.reached)
            refuseAtOnePort(moved, unused);
        (endpoint.*c.reporting.ask)(moved);
        const std::string movedAt = Endpoint::serverIPAndPortFrom(moved);
        ASSERT_TRUE(clock.waitFor([&] {
            const sl::IExternizable& object = c.reporting.local(endpoint);
            const auto entry = endpoint.connections().find(movedAt);
            if (!c.reached)
                return !subscribed(object) && entry == endpoint.connections().end();
            return subscribed(object) && entry != endpoint.connections().end() &&
                   object.getHomeChannel() == entry->second->getConnectorId();
        })) << "no report came from the new address";

        former.show(test_support::textLineChangeFrame());
        const Sharer::Picture live = former.expectedPicture();
        EXPECT_TRUE(clock.waitFor([&] {
            const boost::shared_ptr<QImage> picture = endpoint.image();
            return picture && test_support::samePicture(*picture, live);
        })) << "the screen's picture stopped at the report";
        EXPECT_TRUE(endpoint.rpcServer()->isConnected(channel)) << "the screen's former connection was closed";
        mute.close();
        EXPECT_TRUE(clock.waitFor([&] { return !endpoint.rpcServer()->isConnected(channel); }))
            << "the screen's own failure left its former connection open";
        presenter.rig.endpoint.reset();
    }
}

// The presenter's screen is shown and his pointer is up at an address of another computer. The
// screen's computer ends the connection, before or after the screen moves to a second address of
// the pointer's computer, where its ask waits for the pointer's connection. The closed channel's
// id comes back for the clipboard's connection to an address that never answers, which the
// clipboard then leaves for one that refuses: no screen is shown over that connection, and it
// closes with the clipboard's report, so that the computer there reaches nothing of the viewer's
// over it.
TEST(ZozEndpointLoopback, AConnectionGivenTheScreensFormerChannelIdClosesWhenNoGroupStandsOnIt)
{
    using Sharer = test_support::ZozSharer;
    using Endpoint = service::ZozRemoteAccessEndpoint;
    const auto builder = &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression;
    // Kept for both rows: what the sharers let go as they end would come back among the ids.
    Sharer screenAt("127.0.0.1", builder);
    Sharer pointerAt("127.0.0.1", builder, "second");
    Sharer screenNext("127.0.0.1", builder, "second");
    MuteAddress mute;
    ASSERT_TRUE(screenAt.listening() && pointerAt.listening() && screenNext.listening() && mute.listening());
    screenAt.show(test_support::gradientFrame());
    for (const bool movedFirst : {true, false}) {
        SCOPED_TRACE(movedFirst ? "the screen moves before the close" : "the screen moves after the close");
        ViewerRig rig;
        Endpoint& endpoint = *rig.endpoint;
        endpoint.connectAppsharing(screenAt.url(Sharer::cWindowManager), screenAt.url(Sharer::cInputControl));
        endpoint.connectPointerMouse(pointerAt.url(Sharer::cPointer));
        ASSERT_TRUE(comesToShow(endpoint, screenAt.expectedPicture()));
        ASSERT_TRUE(test_support::eventuallyOnMainThread([&] {
            return (endpoint.pointerMouseProxy()->getSubscribtionState() & sl::IExternizable::Subscribed) != 0;
        }));
        const std::string formerAt = Endpoint::serverIPAndPortFrom(screenAt.url(""));
        const int channel = endpoint.connections().at(formerAt)->getConnectorId();

        const auto moveScreen = [&] {
            endpoint.connectAppsharing(screenNext.url(Sharer::cWindowManager), screenNext.url(Sharer::cInputControl));
        };
        if (movedFirst)
            moveScreen();
        screenAt.peer().closeAccepted();
        ASSERT_TRUE(test_support::eventuallyOnMainThread([&] {
            return endpoint.connections().count(formerAt) == 0 && !endpoint.rpcServer()->isConnected(channel);
        }));
        if (!movedFirst)
            moveScreen();
        ASSERT_EQ(endpoint.waitingAsks(), 1u) << "the screen's ask does not wait for the pointer's connection";

        ChannelIdBroughtBack reused;
        ASSERT_TRUE(reused.forNextConnector(channel));
        endpoint.connectClipboard(mute.url(Sharer::cClipboard));
        const std::string muteAt = Endpoint::serverIPAndPortFrom(mute.url(""));
        ASSERT_TRUE(test_support::eventuallyOnMainThread([&] {
            const auto entry = endpoint.connections().find(muteAt);
            return entry != endpoint.connections().end() &&
                   entry->second->getConnectorId() != service::ZozConnection::cNoConnector;
        }));
        ASSERT_EQ(endpoint.connections().at(muteAt)->getConnectorId(), channel);

        sl::Url refused = mute.url(Sharer::cClipboard);
        sl::Url unused = refused;
        refuseAtOnePort(refused, unused);
        endpoint.connectClipboard(refused);
        const std::string refusedAt = Endpoint::serverIPAndPortFrom(refused);
        ASSERT_TRUE(test_support::eventuallyOnMainThread([&] { return endpoint.connections().count(refusedAt) == 0; }))
            << "no report came from the refusing address";
        EXPECT_EQ(endpoint.connections().count(muteAt), 0u) << "the connection no group stands on stays open";
        rig.endpoint.reset();
    }
}

// The presenter's screen and clipboard stand at an address of his computer, his pointer at an
// address of another one. The screen moves to a second address of its computer, and its ask waits
// for the former connection, which the clipboard still stands on; then the clipboard moves to a
// second address of the pointer's computer, and its ask waits for the pointer's connection, or to
// the pointer's own address, where it comes up at once. Nothing stands on the screen's former
// connection any more: it closes, and the screen comes up anew.
TEST(ZozEndpointLoopback, AConnectionItsLastGroupLeavesToWaitClosesForTheAskWaitingOnIt)
{
    using Sharer = test_support::ZozSharer;
    const auto builder = &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression;
    for (const bool toThePointer : {false, true}) {
        SCOPED_TRACE(toThePointer ? "the clipboard joins the pointer" : "the clipboard waits beside the pointer");
        Sharer screenAt("127.0.0.1", builder);
        Sharer screenNext("127.0.0.1", builder);
        Sharer pointerAt("127.0.0.1", builder, "second");
        Sharer clipboardNext("127.0.0.1", builder, "second");
        ASSERT_TRUE(screenAt.listening() && screenNext.listening() && pointerAt.listening() &&
                    clipboardNext.listening());
        ViewerRig rig;
        service::ZozRemoteAccessEndpoint& endpoint = *rig.endpoint;
        screenAt.show(test_support::gradientFrame());
        screenNext.show(test_support::textLineChangeFrame());
        endpoint.connectAppsharing(screenAt.url(Sharer::cWindowManager), screenAt.url(Sharer::cInputControl));
        endpoint.connectClipboard(screenAt.url(Sharer::cClipboard));
        endpoint.connectPointerMouse(pointerAt.url(Sharer::cPointer));
        ASSERT_TRUE(comesToShow(endpoint, screenAt.expectedPicture()));
        ASSERT_TRUE(test_support::eventuallyOnMainThread([&] {
            return screenAt.clipboardSubscribers() > 0 &&
                   (endpoint.pointerMouseProxy()->getSubscribtionState() & sl::IExternizable::Subscribed) != 0;
        }));

        endpoint.connectAppsharing(screenNext.url(Sharer::cWindowManager), screenNext.url(Sharer::cInputControl));
        endpoint.connectClipboard((toThePointer ? pointerAt : clipboardNext).url(Sharer::cClipboard));
        EXPECT_TRUE(comesToShow(endpoint, screenNext.expectedPicture()))
            << "the screen waits for a connection no group stands on";
        rig.endpoint.reset();
    }
}

// The presenter's screen moves away and back again in one turn while an ask of it waits for a
// close: to another address of his computer and back and there again, or, asked for again after
// a change of his windows, to another computer and back. Only its last ask waits, and the
// screen comes up there once.
TEST(ZozEndpointLoopback, AScreenMovedAwayAndBackWhileItsAskWaitsWaitsOnce)
{
    using Sharer = test_support::ZozSharer;
    for (const bool sameName : {true, false}) {
        SCOPED_TRACE(sameName ? "to another address of the same name and back" : "after a leave, to another name and back");
        TwoAddresses presenter(sameName ? "sharer" : "second");
        ASSERT_TRUE(presenter.listening());
        Sharer& former = presenter.former;
        Sharer& next = presenter.next;
        service::ZozRemoteAccessEndpoint& endpoint = *presenter.rig.endpoint;
        // Each address's URLs are objects of their own, as a caller's may be: the group, not the
        // object it was asked with, keeps one waiting ask.
        const auto urlsOf = [](const Sharer& at) {
            return std::make_pair(at.url(Sharer::cWindowManager), at.url(Sharer::cInputControl));
        };
        const auto formerUrls = urlsOf(former);
        const auto nextUrls = urlsOf(next);
        const auto ask = [&](const Sharer& at) {
            const auto& urls = &at == &former ? formerUrls : nextUrls;
            endpoint.connectAppsharing(urls.first, urls.second);
        };
        former.show(test_support::gradientFrame());
        next.show(test_support::textLineChangeFrame());
        ask(former);
        ASSERT_TRUE(comesToShow(endpoint, former.expectedPicture()));

        if (!sameName) {
            endpoint.disconnectAll();
            ask(former);
        }
        ask(next);
        ask(former);
        if (sameName)
            ask(next);
        Sharer& last = sameName ? next : former;
        EXPECT_EQ(endpoint.waitingAsks(), 1u);
        EXPECT_TRUE(comesToShow(endpoint, last.expectedPicture()));
        EXPECT_TRUE(test_support::eventuallyOnMainThread([&] { return endpoint.waitingAsks() == 0; }));
        presenter.rig.endpoint.reset();
    }
}

// The presenter's windows change while his screen is shown, and the screen is asked for again at
// once at the same address; before the left connection's close is through, the screen moves on
// to another address of his, which comes up or refuses. The ask still waiting for that close
// belongs to no group any more: it makes no connection to the former address, over which the
// former computer could reach the viewer's clipboard.
TEST(ZozEndpointLoopback, AScreenMovedOnWhileItsAskWaitsForTheLeftCloseLeavesTheFormerAddress)
{
    using Sharer = test_support::ZozSharer;
    for (const bool nextUp : {true, false}) {
        SCOPED_TRACE(nextUp ? "the new address is reached" : "the new address refuses");
        TwoAddresses presenter;
        ASSERT_TRUE(presenter.listening());
        Sharer& former = presenter.former;
        Sharer& next = presenter.next;
        service::ZozRemoteAccessEndpoint& endpoint = *presenter.rig.endpoint;
        former.show(test_support::textFrame());
        next.show(test_support::textFrame());
        endpoint.connectAppsharing(former.url(Sharer::cWindowManager), former.url(Sharer::cInputControl));
        ASSERT_TRUE(test_support::eventuallyOnMainThread([&] { return !endpoint.monitors().empty(); }));

        endpoint.disconnectAll();
        endpoint.connectAppsharing(former.url(Sharer::cWindowManager), former.url(Sharer::cInputControl));
        sl::Url screen = next.url(Sharer::cWindowManager);
        sl::Url input = next.url(Sharer::cInputControl);
        if (!nextUp)
            refuseAtOnePort(screen, input);
        endpoint.connectAppsharing(screen, input);
        ASSERT_TRUE(test_support::eventuallyOnMainThread([&] { return endpoint.leftConnections().empty(); }));
        const std::string formerAt = service::ZozRemoteAccessEndpoint::serverIPAndPortFrom(former.url(""));
        EXPECT_EQ(endpoint.connections().count(formerAt), 0u) << "the waiting ask connected the former address";
        if (nextUp) {
            EXPECT_TRUE(test_support::eventuallyOnMainThread([&] { return next.windowManagerSubscribers() > 0; }));
        }
        EXPECT_EQ(former.peer().accepted(), 1u);
        presenter.rig.endpoint.reset();
    }
}

// A connection closes, and in the queue's turn between its close and the report of it another
// group is asked for its address, as a change of the presenter's windows may ask just then: the
// ask waits for the report and then comes up over a connection of its own.
TEST(ZozEndpointLoopback, AGroupAskedForBetweenACloseAndItsReportComesUpOverANewConnection)
{
    using Sharer = test_support::ZozSharer;
    using Endpoint = service::ZozRemoteAccessEndpoint;
    struct Group {
        std::function<void(Endpoint&, const Sharer&)> ask;
        std::function<const sl::IExternizable&(Endpoint&)> object;
    };
    const Group screen{[](Endpoint& e, const Sharer& at) {
                           e.connectAppsharing(at.url(Sharer::cWindowManager), at.url(Sharer::cInputControl));
                       },
                       [](Endpoint& e) -> const sl::IExternizable& { return *e.windowManager(); }};
    const Group clipboard{[](Endpoint& e, const Sharer& at) { e.connectClipboard(at.url(Sharer::cClipboard)); },
                          [](Endpoint& e) -> const sl::IExternizable& {
                              return *e.remoteClipboardState().clipboardObject();
                          }};
    const Group pointer{[](Endpoint& e, const Sharer& at) { e.connectPointerMouse(at.url(Sharer::cPointer)); },
                        [](Endpoint& e) -> const sl::IExternizable& { return *e.pointerMouseProxy(); }};
    const struct {
        const char* name;
        const Group& standing;
        const Group& asked;
    } cases[] = {{"the pointer, with the screen shown", screen, pointer},
                 {"the clipboard, with the screen shown", screen, clipboard},
                 {"the screen, with the pointer up", pointer, screen}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sharer sharer("127.0.0.1", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression);
        ASSERT_TRUE(sharer.listening());
        ViewerRig rig;
        Endpoint& endpoint = *rig.endpoint;
        const auto upOn = [&](const Group& group, int channel) {
            const sl::IExternizable& object = group.object(endpoint);
            return (object.getSubscribtionState() & sl::IExternizable::Subscribed) != 0 &&
                   object.getHomeChannel() == channel;
        };
        c.standing.ask(endpoint, sharer);
        const std::string at = Endpoint::serverIPAndPortFrom(sharer.url(""));
        ASSERT_TRUE(test_support::eventuallyOnMainThread([&] {
            const auto entry = endpoint.connections().find(at);
            return entry != endpoint.connections().end() && upOn(c.standing, entry->second->getConnectorId());
        }));
        SmartPtr<service::ZozConnection> closing = endpoint.connections().at(at);
        const int former = closing->getConnectorId();

        // The poll posts itself again until the connection is closed: the close's report, posted
        // as it closes, then comes behind it, and the ask runs in the turn between.
        struct Poll {
            std::function<void()> run;
            bool asked = false;
            bool reportCameFirst = false;
            bool over = false;
        };
        const auto poll = std::make_shared<Poll>();
        poll->run = [&, weak = std::weak_ptr<Poll>(poll)] {
            const auto self = weak.lock();
            if (!self || self->over)
                return;
            if (!closing->isClosed()) {
                hx::threading::post2current(hx::delegate::makeFunctorBox(self->run));
                return;
            }
            self->asked = true;
            self->reportCameFirst = endpoint.connections().count(at) == 0;
            c.asked.ask(endpoint, sharer);
        };
        closing->close();
        hx::threading::post2current(hx::delegate::makeFunctorBox(poll->run));
        EXPECT_TRUE(test_support::eventuallyOnMainThread([&] { return poll->asked; }));
        poll->over = true;
        ASSERT_FALSE(poll->reportCameFirst) << "the ask came after the close's report";
        EXPECT_TRUE(test_support::eventuallyOnMainThread([&] {
            const auto entry = endpoint.connections().find(at);
            return entry != endpoint.connections().end() && entry->second->getConnectorId() != former &&
                   upOn(c.asked, entry->second->getConnectorId());
        })) << "the group asked for between the close and its report did not come up";
        EXPECT_EQ(sharer.peer().accepted(), 2u);
        closing.reset();
        rig.endpoint.reset();
    }
}

// A recording started before the screen is reached waits paused, runs once the screen is there,
// pauses by itself when the screen goes, and stays paused when the caller paused it.
TEST(ZozEndpointLoopback, ARecordingRunsOnlyWhileTheScreenIsReachedAndWanted)
{
    using Sharer = test_support::ZozSharer;
    Sharer sharer("127.0.0.1", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression);
    ASSERT_TRUE(sharer.listening());
    test_support::TempFolder folder;
    ViewerRig rig;
    service::ZozRemoteAccessEndpoint& endpoint = *rig.endpoint;
    endpoint.startRecording(folder / "rec", folder / "player.swf");
    ASSERT_TRUE(test_support::eventuallyOnMainThread([&] { return endpoint.isPause(); }));
    EXPECT_FALSE(endpoint.isRecording()) << "no screen reached yet";

    sharer.show(test_support::textFrame());
    endpoint.connectAppsharing(sharer.url(Sharer::cWindowManager), sharer.url(Sharer::cInputControl));
    EXPECT_TRUE(test_support::eventuallyOnMainThread([&] { return endpoint.isRecording(); }))
        << "the recording did not start with the screen";

    endpoint.pauseRecording();
    EXPECT_TRUE(test_support::eventuallyOnMainThread([&] { return endpoint.isPause(); }));
    endpoint.resumeRecording();
    EXPECT_TRUE(test_support::eventuallyOnMainThread([&] { return endpoint.isRecording(); }));

    endpoint.disconnectAll();
    EXPECT_TRUE(test_support::eventuallyOnMainThread([&] { return endpoint.isPause(); }))
        << "the recording went on without the screen";
    endpoint.stopRecording();
    EXPECT_TRUE(test_support::eventuallyOnMainThread([&] { return !endpoint.isPause() && !endpoint.isRecording(); }));
    rig.endpoint.reset();
}
