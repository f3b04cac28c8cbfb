// Subscriptions across RPC servers: the name resolution's answers for calls without a
// destination and the caller's reactions, subscription requests that make the object (or a
// relaying proxy) and hand it the subscription, and the timer messages of the subscription
// life cycle on the stepped timer.
#include "presentation/SerializationContextScopes.h"
#include "rpc/NameResolution.h"
#include "rpc/RPC_Server.h"
#include "support/RemotableTestClasses.h"
#include "support/SteppedTimer.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <utility>

namespace {

using demo::CounterProxy;
using demo::CounterServer;
using sl::IExternizable;
using test_support::bothEndOrStop;
using test_support::deliver;
using test_support::RecordingChannel;

// A server with the test types, named "node", and one network channel.
class SubscriberNode {
public:
    SubscriberNode()
        : mServer(sl::RPC_Server::Create("node", false, false, false, demo::testTypes(),
                                         sl::ChannelAttributes{sl::RPC_SERVER_CONNECTOR, "node", {}})),
          mChannel(new RecordingChannel)
    {
        sl::SourceSinkConnector::connect(*mServer, *mChannel);
    }
    ~SubscriberNode() { sl::RPC_Server::Destroy(mServer.get()); }
    sl::RPC_Server* operator->() const { return mServer.get(); }
    const SmartPtr<sl::RPC_Server>& server() const { return mServer; }
    RecordingChannel& channel() const { return *mChannel; }
    // The neighbour on the channel registers under `name`.
    void neighbourRegisters(const std::string& name)
    {
        deliver(*mChannel, "<Msg><Cmd ref=\"NameResolution\" foo=\"OnRegistrationEvent\"><Val type=\"xs:string\" val=\"" +
                               name + "\"/><Val val=\"false\"/></Cmd></Msg>");
    }
    // The last package of the channel that calls `method`, or "".
    std::string lastCall(const std::string& method) const
    {
        for (auto it = mChannel->mAll.rbegin(); it != mChannel->mAll.rend(); ++it) {
            const std::string text = test_support::textOf(*it);
            if (text.find("foo=\"" + method + "\"") != std::string::npos)
                return text;
        }
        return "";
    }

private:
    SmartPtr<sl::RPC_Server> mServer;
    SmartPtr<RecordingChannel> mChannel;
};

std::string command(const std::string& path, const std::string& method, const std::string& arguments = "")
{
    return "<Msg><Cmd ref=\"" + path + "\" foo=\"" + method + "\">" + arguments + "</Cmd></Msg>";
}

std::string text(const std::string& value)
{
    return "<Val type=\"xs:string\" val=\"" + value + "\"/>";
}

std::string number(long value)
{
    return "<Val val=\"" + std::to_string(value) + "\"/>";
}

} // namespace

// Missing destinations ------------------------------------------------------------------------

TEST(SubscriptionMissingDestinations, OnlyRequestsToMissingObjectsAndFailedInvocationsAreAnswered)
{
    struct Case {
        const char* name;
        std::string call;
        bool answered;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"request to a missing object", command("app/none", "resetRequest", number(1)), true, "node/app/none"},
        {"event to a missing object", command("app/none", "OnCountEvent", number(1)), false, ""},
        {"response to a missing object", command("app/none", "OnResetResponse", number(0)), false, ""},
        {"other call to a missing object", command("app/none", "add", number(1)), false, ""},
        {"Copy", command("app/none", "Copy"), false, ""},
        {"OnUnsubscribeEvent", command("app/none", "OnUnsubscribeEvent", number(0)), false, ""},
        {"private method from the network", command("app/here", "forgetPrivate", number(1)), true, "100005"},
    };
    for (const Case& c : cases) {
        SubscriberNode node;
        SmartPtr<CounterServer> here(new CounterServer("app/here"));
        ASSERT_TRUE(node->assignObject(here.get()));
        deliver(node.channel(), c.call);
        const std::string answer = node.lastCall("OnMissingDestinationResponse");
        EXPECT_EQ(!answer.empty(), c.answered) << c.name << ": " << answer;
        if (c.answered) {
            EXPECT_NE(answer.find(c.expected), std::string::npos) << c.name << ": " << answer;
        }
    }
    SubscriberNode node;
    deliver(node.channel(), command("app/none", "resetRequest", number(1)));
    EXPECT_NE(node.lastCall("OnMissingDestinationResponse").find("100120"), std::string::npos);
}

TEST(SubscriptionMissingDestinations, TheCallerUnsubscribesTheDeadLinkForMissingObjectsOnly)
{
    SubscriberNode node;
    const int peer = node.channel().id();
    SmartPtr<CounterServer> home(new CounterServer("app/home"));
    SmartPtr<CounterProxy> proxy(new CounterProxy("app/proxy"));
    ASSERT_TRUE(node->assignObject(home.get()));
    ASSERT_TRUE(node->assignObject(proxy.get()));
    const auto answer = [&](const std::string& path, const std::string& method, long code) {
        deliver(node.channel(), command("NameResolution", "OnMissingDestinationResponse",
                                        text(path) + text("") + text(method) + number(code)));
    };
    home->mSubscribtionStateMatrix.Set(peer, IExternizable::Subscriber);
    home->mSubscribtionStateMatrix.Set(peer, IExternizable::RootSubscriber);
    proxy->setSubscribtionState(IExternizable::Subscribed | IExternizable::RootSubscription, peer, false, hx::NoError);

    for (long ignored : {100121L, 100125L, 100109L})
        answer("node/app/home", "OnCountEvent", ignored);
    answer("node/app/proxy", "OnCountEvent", 100120); // the proxy's type has no such method
    EXPECT_TRUE(home->mSubscribtionStateMatrix.isSet(peer, IExternizable::Subscriber)) << "nothing changed";
    EXPECT_TRUE(proxy->getSubscribtionState() & IExternizable::Subscribed);

    answer("node/app/home", "OnCountEvent", 100120);
    EXPECT_FALSE(home->mSubscribtionStateMatrix.isSet(peer, IExternizable::Subscriber))
        << "the home's subscriber is gone";

    // A request the proxy sent to its gone home: its type must know the method.
    SmartPtr<CounterServer> relay(new CounterServer("app/relay"));
    ASSERT_TRUE(node->assignObject(relay.get()));
    relay->setSubscribtionState(IExternizable::Subscribed | IExternizable::RootSubscription, peer, false, hx::NoError);
    answer("node/app/relay", "resetRequest", 100120);
    EXPECT_TRUE(relay->getSubscribtionState() & IExternizable::Unsubscribed);
    EXPECT_EQ(relay->getLastError(), hx::sl_UnknownObject);
}

// Subscription requests -----------------------------------------------------------------------

TEST(SubscriptionRequests, TheObjectIsMadeAndAnswersOrTheRequestIsRefused)
{
    struct Case {
        const char* name;
        std::string type;
        std::string path;
        bool made;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"object of this node", "Counter", "node/made", true, ""},
        {"path behind the requesting channel", "Counter", "X/made", false, "100108"},
        {"type outside the repository", "NoSuchType", "node/made", false, "100109"},
        {"invalid path", "Counter", "node/ma|de", false, "100002"},
    };
    for (const Case& c : cases) {
        SubscriberNode node;
        node.neighbourRegisters("X/");
        deliver(node.channel(), command("NameResolution", "SubscribeRequest",
                                        text(c.type) + text(c.path) + number(0) + number(0) + "<Val val=\"true\"/>"));
        EXPECT_EQ(node->hasObject("made"), c.made) << c.name;
        if (c.made) {
            EXPECT_NE(node.lastCall("Copy"), "") << c.name;
            EXPECT_NE(node.lastCall("OnSubscribeResponse"), "") << c.name;
        } else {
            EXPECT_NE(node.lastCall("OnSubscribeResponse").find(c.refusal), std::string::npos)
                << c.name << ": " << node.lastCall("OnSubscribeResponse");
        }
    }
}

TEST(SubscriptionRequests, AProxySubscribesThroughItsServerTowardsItsHome)
{
    SubscriberNode node;
    node.neighbourRegisters("X/");
    SmartPtr<CounterProxy> proxy(new CounterProxy("X/app/home"));
    ASSERT_TRUE(node->assignObject(proxy.get()));
    EXPECT_EQ(proxy->subscribe(sl::LifeCycleCfg()), hx::NoError);
    EXPECT_EQ(proxy->getHomeChannel(), node.channel().id());
    EXPECT_TRUE(proxy->getSubscribtionState() & IExternizable::Subscribing);
    const std::string request = node.lastCall("SubscribeRequest");
    EXPECT_NE(request.find("X/app/home"), std::string::npos) << request;

    // Answers only count from the channel the request went to.
    SmartPtr<RecordingChannel> other(new RecordingChannel);
    sl::SourceSinkConnector::connect(*node.server(), *other);
    deliver(*other, command("X/app/home", "OnSubscribeResponse", number(100120)));
    EXPECT_TRUE(proxy->getSubscribtionState() & IExternizable::Subscribing);
    deliver(node.channel(), command("X/app/home", "OnSubscribeResponse", number(100120)));
    EXPECT_TRUE(proxy->getSubscribtionState() & IExternizable::Unsubscribed);
    sl::SourceSinkConnector::disconnect(*node.server(), *other);
}

// The node with a second channel, a local client's, and a counter of type T registered as
// "app/counter".
template <class T> struct CounterWithClient {
    CounterWithClient() { sl::SourceSinkConnector::connect(*node.server(), *client); }
    ~CounterWithClient() { sl::SourceSinkConnector::disconnect(*node.server(), *client); }
    SubscriberNode node;
    SmartPtr<RecordingChannel> client{new RecordingChannel(sl::RPC_SERVER_CONNECTOR)};
    SmartPtr<T> counter{new T("app/counter")};
    const bool registered = node->assignObject(counter.get());
};

// A counter that runs a step of the test when its first client root comes.
class AnnouncingCounter : public CounterServer {
public:
    using CounterServer::CounterServer;
    std::function<void()> onFirstClientRoot;
    void onClientsChangingSubscribtion(bool hasClientRoot) override
    {
        if (hasClientRoot && onFirstClientRoot)
            std::exchange(onFirstClientRoot, nullptr)();
    }
};

// A channel made root subscriber on another thread takes the RPC server's lock and then the
// subscription matrix's, while the first subscription announces its first client root and
// follows the server's channels: the request must leave the matrix's lock before it takes the
// server's. The test holds the server's lock until the other thread waits for it and the request
// has begun.
TEST(SubscriptionRequests, ARootSubscriberMadeMeanwhileTheFirstClientRootComesEndsBoth)
{
    CounterWithClient<AnnouncingCounter> at;
    ASSERT_TRUE(at.registered);
    std::promise<void> announced;
    at.counter->onFirstClientRoot = [&] {
        announced.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the other thread takes its locks
    };
    std::future<void> madeRoot, subscribed;
    {
        hx::threading::LockableGuard held(&at.node->serverLock());
        madeRoot = std::async(std::launch::async, [&] { at.counter->setRootSubscribedBy(at.node.channel().id()); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // it waits for the server
        subscribed = std::async(std::launch::async, [&] { at.counter->asyncSubscribe(at.client->id(), true); });
        ASSERT_EQ(announced.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    }
    bothEndOrStop(subscribed, madeRoot, "a subscription request and a root subscriber's making wait for each other");
    EXPECT_EQ(at.client->calls("Copy"), 1);
    EXPECT_TRUE(at.counter->hasClientRootSubscriber(at.client->id()));
    EXPECT_TRUE(at.counter->hasClientRootSubscriber(at.node.channel().id()));
}

// A subscriber leaving is told so while another thread holds the RPC server's lock on its way to
// the subscription matrix's: the message must leave after the matrix's lock. The other thread
// holds the server's lock until the leaving has begun.
TEST(SubscriptionRequests, ASubscriberLeavingMeanwhileARootSubscriberIsMadeEndsBoth)
{
    CounterWithClient<CounterServer> at;
    ASSERT_TRUE(at.registered);
    deliver(at.node.channel(), command("app/counter", "SubscribeRequest", "<Val val=\"false\"/>"));
    ASSERT_EQ(at.counter->getNumberRootSubscribers(), 1);

    std::promise<void> serverHeld;
    auto madeRoot = std::async(std::launch::async, [&] {
        hx::threading::LockableGuard held(&at.node->serverLock());
        serverHeld.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the leaving begins
        at.counter->setRootSubscribedBy(at.client->id());
    });
    serverHeld.get_future().wait();
    auto left = std::async(std::launch::async,
                           [&] { at.counter->asyncUnsubscribe(at.node.channel().id(), hx::sl_ConnectionClosed); });
    bothEndOrStop(left, madeRoot, "a subscriber's leaving and a root subscriber's making wait for each other");
    EXPECT_EQ(at.node.channel().calls("OnUnsubscribeEvent"), 1);
    EXPECT_NE(at.node.lastCall("OnUnsubscribeEvent").find(std::to_string(hx::sl_ConnectionClosed)),
              std::string::npos);
    EXPECT_EQ(at.counter->getNumberRootSubscribers(), 1) << "the client alone";
    EXPECT_TRUE(at.counter->hasClientRootSubscriber(at.client->id()));
}

// A subscription ends only by its home: a peer that is not the home cannot end the subscribers
// of a server object, nor cut a proxy from its home, by an event or a missing-destination answer.
TEST(SubscriptionRequests, AnUnsubscribeEventFromAChannelThatIsNotTheHomeLeavesSubscribersAndStateUnchanged)
{
    CounterWithClient<CounterServer> at;
    ASSERT_TRUE(at.registered);
    deliver(*at.client, command("app/counter", "SubscribeRequest", "<Val val=\"false\"/>"));
    ASSERT_EQ(at.counter->getNumberRootSubscribers(), 1);
    deliver(at.node.channel(), command("app/counter", "OnUnsubscribeEvent", number(0)));
    EXPECT_EQ(at.counter->getNumberRootSubscribers(), 1);
    EXPECT_EQ(at.client->calls("OnUnsubscribeEvent"), 0);

    SmartPtr<CounterProxy> proxy(new CounterProxy("app/proxy"));
    ASSERT_TRUE(at.node->assignObject(proxy.get()));
    proxy->setSubscribtionState(IExternizable::Subscribed | IExternizable::RootSubscription, at.node.channel().id(),
                                false, hx::NoError);
    const std::vector<std::string> ends = {
        command("app/proxy", "OnUnsubscribeEvent", number(hx::sl_UnknownObject)),
        command("NameResolution", "OnMissingDestinationResponse",
                text("node/app/proxy") + text("") + text("resetRequest") + number(hx::sl_UnknownObject))};
    for (const std::string& end : ends) {
        deliver(*at.client, end);
        EXPECT_TRUE(proxy->getSubscribtionState() & IExternizable::Subscribed) << end;
        EXPECT_EQ(proxy->getHomeChannel(), at.node.channel().id()) << end;
    }
    // Channel 0 is a peer's like any other: the first channel a process makes takes it.
    const int home = at.node.channel().id() != 0 ? at.node.channel().id() : at.client->id();
    proxy->setSubscribtionState(IExternizable::Subscribed | IExternizable::RootSubscription, home, false, hx::NoError);
    {
        const sl::CallerChannelScope firstChannel(0);
        proxy->OnUnsubscribeEvent(hx::sl_UnknownObject);
    }
    EXPECT_TRUE(proxy->getSubscribtionState() & IExternizable::Subscribed) << "from channel 0";
    proxy->setSubscribtionState(IExternizable::Subscribed | IExternizable::RootSubscription, at.node.channel().id(),
                                false, hx::NoError);

    deliver(at.node.channel(), command("app/proxy", "OnUnsubscribeEvent", number(hx::sl_UnknownObject)));
    EXPECT_TRUE(proxy->getSubscribtionState() & IExternizable::Unsubscribed) << "the home ends it";
}

// Timer messages ------------------------------------------------------------------------------

TEST(SubscriptionTimers, ASubscriptionWithoutAnswerEndsAfterSixtySeconds)
{
    test_support::SteppedTimer timer;
    SubscriberNode node;
    SmartPtr<CounterProxy> proxy(new CounterProxy("app/waiting"));
    ASSERT_TRUE(node->assignObject(proxy.get()));
    ASSERT_EQ(proxy->subscribe(node.channel().id(), sl::LifeCycleCfg()), hx::NoError);
    ASSERT_TRUE(proxy->getSubscribtionState() & IExternizable::Subscribing);
    hx::time::test_clock::advance(59000ull * 1000);
    timer.ticks(4);
    EXPECT_TRUE(proxy->getSubscribtionState() & IExternizable::Subscribing) << "not yet";
    hx::time::test_clock::advance(1000ull * 1000);
    timer.ticks(4);
    EXPECT_TRUE(proxy->getSubscribtionState() & IExternizable::Unsubscribed);
    EXPECT_EQ(proxy->getLastError(), hx::sl_TimeOut);
    EXPECT_NE(node.lastCall("UnsubscribeRequest"), "");
}

// The home channel is recorded a moment after the subscription began, which moves the state's
// change time on: the check due sixty seconds after the start then finds that time not yet
// passed and has to come back for the rest, or the proxy waits for its copy for ever.
TEST(SubscriptionTimers, ASubscriptionWithoutAnswerEndsAlsoWhenItsStateWasRecordedAgain)
{
    test_support::SteppedTimer timer;
    SubscriberNode node;
    SmartPtr<CounterProxy> proxy(new CounterProxy("app/waiting"));
    ASSERT_TRUE(node->assignObject(proxy.get()));
    ASSERT_EQ(proxy->subscribe(node.channel().id(), sl::LifeCycleCfg()), hx::NoError);
    hx::time::test_clock::advance(500ull * 1000);
    proxy->setSubscribtionState(IExternizable::Subscribing | IExternizable::RootSubscription, node.channel().id(),
                                true, hx::NoError);
    hx::time::test_clock::advance(59500ull * 1000);
    timer.ticks(4);
    EXPECT_TRUE(proxy->getSubscribtionState() & IExternizable::Subscribing) << "not sixty seconds since recorded";
    hx::time::test_clock::advance(500ull * 1000);
    timer.ticks(4);
    EXPECT_TRUE(proxy->getSubscribtionState() & IExternizable::Unsubscribed);
    EXPECT_EQ(proxy->getLastError(), hx::sl_TimeOut);
}

// The check due sixty seconds after the start finds a subscription answered meanwhile and leaves
// it alone, however long its answer lies back by then.
TEST(SubscriptionTimers, ASubscriptionAnsweredInTimeOutlastsItsSixtySeconds)
{
    test_support::SteppedTimer timer;
    SubscriberNode node;
    SmartPtr<CounterProxy> proxy(new CounterProxy("app/answered"));
    ASSERT_TRUE(node->assignObject(proxy.get()));
    ASSERT_EQ(proxy->subscribe(node.channel().id(), sl::LifeCycleCfg()), hx::NoError);
    hx::time::test_clock::advance(1000ull * 1000);
    proxy->setSubscribtionState(IExternizable::Subscribed | IExternizable::RootSubscription, node.channel().id(),
                                false, hx::NoError);
    for (int step = 0; step < 3; ++step) {
        hx::time::test_clock::advance(30000ull * 1000);
        timer.ticks(4);
    }
    EXPECT_TRUE(proxy->getSubscribtionState() & IExternizable::Subscribed);
    EXPECT_EQ(proxy->getLastError(), hx::NoError);
    EXPECT_EQ(node.lastCall("UnsubscribeRequest"), "");
}

TEST(SubscriptionTimers, TheLastClientRootLeavingEndsTheProxyAfterItsDelay)
{
    test_support::SteppedTimer timer;
    SubscriberNode node;
    SmartPtr<RecordingChannel> client(new RecordingChannel(sl::RPC_SERVER_CONNECTOR));
    sl::SourceSinkConnector::connect(*node.server(), *client);
    SmartPtr<CounterProxy> proxy(new CounterProxy("app/relay"));
    ASSERT_TRUE(node->assignObject(proxy.get()));
    proxy->setAutoLifeCycle(false, 1000);
    proxy->setSubscribtionState(IExternizable::Subscribed | IExternizable::RootSubscription, node.channel().id(), false,
                                hx::NoError);
    deliver(*client, command("app/relay", "SubscribeRequest", "<Val val=\"true\"/>"));
    ASSERT_TRUE(proxy->hasClientRootSubscriber());
    deliver(*client, command("app/relay", "UpdateSubscribeStateRequest", "<Val val=\"false\"/>"));
    ASSERT_FALSE(proxy->hasClientRootSubscriber());
    timer.ticks(30); // 480 ms
    EXPECT_TRUE(proxy->getSubscribtionState() & IExternizable::Subscribed) << "the delay has not passed";
    timer.ticks(40);
    EXPECT_TRUE(proxy->getSubscribtionState() & IExternizable::Unsubscribed);
    EXPECT_EQ(proxy->getLastError(), hx::sl_RemovedLastClient);
    sl::SourceSinkConnector::disconnect(*node.server(), *client);
}

TEST(SubscriptionTimers, APeerSubscribingAndLeavingOverAndOverLeavesOneReleaseDueWithinTheBound)
{
    test_support::SteppedTimer timer;
    SubscriberNode node;
    // Asks a release delay of about 46 days; the node cuts it to its bound.
    deliver(node.channel(), command("NameResolution", "SubscribeRequest",
                                    text("Counter") + text("node/made") + number(4000000000L) + number(0) +
                                        "<Val val=\"true\"/>"));
    ASSERT_TRUE(node->hasObject("made"));
    // One turn a second: the first release message comes before the last leave's time.
    for (int turn = 0; turn < 100; ++turn) {
        deliver(node.channel(), command("made", "UnsubscribeRequest", number(0)));
        deliver(node.channel(), command("made", "SubscribeRequest", "<Val val=\"true\"/>"));
        hx::time::test_clock::advance(1000ull * 1000);
    }
    deliver(node.channel(), command("made", "UnsubscribeRequest", number(0)));
    EXPECT_EQ(node->pendingTimers(), 1u);
    hx::time::test_clock::advance((sl::NameResolution::cMaxPeerLifeCycleDelayMs - 100000ull) * 1000);
    timer.ticks(4);
    EXPECT_TRUE(node->hasObject("made")) << "the delay counts from the last leave";
    EXPECT_EQ(node->pendingTimers(), 1u) << "the early message waits again";
    hx::time::test_clock::advance(100000ull * 1000);
    timer.ticks(4);
    EXPECT_FALSE(node->hasObject("made"));
    EXPECT_EQ(node->pendingTimers(), 0u);
}

TEST(SubscriptionTimers, RepeatedRequestsToAFailedRelayLeaveOneRetry)
{
    test_support::SteppedTimer timer;
    SubscriberNode node;
    node.neighbourRegisters("X/");
    SmartPtr<RecordingChannel> client(new RecordingChannel(sl::RPC_SERVER_CONNECTOR));
    sl::SourceSinkConnector::connect(*node.server(), *client);
    SmartPtr<CounterProxy> proxy(new CounterProxy("X/app/relay"));
    ASSERT_TRUE(node->assignObject(proxy.get()));
    proxy->setSubscribeRetry(1000);
    proxy->setSubscribtionState(IExternizable::Unsubscribed, -2, false, hx::sl_TimeOut);
    const size_t before = node->pendingTimers();
    for (int request = 0; request < 50; ++request)
        deliver(*client, command("X/app/relay", "SubscribeRequest", "<Val val=\"true\"/>"));
    EXPECT_EQ(node->pendingTimers(), before + 1);
    EXPECT_EQ(node.lastCall("SubscribeRequest"), "") << "the retry waits";
    timer.ticks(70); // 1120 ms
    EXPECT_TRUE(proxy->getSubscribtionState() & IExternizable::Subscribing);
    EXPECT_NE(node.lastCall("SubscribeRequest"), "");
    sl::SourceSinkConnector::disconnect(*node.server(), *client);
}
