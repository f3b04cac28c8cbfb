// The window manager's remote-object layer: the events its home sends, invoked through the
// object's record as the RPC server runs them, the desktop selection they lead to, the
// monitor list and view region passed on to a capturing subscriber channel, the removal of
// every desktop on reaching the home, comparison and the reflection record; and the lists of
// records the type stores hand out.
#include "applicationsharing/EmfTile.h"
#include "applicationsharing/WindowManagerPainting.h"
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowManagerRecording.h"
#include "applicationsharing/WindowManagerRMI.h"
#include "applicationsharing/WindowTypeStore.h"
#include "applicationsharing/WindowTypeStoreRegistry.h"
#include "log/FullLog.h"
#include "support/ConsoleLog.h"
#include "support/RemotableTestClasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Store = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy;
using Rmi = service::WindowManagerRMI<Store>;
using Node = Store::WindowNode;
using MonitorList = service::LocalWindowManagerInterface::MonitorList;

const std::string cRmiInvalid = "QuvenalInvalidDesktop";

// A layer above the remote object, as the relay, painting and recording layers are: it notes
// every removal that reaches it, with the selection it found, before passing it down.
class RmiTracedManager : public Rmi {
public:
    RmiTracedManager() : Rmi(hx::Empty()) {}
    void OnRemoveDesktopEvent(const std::string& name) override
    {
        mTrace.push_back("remove " + name + " (active " + mActiveDesktop + ")");
        Rmi::OnRemoveDesktopEvent(name);
    }
    std::vector<std::string> mTrace;
};

// A manager of a store whose top layer records.
class RmiRecordableManager : public Rmi {
public:
    RmiRecordableManager() : Rmi(hx::Empty()) {}
    bool HasRecordingAbilities() const override { return true; }
};

// Notes each announcement of the subscription state and of a changed view.
class WmRmiListener : public hx::delegate::CallBack {
public:
    explicit WmRmiListener(std::vector<std::string>* trace = nullptr) : mTrace(trace) {}
    ~WmRmiListener() override { disconnect_all(); }
    void onSubscription()
    {
        if (mTrace)
            mTrace->push_back("subscription state");
    }
    void onView() { ++mViews; }

    std::vector<std::string>* mTrace;
    int mViews = 0;
};

// Runs the event as the RPC server runs a received one: through the object's record.
template <class... A> hx::ErrorID rmiHomeSends(sl::IExternizable& target, const std::string& method, A... args)
{
    sl::ArgContainer container;
    ((container.mArgs[container.mCount++] = &args), ...);
    return target.rawInvoke(method, container);
}

void rmiAddDesktop(Rmi& manager, const std::string& name, SmartPtr<Node> root = SmartPtr<Node>(new Node),
                bool autoBackground = false, unsigned int background = 0)
{
    ASSERT_EQ(rmiHomeSends(manager, "OnAddDesktopEvent", name, root, autoBackground, background), hx::NoError);
}

void rmiSelect(Rmi& manager, const std::string& name)
{
    ASSERT_EQ(rmiHomeSends(manager, "OnSelectDesktopEvent", name), hx::NoError);
}

void rmiRemoveDesktop(Rmi& manager, const std::string& name)
{
    ASSERT_EQ(rmiHomeSends(manager, "OnRemoveDesktopEvent", name), hx::NoError);
}

std::vector<std::string> rmiNamesOf(const Rmi& manager)
{
    std::vector<std::string> names;
    for (const auto& entry : manager.desktops())
        names.push_back(entry.first);
    return names;
}

} // namespace

// Selection --------------------------------------------------------------------------------------

TEST(WindowManagerRMI, RemovingADesktopSelectsTheFirstRemainingOneOrNone)
{
    SmartPtr<Rmi> manager(new Rmi(hx::Empty()));
    EXPECT_EQ(manager->activeDesktop(), cRmiInvalid);
    for (const char* name : {"C", "A", "B"})
        rmiAddDesktop(*manager, name);
    rmiSelect(*manager, "B");
    EXPECT_EQ(manager->activeDesktop(), "B");

    rmiRemoveDesktop(*manager, "C");
    EXPECT_EQ(manager->activeDesktop(), "A") << "also when the removed desktop was not the active one";
    rmiRemoveDesktop(*manager, "nowhere");
    EXPECT_EQ(manager->activeDesktop(), "A") << "an unknown name changes nothing";
    EXPECT_EQ(rmiNamesOf(*manager), (std::vector<std::string>{"A", "B"}));

    rmiRemoveDesktop(*manager, "A");
    EXPECT_EQ(manager->activeDesktop(), "B");
    rmiRemoveDesktop(*manager, "B");
    EXPECT_EQ(manager->activeDesktop(), cRmiInvalid) << "the only desktop gone";
    rmiRemoveDesktop(*manager, "B");
    EXPECT_EQ(manager->activeDesktop(), cRmiInvalid);
    EXPECT_TRUE(manager->desktops().empty());
}

TEST(WindowManagerRMI, AddingNeverChangesTheSelectionAndReAddingReplacesTheDesktopWhole)
{
    SmartPtr<Rmi> manager(new Rmi(hx::Empty()));
    SmartPtr<Node> first(new Node);
    rmiAddDesktop(*manager, "X", first, true, 0x112233);
    EXPECT_EQ(manager->activeDesktop(), cRmiInvalid) << "no desktop is shown until one is selected";
    rmiSelect(*manager, "X");
    EXPECT_EQ(manager->activeDesktop(), "X");

    SmartPtr<Node> second(new Node);
    rmiAddDesktop(*manager, "X", second, false, 0x445566);
    rmiAddDesktop(*manager, "W");
    EXPECT_EQ(manager->activeDesktop(), "X");
    const Rmi::Desktop replaced = manager->desktops().at("X");
    EXPECT_EQ(replaced.root.get(), second.get());
    EXPECT_FALSE(replaced.autoBackground);
    EXPECT_EQ(replaced.background, 0x445566u);

    rmiAddDesktop(*manager, "rootless", SmartPtr<Node>());
    EXPECT_FALSE(manager->desktops().at("rootless").root) << "kept as it came";
    rmiSelect(*manager, cRmiInvalid);
    EXPECT_EQ(manager->activeDesktop(), cRmiInvalid) << "no desktop can always be selected";
}

// A root with `windows` windows in all: itself and its children.
SmartPtr<Node> rmiTreeOf(size_t windows)
{
    SmartPtr<Node> root(new Node);
    Node::Children children;
    for (size_t i = 1; i < windows; ++i)
        children.push_back(new Node);
    if (!children.empty()) {
        EXPECT_EQ(rmiHomeSends(*root, "OnAddChildsEvent", children), hx::NoError);
    }
    return root;
}

TEST(WindowManagerRMI, TheDesktopsOfOneManagerHoldAtMostTenThousandWindowsTogether)
{
    SmartPtr<Rmi> manager(new Rmi(hx::Empty()));
    const SmartPtr<Node> a = rmiTreeOf(6000);
    const SmartPtr<Node> b = rmiTreeOf(3999);
    rmiAddDesktop(*manager, "A", a);
    rmiAddDesktop(*manager, "B", b);
    rmiHomeSends(*b, "OnAddChildEvent", SmartPtr<Node>(new Node));
    ASSERT_EQ(b->subtreeSize(), 4000u) << "the ten thousandth window is taken";

    const struct {
        const char* what;
        std::function<void()> send;
        const char* record;
    } refused[] = {
        {"a window on one desktop", [&] { rmiHomeSends(*a, "OnAddChildEvent", SmartPtr<Node>(new Node)); },
         "OnAddChildEvent refused: the window manager's desktops would hold more than 10000 windows"},
        {"a window list on another", [&] { rmiHomeSends(*b, "OnAddChildsEvent", Node::Children{new Node}); },
         "OnAddChildsEvent refused: the window manager's desktops would hold more than 10000 windows"},
        {"one more desktop", [&] { rmiHomeSends(*manager, "OnAddDesktopEvent", std::string("C"), rmiTreeOf(1), false, 0u); },
         "OnAddDesktopEvent refused: the desktops of the window manager would hold more than 10000 windows"},
        {"a desktop's root below another desktop's window",
         [&] { rmiHomeSends(*a->children().front(), "OnAddChildEvent", b); },
         "a child is the root of a desktop"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        test_support::ConsoleLog log(hx::LogError);
        c.send();
        EXPECT_NE(log.stop().find(c.record), std::string::npos);
        EXPECT_EQ(a->subtreeSize() + b->subtreeSize(), 10000u);
        EXPECT_EQ(rmiNamesOf(*manager), (std::vector<std::string>{"A", "B"}));
    }

    // A desktop replaced or removed no longer counts, and its root counts its own tree alone.
    rmiAddDesktop(*manager, "B", rmiTreeOf(1));
    EXPECT_EQ(rmiHomeSends(*b, "OnAddChildEvent", SmartPtr<Node>(new Node)), hx::NoError);
    EXPECT_EQ(b->subtreeSize(), 4001u);
    rmiAddDesktop(*manager, "C", rmiTreeOf(3999));
    rmiRemoveDesktop(*manager, "A");
    rmiAddDesktop(*manager, "D", rmiTreeOf(6000));
    EXPECT_EQ(rmiNamesOf(*manager), (std::vector<std::string>{"B", "C", "D"}));
}

TEST(WindowManagerRMI, AnotherWindowsChildNeverBecomesARootAndOutlivesItsParentWithoutOne)
{
    SmartPtr<Rmi> manager(new Rmi(hx::Empty()));
    SmartPtr<Node> child(new Node);
    {
        const SmartPtr<Node> root(new Node);
        rmiAddDesktop(*manager, "A", root);
        ASSERT_EQ(rmiHomeSends(*root, "OnAddChildEvent", child), hx::NoError);
    }
    test_support::ConsoleLog log(hx::LogError);
    rmiHomeSends(*manager, "OnAddDesktopEvent", std::string("B"), child, false, 0u);
    EXPECT_NE(log.stop().find("OnAddDesktopEvent refused: the root is a child of another window"), std::string::npos);
    EXPECT_EQ(rmiNamesOf(*manager), std::vector<std::string>{"A"});

    // Its parent gone with the desktop, the window another holder keeps is a tree of its own.
    rmiRemoveDesktop(*manager, "A");
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_EQ(rmiHomeSends(*child, "OnAddChildEvent", SmartPtr<Node>(new Node)), hx::NoError);
    EXPECT_EQ(child->subtreeSize(), 2u);
}

TEST(WindowManagerRMI, SelectingAnUnknownNameIsLoggedEscapedAndKeepsTheSelection)
{
    SmartPtr<Rmi> manager(new Rmi(hx::Empty()));
    rmiAddDesktop(*manager, "A");
    rmiSelect(*manager, "A");

    test_support::ConsoleLog log(hx::LogError);
    rmiSelect(*manager, "Y");
    rmiSelect(*manager, "Z'\n00:00:00 forged line\x1b[2J");
    const std::string text = log.stop();
    EXPECT_EQ(manager->activeDesktop(), "A");
    EXPECT_NE(text.find("libs/service_layer/src/applicationsharing/WindowManagerRMI(442): P-T: $"), std::string::npos)
        << text;
    EXPECT_NE(text.find("OnSelectDesktopEvent failed for 'Y'"), std::string::npos) << text;
    EXPECT_NE(text.find("OnSelectDesktopEvent failed for 'Z'\\n00:00:00 forged line\\x1b[2J'"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("\nforged"), std::string::npos) << "a peer's name never starts a log line";
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

TEST(WindowManagerRMI, TheOutputLockIsStoredOnly)
{
    SmartPtr<Rmi> manager(new Rmi(hx::Empty()));
    EXPECT_FALSE(manager->isOutputLocked());
    EXPECT_EQ(rmiHomeSends(*manager, "OnLockOutputEvent", true), hx::NoError);
    EXPECT_TRUE(manager->isOutputLocked());
    EXPECT_EQ(rmiHomeSends(*manager, "OnLockOutputEvent", false), hx::NoError);
    EXPECT_FALSE(manager->isOutputLocked());
}

// Monitor list and view region --------------------------------------------------------------

namespace {

// A manager registered with a server whose one channel subscribes to it.
struct RmiSubscribedManager {
    test_support::RecordingServer server{"viewer"};
    SmartPtr<Rmi> manager{new Rmi("app/WindowManager")};
    WmRmiListener listener;

    RmiSubscribedManager()
    {
        EXPECT_TRUE(server->assignObject(manager.get()));
        manager->mSubscribtionStateMatrix.Set(server.channel().id(), sl::IExternizable::Subscriber);
        manager->mSubscribtionStateMatrix.Set(server.channel().id(), sl::IExternizable::RootSubscriber);
        manager->getChangedViewEvent().connect(&listener, &WmRmiListener::onView);
    }
    int sent(const std::string& method) const { return server.channel().calls(method); }
};

} // namespace

TEST(WindowManagerRMI, AnEqualMonitorListIsKeptButPassedOnAndSignalledEachTime)
{
    RmiSubscribedManager subscribed;
    Rmi& manager = *subscribed.manager;
    const MonitorList monitors{{0, 0, 1280, 800}, {1280, 0, 2560, 1024}, {5, 5, 5, 9}};
    EXPECT_EQ(rmiHomeSends(manager, "onChangeResolutionEvent", monitors), hx::NoError);
    const hx::Rect* stored = manager.getMonitorList().data();
    // The same list again, its empty rectangle written otherwise.
    const MonitorList again{{0, 0, 1280, 800}, {1280, 0, 2560, 1024}, {7, 7, 3, 3}};
    EXPECT_EQ(rmiHomeSends(manager, "onChangeResolutionEvent", again), hx::NoError);

    EXPECT_EQ(manager.getMonitorList(), monitors) << "stored once";
    EXPECT_EQ(manager.getMonitorList().data(), stored);
    EXPECT_EQ(subscribed.sent("onChangeResolutionEvent"), 2);
    EXPECT_NE(subscribed.server.channel().lastText().find("1280"), std::string::npos);
    EXPECT_EQ(subscribed.listener.mViews, 2);

    const MonitorList other{{0, 0, 800, 600}};
    EXPECT_EQ(rmiHomeSends(manager, "onChangeResolutionEvent", other), hx::NoError);
    EXPECT_EQ(manager.getMonitorList(), other);
    EXPECT_EQ(subscribed.sent("onChangeResolutionEvent"), 3);
}

TEST(WindowManagerRMI, AMonitorListOfMoreThan32IsRefusedWhole)
{
    RmiSubscribedManager subscribed;
    Rmi& manager = *subscribed.manager;
    MonitorList most;
    for (int i = 0; i < 32; ++i)
        most.push_back(hx::Rect(i * 10, 0, i * 10 + 10, 10));
    MonitorList tooMany = most;
    tooMany.push_back(hx::Rect(320, 0, 330, 10));

    EXPECT_EQ(rmiHomeSends(manager, "onChangeResolutionEvent", most), hx::NoError);
    test_support::ConsoleLog log(hx::LogError);
    EXPECT_EQ(rmiHomeSends(manager, "onChangeResolutionEvent", tooMany), hx::NoError);
    const std::string text = log.stop();
    EXPECT_EQ(manager.getMonitorList(), most);
    EXPECT_EQ(subscribed.sent("onChangeResolutionEvent"), 1) << "the refused list goes nowhere";
    EXPECT_EQ(subscribed.listener.mViews, 1);
    EXPECT_NE(text.find("33 monitors"), std::string::npos) << text;
}

TEST(WindowManagerRMI, TheViewRegionIsPassedOnAndSignalledAlsoWhenUnchanged)
{
    RmiSubscribedManager subscribed;
    Rmi& manager = *subscribed.manager;
    hx::Rectlist rects;
    rects.push_back(hx::Rect(0, 0, 100, 50));
    rects.push_back(hx::Rect(100, 0, 300, 200));
    const hx::Region view(rects);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(rmiHomeSends(manager, "onChangeViewRegion", view), hx::NoError);

    EXPECT_TRUE(manager.getViewRegion().equals(view));
    EXPECT_EQ(&manager.getViewRegion(), &manager.getVisibleMonitorRegion());
    EXPECT_EQ(subscribed.sent("onChangeViewRegion"), 2);
    EXPECT_EQ(subscribed.listener.mViews, 2);
    EXPECT_EQ(subscribed.sent("OnSelectDesktopEvent") + subscribed.sent("OnLockOutputEvent"), 0);
}

TEST(WindowManagerRMI, WhatOneManagerPassesOnIsReadByTheManagerSubscribedToIt)
{
    test_support::RecordingServer homeServer{"home"};
    test_support::RecordingServer viewerServer{"viewer"};
    const int toViewer = homeServer.channel().id();
    const int toHome = viewerServer.channel().id();
    SmartPtr<Rmi> home(new Rmi("app/WindowManager"));
    SmartPtr<Rmi> viewer(new Rmi("app/WindowManager"));
    ASSERT_TRUE(homeServer->assignObject(home.get()));
    ASSERT_TRUE(viewerServer->assignObject(viewer.get()));
    home->mSubscribtionStateMatrix.Set(toViewer, sl::IExternizable::Subscriber);
    viewer->setSubscribtionState(sl::IExternizable::Subscribed | sl::IExternizable::RootSubscription, toHome, false,
                                 hx::NoError);

    const MonitorList monitors{{-1280, 0, 0, 1024}, {0, 0, 1920, 1080}};
    hx::Rectlist rects;
    rects.push_back(hx::Rect(-1280, 0, 0, 1024));
    rects.push_back(hx::Rect(0, 0, 1920, 1080));
    const hx::Region view(rects);
    EXPECT_EQ(rmiHomeSends(*home, "onChangeResolutionEvent", monitors), hx::NoError);
    EXPECT_EQ(rmiHomeSends(*home, "onChangeViewRegion", view), hx::NoError);
    ASSERT_EQ(homeServer.channel().mPackages.size(), 2u);
    for (const auto& package : homeServer.channel().mPackages) {
        const auto commands = test_support::dispatch(viewerServer.server(), package, toHome);
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].result.first, hx::NoError) << commands[0].method;
    }
    EXPECT_EQ(viewer->getMonitorList(), monitors);
    EXPECT_TRUE(viewer->getViewRegion().equals(view));
}

TEST(WindowManagerRMI, DesktopEventsAndTheOutputLockAreNotPassedOnByThisLayer)
{
    RmiSubscribedManager subscribed;
    Rmi& manager = *subscribed.manager;
    rmiAddDesktop(manager, "A");
    rmiSelect(manager, "A");
    rmiRemoveDesktop(manager, "A");
    EXPECT_EQ(rmiHomeSends(manager, "OnLockOutputEvent", true), hx::NoError);
    EXPECT_TRUE(subscribed.server.channel().mPackages.empty()) << "the relay layer decides what goes on";
}

// Senders ----------------------------------------------------------------------------------------

TEST(WindowManagerRMI, AnEventFromAnotherChannelThanTheHomeChangesNothingAndGoesNowhere)
{
    // Channel 0 subscribes, channel 1 is the home, channel 2 a stranger on the same server.
    test_support::RecordingServer server{"viewer", 3};
    SmartPtr<Rmi> manager(new Rmi("app/WindowManager"));
    ASSERT_TRUE(server->assignObject(manager.get()));
    const int home = server.channel(1).id(), stranger = server.channel(2).id();
    manager->setSubscribtionState(sl::IExternizable::Subscribed | sl::IExternizable::RootSubscription, home, false,
                                  hx::NoError);
    manager->mSubscribtionStateMatrix.Set(server.channel(0).id(), sl::IExternizable::Subscriber);
    WmRmiListener listener;
    manager->getChangedViewEvent().connect(&listener, &WmRmiListener::onView);
    rmiAddDesktop(*manager, "A");
    rmiAddDesktop(*manager, "B");
    rmiSelect(*manager, "A");
    const hx::Region view(hx::Rect(0, 0, 640, 480));
    const MonitorList monitors{{0, 0, 640, 480}};

    const std::vector<std::pair<const char*, std::function<hx::ErrorID()>>> events{
        {"OnSelectDesktopEvent", [&] { return rmiHomeSends(*manager, "OnSelectDesktopEvent", std::string("B")); }},
        {"OnAddDesktopEvent",
         [&] {
             return rmiHomeSends(*manager, "OnAddDesktopEvent", std::string("C"), SmartPtr<Node>(new Node), false, 0u);
         }},
        {"OnRemoveDesktopEvent", [&] { return rmiHomeSends(*manager, "OnRemoveDesktopEvent", std::string("A")); }},
        {"OnLockOutputEvent", [&] { return rmiHomeSends(*manager, "OnLockOutputEvent", true); }},
        {"onChangeResolutionEvent", [&] { return rmiHomeSends(*manager, "onChangeResolutionEvent", monitors); }},
        {"onChangeViewRegion", [&] { return rmiHomeSends(*manager, "onChangeViewRegion", view); }},
    };
    for (const auto& [name, send] : events) {
        SCOPED_TRACE(name);
        test_support::ConsoleLog log(hx::LogError);
        {
            const test_support::Receiving receiving(server.server(), stranger);
            EXPECT_EQ(send(), hx::sl_InsufficientRights);
        }
        EXPECT_NE(log.stop().find("refused \"" + std::string(name) + "\" from channel " + std::to_string(stranger)),
                  std::string::npos);
        EXPECT_EQ(rmiNamesOf(*manager), (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(manager->activeDesktop(), "A");
        EXPECT_FALSE(manager->isOutputLocked());
        EXPECT_TRUE(manager->getMonitorList().empty());
        EXPECT_TRUE(manager->getViewRegion().IsEmpty());
        EXPECT_TRUE(server.channel(0).mPackages.empty()) << "nothing is passed on";
        EXPECT_EQ(listener.mViews, 0);
    }

    // The home's event still changes the manager and is passed on.
    {
        const test_support::Receiving receiving(server.server(), home);
        EXPECT_EQ(rmiHomeSends(*manager, "onChangeViewRegion", view), hx::NoError);
    }
    EXPECT_TRUE(manager->getViewRegion().equals(view));
    EXPECT_EQ(server.channel(0).calls("onChangeViewRegion"), 1);
}

// Home connection -------------------------------------------------------------------------------

TEST(WindowManagerRMI, ReachingTheHomeRemovesEveryDesktopThroughTheTopLayerBeforeItIsAnnounced)
{
    SmartPtr<RmiTracedManager> manager(new RmiTracedManager);
    for (const char* name : {"B", "C", "A"})
        rmiAddDesktop(*manager, name);
    rmiSelect(*manager, "C");
    WmRmiListener listener(&manager->mTrace);
    manager->getSubscribtionStateChangeEvent().connect(&listener, &WmRmiListener::onSubscription);

    manager->setSubscribtionState(sl::IExternizable::Subscribed | sl::IExternizable::RootSubscription, 4, false,
                                  hx::NoError);
    EXPECT_EQ(manager->mTrace, (std::vector<std::string>{"remove A (active C)", "remove B (active B)",
                                                         "remove C (active C)", "subscription state"}));
    EXPECT_TRUE(manager->desktops().empty());
    EXPECT_EQ(manager->activeDesktop(), cRmiInvalid);
    EXPECT_TRUE(manager->isHomeConnected());

    // Losing the home keeps what is shown.
    rmiAddDesktop(*manager, "D");
    manager->mTrace.clear();
    manager->setSubscribtionState(sl::IExternizable::Unsubscribed, -2, false, hx::sl_TimeOut);
    EXPECT_EQ(manager->mTrace, (std::vector<std::string>{"subscription state"}));
    EXPECT_EQ(rmiNamesOf(*manager), (std::vector<std::string>{"D"}));
    EXPECT_EQ(manager->getLastDisconnectError(), hx::sl_TimeOut);
}

// Comparison and record --------------------------------------------------------------------------

TEST(WindowManagerRMI, ManagersAreEqualByActiveDesktopNamesAndRootTrees)
{
    const auto nodeOfWidth = [](int width) {
        SmartPtr<Node> node(new Node);
        node->properties().m_windowRegion = hx::Region(hx::Rect(0, 0, width, 10));
        return node;
    };
    const auto managerOf = [&](const std::string& active, const std::vector<std::pair<std::string, int>>& desktops,
                               bool autoBackground) {
        SmartPtr<Rmi> manager(new Rmi(hx::Empty()));
        for (const auto& [name, width] : desktops)
            rmiAddDesktop(*manager, name, width ? nodeOfWidth(width) : SmartPtr<Node>(), autoBackground, width);
        rmiSelect(*manager, active);
        return manager;
    };
    const SmartPtr<Rmi> reference = managerOf("B", {{"A", 10}, {"B", 20}}, false);
    const struct {
        const char* what;
        SmartPtr<Rmi> other;
        bool equal;
    } cases[] = {
        {"the same desktops, other background settings", managerOf("B", {{"A", 10}, {"B", 20}}, true), true},
        {"another desktop active", managerOf("A", {{"A", 10}, {"B", 20}}, false), false},
        {"one more desktop", managerOf("B", {{"A", 10}, {"B", 20}, {"C", 5}}, false), false},
        {"another name", managerOf("B", {{"a", 10}, {"B", 20}}, false), false},
        {"another root shape", managerOf("B", {{"A", 11}, {"B", 20}}, false), false},
        {"a desktop without root", managerOf("B", {{"A", 0}, {"B", 20}}, false), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reference->equals(*c.other), c.equal);
        EXPECT_EQ(c.other->equals(*reference), c.equal);
    }
    EXPECT_TRUE(managerOf(cRmiInvalid, {{"A", 0}}, false)->equals(*managerOf(cRmiInvalid, {{"A", 0}}, false)));
}

TEST(WindowManagerRMI, TheRecordNamesTheEventsTheirPrioritiesAndTheWireType)
{
    const sl::TypeInfo* record = Rmi::getStaticTypeInfo();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetBaseClass(), service::LocalWindowManagerInterface::getStaticTypeInfo());
    EXPECT_EQ(record->GetXmlName(), "WindowManager");
    EXPECT_EQ(record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT) & sl::IS_INTERFACE,
              uint64_t(sl::IS_INTERFACE));
    const struct {
        const char* name;
        int role;
        int priority;
    } methods[] = {{"OnSelectDesktopEvent", sl::AddressLabel::EVENT, 1},
                   {"OnAddDesktopEvent", sl::AddressLabel::EVENT, 1},
                   {"OnRemoveDesktopEvent", sl::AddressLabel::EVENT, 5},
                   {"OnLockOutputEvent", sl::AddressLabel::EVENT, 1},
                   {"onChangeResolutionEvent", sl::AddressLabel::EVENT, 1},
                   {"onChangeViewRegion", sl::AddressLabel::EVENT, 1},
                   {"getRecordingStreamSourceLCI", sl::AddressLabel::PRIVATE, 0}};
    for (const auto& m : methods) {
        SCOPED_TRACE(m.name);
        const sl::MethodInfo* method = record->GetMethod(m.name);
        ASSERT_NE(method, nullptr);
        EXPECT_EQ(method->GetRole(), m.role);
        ASSERT_TRUE(method->GetTransportProperties());
        EXPECT_EQ(int(method->GetTransportProperties()->level()), m.priority);
    }
    for (const char* property : {"mPhysicallyMonitors", "mViewRegion"})
        EXPECT_NE(record->GetProperty(property), nullptr) << property;

    const SmartPtr<Rmi> made(dynamic_cast<Rmi*>(record->GetFactory()("app/WindowManager", sl::IS_PROXY, false, 0, 0)));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->activeDesktop(), cRmiInvalid);
    EXPECT_EQ(made->getZozPath(), "app/WindowManager") << "configured with the factory's arguments";
}

TEST(WindowManagerRMI, OnlyARecordingManagerHandsOutItsStreamSource)
{
    SmartPtr<Rmi> plain(new Rmi(hx::Empty()));
    SmartPtr<RmiRecordableManager> recording(new RmiRecordableManager);
    service::recording::RecordingStreamSourceLCI* source = &*recording;
    plain->getRecordingStreamSourceLCI(&source);
    EXPECT_EQ(source, nullptr);
    recording->getRecordingStreamSourceLCI(&source);
    EXPECT_EQ(source, static_cast<service::recording::RecordingStreamSourceLCI*>(recording.get()));
}

// Type-store registry ---------------------------------------------------------------------------

namespace {

// A class whose record counts how often it is asked for.
template <int N> struct RmiCountedWindowClass {
    static inline std::atomic<int> gAsked{0};
    static const sl::TypeInfo* getStaticTypeInfo()
    {
        ++gAsked;
        static const sl::TypeInfo record("wmtest::Counted" + std::to_string(N), sl::TypeInfo::IS_CLASS, nullptr,
                                         nullptr, nullptr);
        return &record;
    }
};

// A store of its own, so that its list is certainly not built before the race.
struct RmiRacedTypeStore {
    using WindowManager = RmiCountedWindowClass<0>;
    using WindowEmfContent = service::WindowContentRMI;
    using WindowBmpContent = service::WindowContentRMI;
    using WindowNode = RmiCountedWindowClass<1>;
};

} // namespace

TEST(WindowTypeStores, RacingThreadsGetTheOneListBuiltOnce)
{
    // The list lives as long as the process: a repeated run finds it built, and then the
    // threads must share it without asking the classes again.
    const int askedBefore[] = {RmiCountedWindowClass<0>::gAsked.load(), RmiCountedWindowClass<1>::gAsked.load()};
    const int builds = askedBefore[1] == 0 ? 1 : 0;
    constexpr int cThreads = 8;
    std::atomic<bool> go{false};
    std::vector<const service::WindowTypeList*> seen(cThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < cThreads; ++i)
        threads.emplace_back([&go, &seen, i] {
            while (!go.load())
                std::this_thread::yield();
            seen[i] = &service::GetWindowManagerStaticTypeInfo<RmiRacedTypeStore>();
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();

    for (const service::WindowTypeList* list : seen)
        EXPECT_EQ(list, seen[0]);
    EXPECT_EQ(RmiCountedWindowClass<0>::gAsked.load() - askedBefore[0], builds);
    EXPECT_EQ(RmiCountedWindowClass<1>::gAsked.load() - askedBefore[1], builds);
    ASSERT_EQ(seen[0]->size(), 7u);
    EXPECT_EQ(seen[0]->front(), RmiCountedWindowClass<0>::getStaticTypeInfo());
}

TEST(WindowTypeStores, TheFourListsShareTheirLastThreeEntries)
{
    namespace registry = service::WindowManager;
    const service::WindowTypeList* lists[] = {
        &registry::GetProxy_StaticTypeInfo(), &registry::GetProxy_w_Painting_StaticTypeInfo(),
        &registry::GetProxy_w_Recording_StaticTypeInfo(), &registry::GetProxy_w_Painting_Recording_StaticTypeInfo()};
    for (const auto* list : lists)
        ASSERT_EQ(list->size(), 7u);
    EXPECT_EQ(lists[3], &service::GetWindowManagerStaticTypeInfo<Store>());
    EXPECT_EQ(lists[3]->at(0), Store::WindowManager::getStaticTypeInfo());
    EXPECT_EQ(lists[3]->at(1), Store::WindowEmfContent::getStaticTypeInfo());
    EXPECT_EQ(lists[3]->at(3), Store::WindowNode::getStaticTypeInfo());
    EXPECT_EQ(lists[0]->at(4), service::WindowProperties::getStaticTypeInfo());
    EXPECT_EQ(lists[0]->at(5), service::applicationsharing::ColorFilterZozAdapter::getStaticTypeInfo());
    EXPECT_EQ(lists[0]->at(6), service::EmfTile::getStaticTypeInfo());
    for (const auto* list : lists) {
        for (size_t shared : {4u, 5u, 6u})
            EXPECT_EQ(list->at(shared), lists[0]->at(shared));
        EXPECT_STREQ(list->at(1)->GetXmlName_c_str(), "WindowEmfContent");
        EXPECT_STREQ(list->at(2)->GetXmlName_c_str(), "WindowBmpContent");
    }
    for (size_t a = 0; a < 4; ++a)
        for (size_t b = a + 1; b < 4; ++b)
            for (size_t entry : {0u, 1u, 2u, 3u}) {
                SCOPED_TRACE("lists " + std::to_string(a) + " and " + std::to_string(b) + ", entry " +
                             std::to_string(entry));
                EXPECT_NE(lists[a]->at(entry), lists[b]->at(entry));
                EXPECT_NE(lists[a]->at(entry)->GetTypeName(), lists[b]->at(entry)->GetTypeName());
            }
}

TEST(WindowTypeStores, AViewerRegisteringTheFullListCreatesItsWindowManagersOfTheFullChain)
{
    const service::WindowTypeList& list = service::WindowManager::GetProxy_w_Painting_Recording_StaticTypeInfo();
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository);
    types->SetType(list, static_cast<sl::BehaviourTraitsConstants>(sl::IS_PROXY | sl::IS_CLIENT));

    sl::ISerializable* made = types->Create("WindowManager", static_cast<sl::BehaviourTraitsConstants>(sl::IS_CLIENT),
                                            "WindowManager", false, sl::LifeCycleCfg());
    const SmartPtr<Store::WindowManager> manager(dynamic_cast<Store::WindowManager*>(made));
    ASSERT_TRUE(manager) << "the recording layer over painting over relay";
    EXPECT_EQ(manager->activeDesktop(), cRmiInvalid);
    // Window nodes of a peer are made as the full chain too.
    EXPECT_STREQ(list[3]->GetXmlName_c_str(), "WindowNode");
    const SmartPtr<sl::ISerializable> node(types->Create("WindowNode", static_cast<sl::BehaviourTraitsConstants>(
                                                             sl::IS_PROXY | sl::IS_CLIENT),
                                                         "node", false, sl::LifeCycleCfg()));
    EXPECT_TRUE(dynamic_cast<Store::WindowNode*>(node.get()));
}
