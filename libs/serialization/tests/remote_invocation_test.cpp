// Remote invocation: running received commands on the owner thread, sending calls, and
// remotable objects written as values or references and read back between two RPC servers.
#include "presentation/IExternizable.h"

#include "presentation/JsonMessage.h"
#include "presentation/XmlMessage.h"
#include "support/RemotableTestClasses.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <typeinfo>

using demo::CounterProxy;
using demo::CounterServer;
using demo::FolderServer;
using demo::GaugeServer;
using sl::AddressLabel;
using sl::IExternizable;
using sl::SerializationContext;
using test_support::dispatch;
using test_support::Receiving;
using test_support::RecordingServer;

namespace {

// Methods that fail: one leaves an error and a thread as its result, one throws.
class TroubleCounter : public CounterServer {
    SL_REFLECTED_CLASS(TroubleCounter, "demo::TroubleCounter")
public:
    TroubleCounter() = default;
    explicit TroubleCounter(const std::string& path) : CounterServer(path) {}
    static void describe(sl::ClassDescription<TroubleCounter>& c)
    {
        c.base<CounterServer>();
        c.method<&TroubleCounter::failWith>("failWith", AddressLabel::BROADCAST);
        c.method<&TroubleCounter::explode>("explode", AddressLabel::BROADCAST);
    }
    void failWith(int error)
    {
        ran("failWith", error);
        SerializationContext::MethodEntry& running = SerializationContext::GetCurrentMethod();
        running.second.mResult = static_cast<hx::ErrorID>(error);
        running.second.mThread = mRedeliverOn;
    }
    void explode(int) { throw std::runtime_error("explode"); }

    hx::threading::ThreadObj* mRedeliverOn = nullptr;
};

std::string command(const std::string& path, const std::string& method, const std::string& arguments)
{
    return "<Msg><Cmd ref=\"" + path + "\" foo=\"" + method + "\">" + arguments + "</Cmd></Msg>";
}

std::string intArgument(int value)
{
    return "<Val val=\"" + std::to_string(value) + "\"/>";
}

// Reads a command text and runs it on the object, as the dispatcher does.
IExternizable::InvokeResult invoke(IExternizable& object, const std::string& method, const std::string& text)
{
    sl::XmlMessage message;
    message.reset(text);
    sl::Message::ReadCommand read(message);
    return object.localInvoke(method, message);
}

bool stacksAreEmpty()
{
    return !SerializationContext::GetCurrentObject() && !SerializationContext::GetCurrentMethod().first;
}

} // namespace

// Local invocation ------------------------------------------------------------------------

TEST(RemoteInvocation, CallsRunOnTheOwnerThread)
{
    test_support::Worker worker("owner");
    CounterServer object("app/counter", &worker.thread());
    const IExternizable::InvokeResult elsewhere = invoke(object, "add", command("app/counter", "add", intArgument(5)));
    EXPECT_EQ(elsewhere.first, hx::hx_AsyncExec);
    EXPECT_EQ(elsewhere.second, &worker.thread());
    EXPECT_TRUE(object.mRuns.empty()) << "nothing ran here";

    // 0x20 runs on the receiving thread.
    EXPECT_EQ(invoke(object, "peek", command("app/counter", "peek", intArgument(1))).first, hx::NoError);
    ASSERT_EQ(object.mRuns.size(), 1u);
    EXPECT_TRUE(pthread_equal(object.mRuns[0].thread, pthread_self()));

    IExternizable::InvokeResult onOwner;
    ASSERT_TRUE(worker.run([&] { onOwner = invoke(object, "add", command("app/counter", "add", intArgument(5))); }));
    EXPECT_EQ(onOwner.first, hx::NoError);
    EXPECT_EQ(object.mCount, 5);
}

TEST(RemoteInvocation, ResultsUnknownMethodsAndExceptions)
{
    TroubleCounter object("app/counter");
    hx::threading::ThreadObj* marker = reinterpret_cast<hx::threading::ThreadObj*>(&object);
    object.mRedeliverOn = marker;
    // The error and thread the method left come back.
    const IExternizable::InvokeResult failed =
        invoke(object, "failWith", command("app/counter", "failWith", intArgument(hx::sl_WrongState)));
    EXPECT_EQ(failed.first, hx::sl_WrongState);
    EXPECT_EQ(failed.second, marker);
    EXPECT_EQ(invoke(object, "nothing", command("app/counter", "nothing", "")).first, hx::sl_UnknownMethod);

    int events = 0;
    struct Listener : hx::delegate::CallBack {
        int* count;
        void onInvoked(IExternizable*, const std::string&) { ++*count; }
    } listener;
    listener.count = &events;
    object.mInvokeEvent.connect(&listener, &Listener::onInvoked);
    EXPECT_THROW(invoke(object, "explode", command("app/counter", "explode", intArgument(0))), std::runtime_error);
    EXPECT_TRUE(stacksAreEmpty()) << "the stacks are unwound";
    EXPECT_EQ(events, 1) << "the invoke event is raised all the same";
    listener.disconnect_all();

    // Decoded arguments: the method's own result, never a blanket success.
    int error = hx::sl_TimeOut;
    sl::ArgContainer args;
    args.mArgs[0] = &error;
    args.mCount = 1;
    EXPECT_EQ(object.rawInvoke("failWith", args), hx::sl_TimeOut);
    int five = 5;
    args.mArgs[0] = &five;
    EXPECT_EQ(object.rawInvoke("add", args), hx::NoError);
    EXPECT_EQ(object.mCount, 5);
    EXPECT_EQ(object.rawInvoke("nothing", args), hx::sl_UnknownMethod);
    EXPECT_TRUE(stacksAreEmpty());
}

TEST(RemoteInvocation, ARequestRecordsTheChannelItsResponsesGoTo)
{
    RecordingServer server(std::string(), 2);
    const int caller = server.channel(1).id();
    SmartPtr<CounterServer> object(new CounterServer("app/counter"));
    ASSERT_TRUE(server->assignObject(object.get()));
    const auto results = dispatch(server.server(), command("app/counter", "resetRequest", intArgument(9)), caller);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result.first, hx::NoError);
    EXPECT_EQ(object->mCount, 9);
    EXPECT_EQ(object->mRuns.back().channel, caller);
    EXPECT_EQ(object->getResponseChannel(), caller);

    AddressLabel response;
    object->remoteInvoke(response, &CounterServer::OnResetResponse, hx::NoError);
    EXPECT_TRUE(server.channel(0).mPackages.empty());
    ASSERT_EQ(server.channel(1).calls("OnResetResponse"), 1);
    EXPECT_EQ(response.GetSingleCastAddress(), caller);
    ASSERT_TRUE(response.getPackage()) << "the label holds the package made for it";
    EXPECT_EQ(test_support::textOf(response.getPackage()), server.channel(1).lastText());
}

TEST(RemoteInvocation, WithoutServerNothingIsSent)
{
    CounterServer object("app/counter");
    AddressLabel label(3);
    object.remoteInvoke(label, &CounterServer::add, 1);
    EXPECT_EQ(label.method(), "") << "not even completed";
    EXPECT_FALSE(label.getPackage());
}

TEST(RemoteInvocation, CallsStartedDuringAnotherLeaveAfterIt)
{
    RecordingServer server;
    SmartPtr<CounterServer> object(new CounterServer("app/counter"));
    ASSERT_TRUE(server->assignObject(object.get()));
    struct Nested : hx::delegate::CallBack {
        CounterServer* object;
        int to;
        void onInvoked(IExternizable*, const std::string& method)
        {
            if (method == "add")
                object->remoteInvoke(AddressLabel(to), &CounterServer::OnCountEvent, object->mCount);
        }
    } nested;
    nested.object = object.get();
    nested.to = server.channel().id();
    object->mInvokeEvent.connect(&nested, &Nested::onInvoked);
    object->allInvoke(AddressLabel(server.channel().id()), &CounterServer::add, 3);
    nested.disconnect_all();
    const auto& sent = server.channel().mPackages;
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(test_support::textOf(sent[0]).find("foo=\"add\""), std::string::npos);
    EXPECT_NE(test_support::textOf(sent[1]).find("foo=\"OnCountEvent\""), std::string::npos);
    EXPECT_EQ(object->mCount, 3) << "ran here too";
}

// Object values ---------------------------------------------------------------------------

namespace {

// A home on one server and its proxy on another: the home reaches the proxy over its
// channel `toProxy`, the proxy its home over `toHome`.
struct HomeAndProxy {
    RecordingServer homeServer{"home"};
    RecordingServer proxyServer{"proxy"};
    const int toProxy = homeServer.channel().id();
    const int toHome = proxyServer.channel().id();
    SmartPtr<CounterServer> home{new CounterServer("app/counter")};
    SmartPtr<CounterProxy> proxy{new CounterProxy("app/counter")};

    HomeAndProxy()
    {
        EXPECT_TRUE(homeServer->assignObject(home.get()));
        EXPECT_TRUE(proxyServer->assignObject(proxy.get()));
        home->mCount = 7;
        home->mLabel = "seven";
        // The proxy asked for the object; the home has it waiting.
        proxy->setSubscribtionState(IExternizable::Subscribing | IExternizable::RootSubscription, toHome, false,
                                    hx::NoError);
        home->mSubscribtionStateMatrix.Set(toProxy, IExternizable::WeakRootSubscriber);
    }
    std::string sentText() const { return homeServer.channel().lastText(); }
    // The home's last package, received by the proxy's server on `channel` (its home's by default).
    std::vector<test_support::DispatchedCommand> deliver(int channel = -1)
    {
        return dispatch(proxyServer.server(), homeServer.channel().mPackages.back(), channel < 0 ? toHome : channel);
    }
};

} // namespace

TEST(RemoteInvocation, CopyTravelsAsValueThenAsReference)
{
    HomeAndProxy pair;
    pair.home->remoteInvoke(AddressLabel(pair.toProxy), &IExternizable::Copy, *pair.home);
    ASSERT_EQ(pair.homeServer.channel().mPackages.size(), 1u);
    const std::string value = pair.sentText();
    EXPECT_NE(value.find("type=\"Counter\" isComplex=\"true\""), std::string::npos) << value;
    EXPECT_EQ(value.find("isRef"), std::string::npos) << value;
    EXPECT_TRUE(pair.home->mSubscribtionStateMatrix.isSet(pair.toProxy, IExternizable::Subscriber))
        << "sent: now a subscriber";
    EXPECT_TRUE(pair.home->mSubscribtionStateMatrix.isSet(pair.toProxy, IExternizable::RootSubscriber));
    EXPECT_FALSE(pair.home->mSubscribtionStateMatrix.isSet(pair.toProxy, IExternizable::WeakRootSubscriber));

    const auto results = pair.deliver();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result.first, hx::NoError);
    EXPECT_EQ(pair.proxy->mCount, 7);
    EXPECT_EQ(pair.proxy->mLabel, "seven");
    EXPECT_EQ(pair.proxy->mCopies, 1);
    EXPECT_EQ(pair.proxy->getSubscribtionState(), IExternizable::Subscribed | IExternizable::RootSubscription);
    EXPECT_EQ(pair.proxy->getHomeChannel(), pair.toHome);

    // The subscriber holds it now: the next copy is a reference only.
    pair.home->mCount = 8;
    pair.home->remoteInvoke(AddressLabel(pair.toProxy), &IExternizable::Copy, *pair.home);
    const std::string reference = pair.sentText();
    EXPECT_NE(reference.find("isRef=\"true\""), std::string::npos) << reference;
    EXPECT_NE(reference.find("val=\"counter\""), std::string::npos) << reference;
    EXPECT_EQ(reference.find("seven"), std::string::npos) << "no members";
    pair.proxy->setSubscribtionState(IExternizable::Subscribing | IExternizable::RootSubscription, pair.toHome,
                                     false, hx::NoError);
    ASSERT_EQ(pair.deliver()[0].result.first, hx::NoError);
    EXPECT_EQ(pair.proxy->getSubscribtionState(), IExternizable::Subscribed | IExternizable::RootSubscription);
    EXPECT_EQ(pair.proxy->mCount, 7) << "nothing read";
    EXPECT_EQ(pair.proxy->mCopies, 2);

    // A subscribed proxy writes itself to its home as a reference.
    pair.proxy->remoteInvoke(AddressLabel(pair.toHome), &IExternizable::Copy, *pair.proxy);
    EXPECT_NE(pair.proxyServer.channel().lastText().find("isRef=\"true\""), std::string::npos);
}

TEST(RemoteInvocation, ASubscriptionOverAChannelEndsSynchronized)
{
    HomeAndProxy pair;
    pair.home->mSubscribtionStateMatrix.Reset();
    pair.proxy->setSubscribtionState(IExternizable::Unsubscribed, -2, false, hx::NoError);
    EXPECT_EQ(pair.proxy->subscribe(pair.toHome, sl::LifeCycleCfg()), hx::NoError);
    EXPECT_EQ(pair.proxy->getSubscribtionState(), IExternizable::Subscribing | IExternizable::RootSubscription);
    ASSERT_EQ(pair.proxyServer.channel().calls("SubscribeRequest"), 1);

    // The home answers the channel with the object and the answer.
    const auto request = dispatch(pair.homeServer.server(), pair.proxyServer.channel().mPackages.back(), pair.toProxy);
    ASSERT_EQ(request[0].result.first, hx::NoError);
    const auto& answers = pair.homeServer.channel().mPackages;
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(pair.homeServer.channel().calls("Copy"), 1);
    EXPECT_EQ(pair.homeServer.channel().calls("OnSubscribeResponse"), 1);
    EXPECT_TRUE(pair.home->mSubscribtionStateMatrix.isSet(pair.toProxy, IExternizable::Subscriber));
    EXPECT_TRUE(pair.home->mSubscribtionStateMatrix.isSet(pair.toProxy, IExternizable::RootSubscriber));
    EXPECT_EQ(pair.home->getNumberWeakRootSubscribers(), 0);

    for (const auto& answer : answers)
        EXPECT_EQ(dispatch(pair.proxyServer.server(), answer, pair.toHome)[0].result.first, hx::NoError);
    EXPECT_EQ(pair.proxy->getSubscribtionState(), IExternizable::Subscribed | IExternizable::RootSubscription);
    EXPECT_EQ(pair.proxy->mCount, 7);

    // Events reach the subscriber; the proxy's end of the subscription clears its column.
    pair.home->remoteInvoke(AddressLabel(), &CounterServer::OnCountEvent, 8);
    EXPECT_EQ(pair.homeServer.channel().calls("OnCountEvent"), 1);
    EXPECT_EQ(pair.proxy->unsubscribe(hx::sl_DisconnectByUser), hx::NoError);
    EXPECT_EQ(pair.proxy->getSubscribtionState(), IExternizable::Unsubscribed | IExternizable::RootSubscription);
    ASSERT_EQ(pair.proxyServer.channel().calls("UnsubscribeRequest"), 1);
    dispatch(pair.homeServer.server(), pair.proxyServer.channel().mPackages.back(), pair.toProxy);
    EXPECT_EQ(pair.home->getNumberSubscribers(), 0);
    EXPECT_EQ(pair.home->getNumberRootSubscribers(), 0);
}

TEST(RemoteInvocation, ASubscriptionThroughTheServerFindsNoRouteWithoutNameResolution)
{
    HomeAndProxy pair;
    pair.proxy->setSubscribtionState(IExternizable::Unsubscribed, -2, false, hx::NoError);
    EXPECT_EQ(pair.proxy->subscribe(sl::LifeCycleCfg()), hx::sl_ServerNotFound);
    EXPECT_EQ(pair.proxy->getSubscribtionState(), IExternizable::Unsubscribed | IExternizable::RootSubscription);
    EXPECT_EQ(pair.home->subscribe(sl::LifeCycleCfg()), hx::sl_InsufficientRights) << "a home subscribes to nothing";
}

TEST(RemoteInvocation, CopyComesOnlyFromTheHome)
{
    HomeAndProxy pair;
    pair.home->remoteInvoke(AddressLabel(pair.toProxy), &IExternizable::Copy, *pair.home);
    const auto fromElsewhere = pair.deliver(pair.toHome + 1);
    EXPECT_EQ(fromElsewhere[0].result.first, hx::sl_InsufficientRights);
    EXPECT_EQ(pair.proxy->mCount, 0) << "nothing read";
    EXPECT_EQ(pair.proxy->getHomeChannel(), pair.toHome);
    EXPECT_TRUE(pair.proxy->getSubscribtionState() & IExternizable::Subscribing);

    // Not subscribing at all: refused from any channel.
    pair.proxy->setSubscribtionState(IExternizable::Unsubscribed, -2, false, hx::NoError);
    EXPECT_EQ(pair.deliver()[0].result.first, hx::sl_InsufficientRights);
    EXPECT_EQ(pair.proxy->mCopies, 0);
}

TEST(RemoteInvocation, DataObjectsKeepTheirRowsAndState)
{
    HomeAndProxy pair;
    pair.home->setWorkBehaviour(static_cast<sl::BehaviourTraitsConstants>(64));
    pair.home->remoteInvoke(AddressLabel(pair.toProxy), &IExternizable::Copy, *pair.home);
    EXPECT_FALSE(pair.home->mSubscribtionStateMatrix.isSet(pair.toProxy, IExternizable::Subscriber));
    EXPECT_TRUE(pair.home->mSubscribtionStateMatrix.isSet(pair.toProxy, IExternizable::WeakRootSubscriber));
    pair.proxy->setWorkBehaviour(static_cast<sl::BehaviourTraitsConstants>(64));
    pair.deliver();
    EXPECT_EQ(pair.proxy->mCount, 7);
    EXPECT_TRUE(pair.proxy->getSubscribtionState() & IExternizable::Subscribing) << "still subscribing";
}

TEST(RemoteInvocation, ObjectValuesReferencesAndNull)
{
    RecordingServer sender("a"), receiver("b");
    SmartPtr<FolderServer> outgoing(new FolderServer("app/folder"));
    SmartPtr<FolderServer> incoming(new FolderServer("app/folder"));
    ASSERT_TRUE(sender->assignObject(outgoing.get()));
    ASSERT_TRUE(receiver->assignObject(incoming.get()));
    SmartPtr<CounterServer> sibling(new CounterServer("app/sibling"));
    ASSERT_TRUE(receiver->assignObject(sibling.get()));

    // An unnamed value gets a fresh name and its registration as it is written.
    SmartPtr<CounterServer> fresh(new CounterServer(hx::Empty()));
    fresh->mCount = 3;
    const int out = sender.channel().id();
    outgoing->remoteInvoke(AddressLabel(out), &FolderServer::setFirst, fresh);
    EXPECT_EQ(fresh->getInstanceName().rfind("s", 0), 0u) << fresh->getZozPath();
    EXPECT_EQ(fresh->getZozPath(), "app/" + fresh->getInstanceName()) << "beside the object whose call it is";
    EXPECT_EQ(fresh->getRootObj(), outgoing.get());
    EXPECT_EQ(fresh->getRpcServer(), sender.server());
    ASSERT_EQ(dispatch(receiver.server(), sender.channel().mPackages.back(), 1)[0].result.first, hx::NoError);
    ASSERT_TRUE(incoming->mFirst);
    EXPECT_EQ(incoming->mFirst->mCount, 3);
    EXPECT_EQ(incoming->mFirst->getZozPath(), "app/" + fresh->getInstanceName()) << "read into the folder's directory";
    EXPECT_EQ(incoming->mFirst->getRootObj(), incoming.get());
    EXPECT_EQ(incoming->mFirst->getRpcServer(), receiver.server());

    // "NULL" reads as null.
    outgoing->remoteInvoke(AddressLabel(out), &FolderServer::setFirst, SmartPtr<CounterServer>());
    EXPECT_NE(sender.channel().lastText().find("val=\"NULL\""), std::string::npos);
    dispatch(receiver.server(), sender.channel().mPackages.back(), 1);
    EXPECT_FALSE(incoming->mFirst);

    // A reference names a sibling of the object whose call is read; a wrong type is refused.
    const std::string reference = "<Val type=\"Counter\" isComplex=\"true\" isRef=\"true\" val=\"sibling\"/>";
    EXPECT_EQ(dispatch(receiver.server(), command("app/folder", "setFirst", reference), 1)[0].result.first,
              hx::NoError);
    EXPECT_EQ(incoming->mFirst.get(), sibling.get());
    SmartPtr<GaugeServer> gauge(new GaugeServer("app/gauge"));
    ASSERT_TRUE(receiver->assignObject(gauge.get()));
    const std::string wrong = "<Val type=\"Gauge\" isComplex=\"true\" isRef=\"true\" val=\"gauge\"/>";
    EXPECT_EQ(dispatch(receiver.server(), command("app/folder", "setFirst", wrong), 1)[0].result.first,
              hx::sl_WrongType);
    EXPECT_FALSE(incoming->mFirst);
    const std::string outside = "<Val type=\"Counter\" isComplex=\"true\" isRef=\"true\" val=\"../app/sibling\"/>";
    dispatch(receiver.server(), command("app/folder", "setFirst", outside), 1);
    EXPECT_FALSE(incoming->mFirst) << "only plain names are siblings";
}

TEST(RemoteInvocation, AValueNamingARegisteredInstanceYieldsItOnlyForItsType)
{
    RecordingServer receiver("b");
    SmartPtr<FolderServer> folder(new FolderServer("app/folder"));
    SmartPtr<CounterServer> taken(new CounterServer("app/taken"));
    SmartPtr<GaugeServer> gauge(new GaugeServer("app/gauge"));
    for (IExternizable* object : std::initializer_list<IExternizable*>{folder.get(), taken.get(), gauge.get()})
        ASSERT_TRUE(receiver->assignObject(object));

    const auto value = [](const char* name, int count) {
        return std::string("<Val type=\"Counter\" isComplex=\"true\"><Val type=\"xs:string\" val=\"") + name +
               "\"/><Val val=\"" + std::to_string(count) + "\"/><Val type=\"xs:string\" val=\"\"/></Val>";
    };
    EXPECT_EQ(dispatch(receiver.server(), command("app/folder", "setFirst", value("taken", 5)), 1)[0].result.first,
              hx::NoError);
    EXPECT_EQ(folder->mFirst.get(), taken.get()) << "the registered instance of that path";

    EXPECT_EQ(dispatch(receiver.server(), command("app/folder", "setFirst", value("gauge", 5)), 1)[0].result.first,
              hx::sl_WrongType);
    EXPECT_FALSE(folder->mFirst) << "another type is never handed out";
    EXPECT_EQ(gauge->mLevel, 0);
}

TEST(RemoteInvocation, AValueNamingAClassOfAnotherTypeIsRefusedAndAnUnknownNameReadsIntoTheDefaultObject)
{
    RecordingServer receiver("b");
    SmartPtr<FolderServer> folder(new FolderServer("app/folder"));
    ASSERT_TRUE(receiver->assignObject(folder.get()));
    const struct {
        const char* type;
        hx::ErrorID result;
        bool kept;
    } cases[] = {
        {"Counter", hx::NoError, true},
        {"Gauge", hx::sl_WrongType, false},
        {"NoSuchClass", hx::NoError, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        folder->mFirst = nullptr;
        const std::string value = std::string("<Val type=\"") + c.type +
                                  "\" isComplex=\"true\"><Val type=\"xs:string\" val=\"\"/><Val val=\"6\"/>"
                                  "<Val type=\"xs:string\" val=\"\"/></Val>";
        EXPECT_EQ(dispatch(receiver.server(), command("app/folder", "setFirst", value), 1)[0].result.first, c.result);
        ASSERT_EQ(static_cast<bool>(folder->mFirst), c.kept);
        if (!c.kept)
            continue;
        const sl::IExternizable& first = *folder->mFirst;
        EXPECT_EQ(typeid(first), typeid(CounterServer));
        EXPECT_EQ(folder->mFirst->mCount, 6);
    }
}

TEST(RemoteInvocation, JsonCarriesNoReferences)
{
    RecordingServer server;
    SmartPtr<CounterProxy> proxy(new CounterProxy("app/counter"));
    ASSERT_TRUE(server->assignObject(proxy.get()));
    proxy->mCount = 4;
    proxy->setSubscribtionState(IExternizable::Subscribed, server.channel().id(), false, hx::NoError);
    const AddressLabel toHome(server.channel().id());

    sl::XmlMessage xml;
    xml.setCallLabel(&toHome);
    proxy->serialize(xml);
    std::ostringstream xmlText;
    xmlText << xml;
    EXPECT_NE(xmlText.str().find("isRef"), std::string::npos) << "the home holds it";

    sl::JsonMessage json;
    json.setCallLabel(&toHome);
    proxy->serialize(json);
    std::ostringstream jsonText;
    jsonText << json;
    EXPECT_NE(jsonText.str().find("4"), std::string::npos) << "JSON writes the whole value: " << jsonText.str();
}
