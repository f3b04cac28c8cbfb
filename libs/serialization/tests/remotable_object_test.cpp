// The remotable object: its paths, registration with an RPC server, the tree of root object
// and children, copies, the reaction to channels and servers going away, and destruction.
#include "presentation/IExternizable.h"

#include "support/RemotableTestClasses.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using demo::CounterProxy;
using demo::CounterServer;
using sl::IExternizable;
using test_support::Receiving;
using test_support::RecordingServer;

namespace {

// A proxy that records the hooks the object calls.
class WatchingProxy : public CounterProxy {
public:
    explicit WatchingProxy(const std::string& path) : CounterProxy(path) {}
    void onAddedSinkConnector(int channel) override
    {
        // The base runs first, so the channel is noted after CounterProxy has dealt with it. The
        // two disconnect hooks below only record and do not call the base.
        CounterProxy::onAddedSinkConnector(channel);
        mAdded.push_back(channel);
    }
    void onObjectHomeDisconnected(hx::ErrorID reason) override { mHomeLost.push_back(reason); }
    void onSubscriberDisconnected(int channel, hx::ErrorID) override { mSubscriberLost.push_back(channel); }

    std::vector<int> mAdded;
    std::vector<hx::ErrorID> mHomeLost;
    std::vector<int> mSubscriberLost;
};

// Makes `object` a proxy subscribed to its home on `home`.
void subscribedTo(IExternizable& object, int home)
{
    // RootSubscription marks the object as the one that holds the subscription. Without that bit
    // an object counts as subscribed through its root and sends its home no UnsubscribeRequest
    // when it dies.
    object.setSubscribtionState(IExternizable::Subscribed | IExternizable::RootSubscription, home, false, hx::NoError);
}

} // namespace

TEST(RemotableObject, PathsSplitAfterTheLastSlash)
{
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
    };
    // The directory keeps its trailing slash, so directory and name joined give the path again. A
    // path that ends in a slash has an empty name, and one without a slash has an empty directory.
    for (const Case& c : {Case{"x", "", "x"}, Case{"a/b/c", "a/b/", "c"}, Case{"a/", "a/", ""}, Case{"", "", ""}}) {
        CounterServer object{hx::Empty()};
        object.setZozPathElements(c.path);
        EXPECT_EQ(object.getZozPath(), c.path);
        EXPECT_EQ(object.getZozDirectory(), c.directory) << c.path;
        EXPECT_EQ(object.getInstanceName(), c.name) << c.path;
    }
}

TEST(RemotableObject, ConstructorsNameAndMarkTheObject)
{
    // hx::Empty builds an object without a path, which later code can name through
    // setZozPathElements.
    CounterServer unnamed{hx::Empty()};
    EXPECT_EQ(unnamed.getZozPath(), "");
    EXPECT_TRUE(unnamed.lifeCycleState() & IExternizable::cUnnamedMark);
    EXPECT_EQ(unnamed.getSubscribtionState(), IExternizable::Unsubscribed);
    // -2 stands for no home channel; the object returns to this value when it loses its home.
    EXPECT_EQ(unnamed.getHomeChannel(), -2);

    CounterServer fresh;
    // The default constructor makes up a path that starts with "s". It must differ from object to
    // object, because a server keeps one object per path.
    EXPECT_EQ(fresh.getZozPath().rfind("s", 0), 0u) << fresh.getZozPath();
    EXPECT_EQ(fresh.getZozDirectory(), "");
    EXPECT_TRUE(fresh.lifeCycleState() & IExternizable::cDefaultMark);
    CounterServer another;
    EXPECT_NE(another.getZozPath(), fresh.getZozPath());

    // The worker is declared before the object that it owns, so its thread outlives that object.
    test_support::Worker worker("owner");
    CounterServer named("a/b/c", &worker.thread());
    EXPECT_EQ(named.getZozPath(), "a/b/c");
    EXPECT_EQ(named.ownerThread(), &worker.thread());
    EXPECT_TRUE(named.lifeCycleState() & IExternizable::cNamedOnThreadMark);
    EXPECT_EQ(named.getWorkingThreadInfo()->GetSystemId(), worker.thread().GetSystemId());
}

TEST(RemotableObject, RegistrationNeedsAServer)
{
    SmartPtr<CounterServer> lonely(new CounterServer("app/lonely"));
    EXPECT_EQ(lonely->getZozPath(), "app/lonely");
    EXPECT_FALSE(lonely->getRpcServer());
    // registerAs does not look for a server. It fails while the object has none, even for the path
    // that the object already bears, and the same call succeeds after assignObject.
    EXPECT_FALSE(lonely->registerAs("app/lonely"));

    RecordingServer server;
    EXPECT_TRUE(server->assignObject(lonely.get()));
    EXPECT_EQ(lonely->getRpcServer(), server.server());
    EXPECT_TRUE(lonely->registerAs("app/lonely"));

    // Made while a server is current: registered by its constructor.
    SmartPtr<CounterServer> made;
    {
        // The server is current only until the end of the block. The constructor picks it up
        // there, and the registration lasts beyond the block.
        Receiving receiving(server.server(), 3);
        made = new CounterServer("app/made");
    }
    EXPECT_EQ(made->getRpcServer(), server.server());
    hx::smart_ptr::HoldAlive pin;
    EXPECT_EQ(server->getIExternizableInstance(pin, "app/made"), made.get());
}

TEST(RemotableObject, RegisterAsKeepsOrMovesThePath)
{
    RecordingServer server;
    SmartPtr<CounterServer> root, child;
    {
        Receiving receiving(server.server(), -2);
        root = new CounterServer("app/root");
    }
    // Same directory and name: nothing changes, no rename.
    EXPECT_TRUE(root->registerAs("app/", "root"));
    EXPECT_EQ(root->getZozPath(), "app/root");

    {
        Receiving receiving(server.server(), -2);
        // Two things must be current when the child is made: the server, so that it registers
        // itself, and the root object, so that it joins the root's children.
        sl::IExternizableAndRpcServerContext reading(server.server(), root.get(), false);
        child = new CounterServer("loose");
    }
    EXPECT_EQ(child->getRootObj(), root.get()) << "made while the root was current";
    EXPECT_EQ(root->getChildren().count(child.get()), 1u);
    EXPECT_EQ(child->getZozPath(), "app/loose") << "an empty directory takes the root's";
    hx::smart_ptr::HoldAlive pin;
    EXPECT_EQ(server->getIExternizableInstance(pin, "app/loose"), child.get());

    // A new name of a registered object renames it through the server.
    EXPECT_TRUE(child->registerAs("app/", "renamed"));
    EXPECT_EQ(child->getZozPath(), "app/renamed");
    // A rename moves the entry: the old path is given up in the same step, so the object is not
    // found under two names.
    EXPECT_FALSE(server->hasObject("app/loose"));
    EXPECT_EQ(server->getIExternizableInstance(pin, "app/renamed"), child.get());
    // The server refuses a taken path and the object keeps its old one.
    EXPECT_FALSE(child->setZozPath("app/root"));
    EXPECT_EQ(child->getZozPath(), "app/renamed");
    EXPECT_EQ(child->getInstanceName(), "renamed");
}

TEST(RemotableObject, ResourcePathWithoutNameResolution)
{
    SmartPtr<CounterServer> object(new CounterServer("a/b/c"));
    EXPECT_EQ(object->getRessourcePath(), "a/b/c") << "without a server";
    RecordingServer server("node");
    ASSERT_TRUE(server->assignObject(object.get()));
    EXPECT_EQ(object->getRessourcePath(), "a/b/c") << "no route is known without the name resolution";
    // A path of one part gets the server's name in front, so "top" becomes "node/top". A path with
    // directories, such as "a/b/c", is returned unchanged as long as no route is known.
    SmartPtr<CounterServer> top(new CounterServer("top"));
    ASSERT_TRUE(server->assignObject(top.get()));
    EXPECT_EQ(top->getRessourcePath(), "node/top");
}

TEST(RemotableObject, UnlinkingReachesEveryChild)
{
    RecordingServer server;
    SmartPtr<CounterServer> root, child, grandChild;
    {
        Receiving receiving(server.server(), -2);
        root = new CounterServer("app/root");
        sl::IExternizableAndRpcServerContext inRoot(server.server(), root.get(), false);
        child = new CounterServer("app/child");
        // The contexts nest and the innermost one counts, so grandChild hangs below child and not
        // directly below root. This gives the tree the second level that the unlinking has to
        // reach.
        sl::IExternizableAndRpcServerContext inChild(server.server(), child.get(), false);
        grandChild = new CounterServer("app/grandChild");
    }
    ASSERT_EQ(grandChild->getRootObj(), child.get());
    // The search climbs from grandChild over child to root and compares instance names, not whole
    // paths. It goes upwards only, so root is not owned by its child.
    EXPECT_TRUE(grandChild->isOwnedByObject("root"));
    EXPECT_TRUE(grandChild->isOwnedByType("demo::CounterServer"));
    EXPECT_FALSE(root->isOwnedByObject("child"));

    // Only the root is unlinked by hand; the other two must follow through the tree.
    root->localUnlink();
    for (const auto& object : {root, child, grandChild}) {
        EXPECT_FALSE(server->hasObject(object->getZozPath()));
        EXPECT_FALSE(object->getRpcServer()) << "told that it left the server";
        EXPECT_EQ(object->getRootObj(), nullptr);
        EXPECT_EQ(object->getZozPath().rfind("app/", 0), 0u) << "paths stay";
    }
    EXPECT_TRUE(root->getChildren().empty());
    EXPECT_TRUE(child->getChildren().empty());
}

// A child whose last holder lets go when it leaves its server, and that holds a sibling.
class LastHeldChild : public CounterServer {
public:
    explicit LastHeldChild(const std::string& path) : CounterServer(path) {}
    SmartPtr<CounterServer> mSibling;
    // Points to the smart pointer that is to be emptied, which may be the last one to hold this
    // object. Null turns the behaviour off.
    SmartPtr<LastHeldChild>* mLastHolder = nullptr;
    void onRPC_ServerRemoving() override
    {
        // The base has to run before the holder is emptied. That assignment can destroy this
        // object, so nothing after it may touch a member.
        CounterServer::onRPC_ServerRemoving();
        if (mLastHolder)
            *mLastHolder = SmartPtr<LastHeldChild>();
    }
};

TEST(RemotableObject, UnlinkingSurvivesAChildThatTakesASiblingWithItWhenItGoes)
{
    RecordingServer server;
    SmartPtr<CounterServer> root;
    SmartPtr<LastHeldChild> first, second;
    {
        Receiving receiving(server.server(), -2);
        root = new CounterServer("app/root");
        sl::IExternizableAndRpcServerContext inRoot(server.server(), root.get(), false);
        first = new LastHeldChild("app/first");
        second = new LastHeldChild("app/second");
    }
    // The children are walked in address order: the earlier one goes and takes the later along.
    SmartPtr<LastHeldChild>& earlier = first.get() < second.get() ? first : second;
    SmartPtr<LastHeldChild>& later = first.get() < second.get() ? second : first;
    // From here the sibling is held by the earlier child alone, since the test's own pointer is
    // emptied next. When the earlier child dies during the walk, the later one dies with it,
    // before the walk has reached it. A walk over bare pointers would then step onto a destroyed
    // object.
    earlier->mSibling = later;
    later = SmartPtr<LastHeldChild>();
    earlier->mLastHolder = &earlier;
    root->localUnlink();
    // Both are references into the same two variables, so this proves that neither child is still
    // held by the test.
    EXPECT_FALSE(first || second);
    EXPECT_TRUE(root->getChildren().empty());
}

TEST(RemotableObject, DestructionLeavesServerAndRoot)
{
    RecordingServer server;
    const int home = server.channel().id();
    SmartPtr<CounterServer> root;
    {
        Receiving receiving(server.server(), -2);
        root = new CounterServer("app/root");
    }
    {
        sl::IExternizableAndRpcServerContext inRoot(server.server(), root.get(), false);
        // Declared after the context and therefore released before it, at the end of the block.
        // The last reference goes there, and the destructor has to take the child out of the
        // server and out of the root's children.
        SmartPtr<CounterServer> child(new CounterServer("app/child"));
        ASSERT_EQ(child->getRootObj(), root.get());
        // Subscribed is set without RootSubscription, so the death of the child must stay silent
        // towards the home channel.
        child->setSubscribtionState(IExternizable::Subscribed, home, false, hx::NoError);
        EXPECT_TRUE(server->hasObject("app/child"));
    }
    EXPECT_FALSE(server->hasObject("app/child"));
    EXPECT_TRUE(root->getChildren().empty());
    EXPECT_EQ(server.channel().calls("UnsubscribeRequest"), 0) << "a child holds no subscription of its own";

    // The object that holds the subscription tells its home of its deletion.
    subscribedTo(*root, home);
    // This drops the last reference, so the destructor runs here and the message is already
    // recorded at the next line.
    root.reset();
    ASSERT_EQ(server.channel().calls("UnsubscribeRequest"), 1);
    EXPECT_NE(server.channel().lastText().find("val=\"100107\""), std::string::npos) << server.channel().lastText();
}

TEST(RemotableObject, CopiesRegisterBesideTheirSource)
{
    RecordingServer server;
    const int subscriber = server.channel().id();
    SmartPtr<CounterServer> source(new CounterServer("a/b/first"));
    ASSERT_TRUE(server->assignObject(source.get()));
    source->subscribeChannelEvents(true);
    // Gives the source a subscriber and a home, so that the copies have something to take over or
    // to leave behind.
    source->mSubscribtionStateMatrix.Set(subscriber, IExternizable::Subscriber);
    subscribedTo(*source, 5);

    // A copy takes the directory of its source and the new name: "a/b/" and "x" give "a/b/x". With
    // both flags false it starts without subscribers and without a subscription; with both true it
    // takes over the two, including home channel 5.
    SmartPtr<CounterServer> plain(new CounterServer(*source, "x", false, false));
    EXPECT_EQ(plain->getZozPath(), "a/b/x");
    EXPECT_EQ(plain->getRpcServer(), server.server());
    EXPECT_EQ(plain->getSubscribtionState(), IExternizable::Unsubscribed);
    EXPECT_EQ(plain->getNumberSubscribers(), 0);
    EXPECT_TRUE(plain->lifeCycleState() & IExternizable::cCopyMark);

    SmartPtr<CounterServer> full(new CounterServer(*source, "y", true, true));
    EXPECT_EQ(full->getZozPath(), "a/b/y");
    EXPECT_TRUE(full->mSubscribtionStateMatrix.isSet(subscriber, IExternizable::Subscriber));
    EXPECT_EQ(full->getSubscribtionState(), IExternizable::Subscribed | IExternizable::RootSubscription);
    EXPECT_EQ(full->getHomeChannel(), 5);
}

TEST(RemotableObject, ChannelEventsAreReplayedAndFollowed)
{
    RecordingServer server(std::string(), 2);
    const int home = server.channel(0).id(), subscriber = server.channel(1).id();
    SmartPtr<WatchingProxy> proxy(new WatchingProxy("app/proxy"));
    proxy->subscribeChannelEvents(true); // wanted before the server is known
    ASSERT_TRUE(server->assignObject(proxy.get()));
    // Ids freed earlier in the process come back first, so either channel may have the smaller one.
    const auto [smaller, larger] = std::minmax(home, subscriber);
    EXPECT_EQ(proxy->mAdded, (std::vector<int>{smaller, larger})) << "existing channels in ascending order";
    const int later = server.join().id();
    EXPECT_EQ(proxy->mAdded.back(), later);

    // Losing the home channel ends the own subscription; another channel only its subscriber.
    subscribedTo(*proxy, home);
    // Two subscribers are entered so that the loss of one channel can be told apart from the loss
    // of all.
    proxy->mSubscribtionStateMatrix.Set(subscriber, IExternizable::Subscriber);
    proxy->mSubscribtionStateMatrix.Set(later, IExternizable::Subscriber);
    // part takes the index of the channel, not its id; index 1 is the subscriber and index 0 the
    // home.
    server.part(1);
    EXPECT_EQ(proxy->mSubscriberLost, std::vector<int>{subscriber});
    EXPECT_FALSE(proxy->mSubscribtionStateMatrix.isSet(subscriber, IExternizable::Subscriber));
    EXPECT_TRUE(proxy->mSubscribtionStateMatrix.isSet(later, IExternizable::Subscriber));
    EXPECT_TRUE(proxy->getSubscribtionState() & IExternizable::Subscribed);

    server.part(0);
    EXPECT_EQ(proxy->mHomeLost, std::vector<hx::ErrorID>{hx::sl_ConnectionClosed});
    // The Subscribed state ends, but the RootSubscription bit stays, so the object is still marked
    // as the holder of a subscription.
    EXPECT_EQ(proxy->getSubscribtionState(), IExternizable::Unsubscribed | IExternizable::RootSubscription);
    EXPECT_EQ(proxy->getHomeChannel(), -2);
    EXPECT_EQ(proxy->getLastError(), hx::sl_ConnectionClosed);
    // The subscriber on the channel that joined later was still entered until now. It goes because
    // the object has lost its source, although its own channel is open.
    EXPECT_EQ(proxy->getNumberSubscribers(), 0) << "its own subscribers are let go too";
}

TEST(RemotableObject, AServerGoingAwayEndsEverySubscription)
{
    RecordingServer server;
    SmartPtr<WatchingProxy> proxy(new WatchingProxy("app/proxy"));
    ASSERT_TRUE(server->assignObject(proxy.get()));
    proxy->subscribeChannelEvents(true);
    subscribedTo(*proxy, server.channel().id());
    proxy->mSubscribtionStateMatrix.Set(4, IExternizable::RootSubscriber);
    server->ShutDown();
    EXPECT_FALSE(proxy->getRpcServer());
    EXPECT_EQ(proxy->getZozPath(), "app/proxy");
    EXPECT_EQ(proxy->getNumberRootSubscribers(), 0);
    // The loss of the server is reported through the same hook and with the same reason as the
    // loss of the home channel.
    EXPECT_EQ(proxy->mHomeLost, std::vector<hx::ErrorID>{hx::sl_ConnectionClosed});
    EXPECT_TRUE(server.channel().mPackages.empty()) << "nothing is sent to a server that goes away";
    // The object must also leave the server's event, or a slot would remain that leads to an
    // object no longer belonging to the server.
    EXPECT_EQ(server->getAddedSinkConnectorEvent()->GetNumberConnectedSlots(), 0u);
}

TEST(RemotableObject, DumpLineAndOrder)
{
    CounterServer object("a/b");
    object.mSubscribtionStateMatrix.Set(0, IExternizable::Subscriber);
    object.mSubscribtionStateMatrix.Set(4, IExternizable::Subscriber);
    subscribedTo(object, 6);
    std::ostringstream dump;
    dump << object;
    // The last group holds the number of subscribers and their channels as bits: channels 0 and 4
    // give 1 + 16 = 0x11. The number in the middle group is the home channel.
    EXPECT_NE(dump.str().find("a/b <--> demo::CounterServer   ( 2(0x2), 1(channel: 6), 2(0x11))\n"),
              std::string::npos)
        << dump.str();

    // The paths are chosen against the channels: "z" at home 1 comes before "a" at home 2, so a
    // comparison by path alone would fail.
    CounterServer low("z"), high("a");
    subscribedTo(low, 1);
    subscribedTo(high, 2);
    CounterServer sameHome("b");
    subscribedTo(sameHome, 1);
    sl::SortIExternizableForPath before;
    EXPECT_TRUE(before(&low, &high)) << "home channel first";
    EXPECT_TRUE(before(&sameHome, &low)) << "then the path";
    // The reverse must be false, as sorting requires a strict order.
    EXPECT_FALSE(before(&low, &sameHome));
}
