// Subscriptions between RPC servers joined by framed TCP channels on loopback, each server
// dispatching on a work thread of its own: a proxy subscribes to its home directly and through
// a relay proxy on a node between them, gets the copy and then the events; the endings
// (unsubscribe, a home gone from its node, the home channel removed, the last client root of a
// relay leaving at once or after its delay) reach both sides.
#include "support/FramedNodes.h"
#include "support/RemotableTestClasses.h"
#include "support/SteppedTimer.h"
#include "support/TransportTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace demo {

// A home that sends numbered events to its subscribers.
class TickerServer : public sl::IExternizable {
    SL_REFLECTED_CLASS(TickerServer, "demo::TickerServer")
public:
    TickerServer() = default;
    explicit TickerServer(const std::string& path) : IExternizable(path) {}
    static void describe(sl::ClassDescription<TickerServer>& c)
    {
        c.base<sl::IExternizable>();
        c.behaviour(sl::IS_SERVER);
        c.method<&TickerServer::OnTickEvent>("OnTickEvent", sl::AddressLabel::EVENT);
        c.method<&TickerServer::resetRequest>("resetRequest", sl::AddressLabel::REQUEST);
        c.property("mCount", &TickerServer::mCount);
    }
    void OnTickEvent(int) {}
    void resetRequest(int to) { mCount = to; }
    int mCount = 0;
};

// Its proxy: records the copies and events it gets and passes the events on to its own
// subscribers, which makes it a relay wherever it has some.
class TickerProxy : public sl::IExternizable {
    SL_REFLECTED_CLASS(TickerProxy, "demo::TickerProxy")
public:
    TickerProxy() = default;
    explicit TickerProxy(const std::string& path) : IExternizable(path) {}
    static void describe(sl::ClassDescription<TickerProxy>& c)
    {
        c.base<sl::IExternizable>();
        c.behaviour(sl::IS_PROXY);
        c.method<&TickerProxy::OnTickEvent>("OnTickEvent", sl::AddressLabel::EVENT);
        c.method<&TickerProxy::resetRequest>("resetRequest", sl::AddressLabel::REQUEST);
        c.property("mCount", &TickerProxy::mCount);
    }
    void Copy(const sl::IExternizable&) override { ++mCopies; }
    void OnTickEvent(int n)
    {
        mEvents.push_back(n);
        remoteInvoke(sl::AddressLabel(), &TickerProxy::OnTickEvent, n);
    }
    void resetRequest(int) {}
    int mCount = 0;
    int mCopies = 0;
    std::vector<int> mEvents;
};

} // namespace demo

namespace {

using demo::TickerProxy;
using demo::TickerServer;
using sl::IExternizable;

SmartPtr<sl::TypeRepository> tickerTypes()
{
    SmartPtr<sl::TypeRepository> types = demo::testTypes();
    types->SetType(TickerServer::getStaticTypeInfo());
    types->SetType(TickerProxy::getStaticTypeInfo());
    return types;
}

using Node = test_support::FramedNode;
using test_support::FramedLink;
using test_support::waitUntil;

bool subscribed(const IExternizable& object)
{
    return (object.getSubscribtionState() & IExternizable::Subscribed) != 0;
}

bool unsubscribedWith(const IExternizable& object, hx::ErrorID reason)
{
    return (object.getSubscribtionState() & IExternizable::Unsubscribed) && object.getLastError() == reason;
}

// The process's timer, stepped by the test; while the test waits for a node, it carries out
// the timer removals that the nodes request.
class SteppedNodes : public ::testing::Test {
protected:
    test_support::SteppedTimer mTimer;
    const Node::WhileWaiting mServeTimer = [this] { mTimer.timer().ProcessPendingCallbacks(); };
};

// Home "home" on N; M joined to N directly.
class DirectSubscription : public SteppedNodes {
protected:
    Node mN{"N", tickerTypes(), mServeTimer};
    Node mM{"M", tickerTypes(), mServeTimer};
    FramedLink mLink{mN, mM};
    SmartPtr<TickerServer> mHome = mN.place<TickerServer>("home");
    SmartPtr<TickerProxy> mProxy = mM.place<TickerProxy>("N/home");

    void SetUp() override
    {
        ASSERT_TRUE(mLink.joined());
        ASSERT_TRUE(mHome && mProxy);
        ASSERT_EQ(mM.run([&] { return mProxy->subscribe(sl::LifeCycleCfg()); }), hx::NoError);
        ASSERT_TRUE(mM.eventually([&] { return subscribed(*mProxy) && mProxy->mCopies == 1; }));
        ASSERT_TRUE(mN.eventually([&] { return mHome->getNumberSubscribers() == 1; }));
    }
};

TEST_F(DirectSubscription, TheCopyComesFirstThenTheEventsInOrderUntilTheProxyUnsubscribes)
{
    EXPECT_EQ(mM.run([&] { return mProxy->getHomeChannel(); }), mLink.channelOfB());
    mN.run([&] {
        for (int n = 1; n <= 3; ++n)
            mHome->remoteInvoke(sl::AddressLabel(), &TickerServer::OnTickEvent, n);
    });
    ASSERT_TRUE(mM.eventually([&] { return mProxy->mEvents.size() == 3; }));
    EXPECT_EQ(mM.run([&] { return mProxy->mEvents; }), (std::vector<int>{1, 2, 3}));

    EXPECT_EQ(mM.run([&] { return mProxy->unsubscribe(hx::NoError); }), hx::NoError);
    EXPECT_TRUE(mN.eventually([&] { return mHome->getNumberSubscribers() == 0; }));
    EXPECT_TRUE(mM.run([&] { return (mProxy->getSubscribtionState() & IExternizable::Unsubscribed) != 0; }));
}

TEST_F(DirectSubscription, ARequestToAHomeGoneFromItsNodeEndsTheProxyWithUnknownObject)
{
    ASSERT_TRUE(mN.run([&] { return mN->removeObject(mHome.get()); }));
    mM.run([&] { mProxy->remoteInvoke(sl::AddressLabel(), &TickerProxy::resetRequest, 0); });
    EXPECT_TRUE(mM.eventually([&] { return unsubscribedWith(*mProxy, hx::sl_UnknownObject); }));
}

TEST_F(DirectSubscription, ARemovedHomeChannelEndsBothSides)
{
    mLink.part();
    EXPECT_TRUE(mM.eventually([&] { return unsubscribedWith(*mProxy, hx::sl_ConnectionClosed); }));
    EXPECT_TRUE(mN.eventually([&] { return mHome->getNumberSubscribers() == 0; }));
}

// Home "home" on N, a relay node R joined to N, and M joined to R only: M's proxy at
// "R/N/home" subscribes through a relay proxy that R makes at "N/home".
class RelayedSubscription : public SteppedNodes {
protected:
    Node mN{"N", tickerTypes(), mServeTimer};
    Node mR{"R", tickerTypes(), mServeTimer};
    Node mM{"M", tickerTypes(), mServeTimer};
    FramedLink mUpstream{mN, mR};
    FramedLink mDownstream{mR, mM};
    SmartPtr<TickerServer> mHome = mN.place<TickerServer>("home");
    SmartPtr<TickerProxy> mProxy = mM.place<TickerProxy>("R/N/home");

    void subscribeThroughTheRelay(unsigned delayMs)
    {
        ASSERT_TRUE(mUpstream.joined() && mDownstream.joined());
        ASSERT_TRUE(mHome && mProxy);
        ASSERT_EQ(mM.run([&] { return mProxy->subscribe(sl::LifeCycleCfg{delayMs, 0}); }), hx::NoError);
        ASSERT_TRUE(mM.eventually([&] { return subscribed(*mProxy) && mProxy->mCopies == 1; }));
        ASSERT_TRUE(mN.eventually([&] { return mHome->getNumberSubscribers() == 1; }));
        ASSERT_TRUE(mR.run([&] { return mR->hasObject("N/home"); }));
    }
    bool relayAlive() { return mR.run([&] { return mR->hasObject("N/home"); }); }
    bool relayHasClientRoot()
    {
        return mR.run([&] {
            hx::smart_ptr::HoldAlive pin;
            const IExternizable* relay = mR->getIExternizableInstance(pin, "N/home");
            return relay && relay->hasClientRootSubscriber();
        });
    }
};

TEST_F(RelayedSubscription, TheRelayPassesTheCopyAndTheEventsOnAndEndsWithItsLastClientRootAtOnce)
{
    subscribeThroughTheRelay(0);
    mN.run([&] {
        for (int n = 1; n <= 3; ++n)
            mHome->remoteInvoke(sl::AddressLabel(), &TickerServer::OnTickEvent, n);
    });
    ASSERT_TRUE(mM.eventually([&] { return mProxy->mEvents.size() == 3; }));
    EXPECT_EQ(mM.run([&] { return mProxy->mEvents; }), (std::vector<int>{1, 2, 3}));

    // Without a delay the relay ends its own subscription as its only client root leaves, and
    // nothing keeps it alive any more.
    EXPECT_EQ(mM.run([&] { return mProxy->unsubscribe(hx::NoError); }), hx::NoError);
    EXPECT_TRUE(mN.eventually([&] { return mHome->getNumberSubscribers() == 0; }));
    EXPECT_TRUE(waitUntil([&] { return !relayAlive(); }));
}

TEST_F(RelayedSubscription, WithADelayTheRelayKeepsItsSubscriptionUntilTheDelayHasPassed)
{
    subscribeThroughTheRelay(1000);
    EXPECT_EQ(mM.run([&] { return mProxy->unsubscribe(hx::NoError); }), hx::NoError);
    ASSERT_TRUE(waitUntil([&] { return !relayHasClientRoot(); }));
    mTimer.ticks(30); // 480 ms
    mR.run([] {});
    EXPECT_EQ(mN.run([&] { return mHome->getNumberSubscribers(); }), 1) << "the delay has not passed";
    mTimer.ticks(40);
    EXPECT_TRUE(mN.eventually([&] { return mHome->getNumberSubscribers() == 0; }));
    EXPECT_TRUE(waitUntil([&] { return !relayAlive(); }));
}

} // namespace
