// The RPC server: life cycle and accesses, dispatch of received packages, send order and
// counters, channel states and events, timer messages and the ping on the stepped timer.
#include "delegate/CallBack.h"
#include "presentation/XmlMessage.h"
#include "rpc/NameResolution.h"
#include "rpc/RPCServerBios.h"
#include "rpc/RPC_Server.h"
#include "support/ConsoleLog.h"
#include "support/RemotableTestClasses.h"
#include "support/SteppedTimer.h"
#include "support/Worker.h"
#include "time/Clock.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

namespace {

using demo::CounterServer;
using test_support::RecordingServer;

std::string call(const std::string& path, const std::string& method, int argument, bool isStatic = false)
{
    return "<Cmd ref=\"" + path + "\" foo=\"" + method + "\"" + (isStatic ? " isStatic=\"true\"" : "") +
           "><Val val=\"" + std::to_string(argument) + "\"/></Cmd>";
}

std::string message(const std::string& commands)
{
    return "<Msg>" + commands + "</Msg>";
}

using test_support::deliver;

struct Counters {
    uint32_t dispatched;
    uint32_t failed;
};
Counters counters(const sl::RPC_Server& server)
{
    return {server.statistics().callsDispatched.load(), server.statistics().callsFailed.load()};
}

TEST(RpcServerLifeCycle, ShutDownRefusesAccessesOnceAndForAll)
{
    RecordingServer server("life");
    EXPECT_TRUE(server->isConnected());
    EXPECT_TRUE(server->getTypeRepository()) << "an empty type repository is replaced by a new one";
    EXPECT_TRUE(server->hasObject("NameResolution"));
    EXPECT_TRUE(server->hasObject("RpcServerBios"));
    {
        sl::RPC_Server::AccessRpcServerContext none{SmartPtr<sl::RPC_Server>()};
        EXPECT_FALSE(none);
    }
    server->ShutDown();
    EXPECT_FALSE(server->isConnected());
    sl::RPC_Server::AccessRpcServerContext refused(server.server());
    EXPECT_FALSE(refused);
    EXPECT_FALSE(server->hasObject("NameResolution")) << "every object left the table";
    EXPECT_EQ(server->getNetworkAddress(), "") << "the system objects are released";
    server->ShutDown(); // a second time changes nothing
    EXPECT_FALSE(server->isConnected());
}

TEST(RpcServerLifeCycle, ShutDownWaitsForAccessesAtMost25SecondsThenGoesOn)
{
    hx::time::test_clock::freeze(true);
    test_support::ConsoleLog log(hx::LogError);
    RecordingServer server("waiting");
    std::atomic<bool> done{false};
    std::thread shutdown;
    {
        sl::RPC_Server::AccessRpcServerContext access(server.server());
        ASSERT_TRUE(access);
        shutdown = std::thread([&] {
            server->ShutDown();
            done = true;
        });
        while (server->isConnected())
            std::this_thread::yield();
        EXPECT_FALSE(done) << "the access in progress is waited for";
        for (int step = 0; step < 26 && !done; ++step) {
            hx::time::test_clock::advance(1000000);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (int i = 0; i < 2000 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(done) << "after 25 s the shutdown goes on with the access still counted";
    }
    shutdown.join();
    hx::time::test_clock::freeze(false);
    EXPECT_EQ(test_support::recordAt(log.stop(), "libs/serialization/src/presentation/RPC_Server(208)"),
              "1 outstanding access onto the rpc-server!");
}

TEST(RpcServerLifeCycle, DestroyRunsOnTheWorkThread)
{
    test_support::Worker worker("rpc");
    sl::RPC_Server* server = sl::RPC_Server::Create(
        "worked", false, false, false, {}, sl::ChannelAttributes{sl::RPC_SERVER_CONNECTOR, "RPC_Server", worker.info()});
    SmartPtr<sl::RPC_Server> held(server);
    SmartPtr<hx::threading::CountableEvent> done(new hx::threading::CountableEvent(7));
    sl::RPC_Server::Destroy(server, done);
    SmartPtr<hx::threading::CountableEvent> wait = done;
    hx::threading::WaitForObjectEx(wait, 5000);
    EXPECT_EQ(done->getCount(), 0);
    EXPECT_FALSE(held->isConnected());
}

// Dispatch ------------------------------------------------------------------------------------

struct DispatchCase {
    const char* name;
    std::string text;
    int adds;     // runs of add on the object
    Counters counted;
};

TEST(RpcServerDispatch, CommandsReachTheirObjectsAndAreCounted)
{
    const std::vector<DispatchCase> cases = {
        {"no command", "<Msg></Msg>", 0, {0, 0}},
        {"network address in front", message(call("node/app/counter", "add", 2)), 1, {1, 0}},
        {"another node in front", message(call("other/app/counter", "add", 2)), 1, {1, 0}},
        {"relative path", message(call("app/counter", "add", 2)), 1, {1, 0}},
        {"ping to an object", message(call("app/counter", "Ping", 0)), 0, {1, 0}},
        {"ping to nothing", message(call("app/none", "Ping", 0)), 0, {0, 1}},
        {"missing object", message(call("app/none", "add", 1)), 0, {0, 1}},
        {"unknown method", message(call("app/counter", "nothing", 1)), 0, {0, 1}},
        {"private method from the network", message(call("app/counter", "forgetPrivate", 1)), 0, {0, 1}},
        {"static call from the network", message(call("demo::CounterServer", "add", 1, true)), 0, {0, 0}},
        {"two commands", message(call("app/counter", "add", 1) + call("app/counter", "add", 2)), 2, {2, 0}},
    };
    for (const DispatchCase& c : cases) {
        RecordingServer server("node");
        SmartPtr<CounterServer> counter(new CounterServer(hx::Empty()));
        counter->setZozPathElements("app/counter");
        ASSERT_TRUE(server->assignObject(counter.get()));
        deliver(server.channel(), c.text);
        int adds = 0;
        for (const auto& run : counter->mRuns)
            adds += run.method == "add";
        EXPECT_EQ(adds, c.adds) << c.name;
        EXPECT_EQ(counter->mRuns.size(), static_cast<size_t>(c.adds)) << c.name << ": nothing else ran";
        EXPECT_EQ(counters(*server.server()).dispatched, c.counted.dispatched) << c.name;
        EXPECT_EQ(counters(*server.server()).failed, c.counted.failed) << c.name;
        for (const auto& run : counter->mRuns)
            EXPECT_EQ(run.channel, server.channel().id()) << c.name << ": the caller channel is current";
    }
}

TEST(RpcServerDispatch, ACallForAnotherThreadRunsThereWithTheRestOfThePackageOnce)
{
    RecordingServer server("node");
    test_support::Worker worker("owner");
    SmartPtr<CounterServer> here(new CounterServer(hx::Empty()));
    here->setZozPathElements("app/here");
    SmartPtr<CounterServer> there(new CounterServer(hx::Empty()));
    there->setZozPathElements("app/there");
    there->moveToThread(worker.info());
    ASSERT_TRUE(server->assignObject(here.get()));
    ASSERT_TRUE(server->assignObject(there.get()));

    deliver(server.channel(),
            message(call("app/here", "add", 1) + call("app/there", "add", 2) + call("app/here", "add", 3)));
    worker.run([] {}); // the re-posted dispatch has run before this
    ASSERT_EQ(here->mRuns.size(), 2u) << "no command runs twice";
    ASSERT_EQ(there->mRuns.size(), 1u);
    EXPECT_TRUE(pthread_equal(here->mRuns[0].thread, pthread_self()));
    EXPECT_FALSE(pthread_equal(there->mRuns[0].thread, pthread_self())) << "it ran on its owner thread";
    EXPECT_TRUE(pthread_equal(here->mRuns[1].thread, there->mRuns[0].thread))
        << "the commands after it went along to that thread";
    EXPECT_EQ(here->mCount, 4);
    EXPECT_EQ(counters(*server.server()).dispatched, 3u);
}

TEST(RpcServerDispatch, APackageReceivedDuringShutDownChangesNothing)
{
    RecordingServer server("node");
    SmartPtr<CounterServer> counter(new CounterServer(hx::Empty()));
    counter->setZozPathElements("app/counter");
    ASSERT_TRUE(server->assignObject(counter.get()));
    std::optional<sl::RPC_Server::AccessRpcServerContext> keep;
    keep.emplace(server.server());
    std::thread shutdown([&] { server->ShutDown(); });
    while (server->isConnected())
        std::this_thread::yield();
    deliver(server.channel(), message(call("app/counter", "add", 1)));
    EXPECT_TRUE(counter->mRuns.empty());
    EXPECT_EQ(counters(*server.server()).dispatched, 0u);
    EXPECT_EQ(counters(*server.server()).failed, 0u);
    keep.reset();
    shutdown.join();
}

// Send order and counters ------------------------------------------------------------------------

TEST(RpcServerSend, CallsLeaveInTheOrderTheyBegan)
{
    RecordingServer server("node");
    SmartPtr<CounterServer> counter(new CounterServer(hx::Empty()));
    counter->setZozPathElements("app/counter");
    ASSERT_TRUE(server->assignObject(counter.get()));
    {
        sl::AddressLabel outerLabel(-1, "app/counter", "OnCountEvent", false);
        sl::RPC_Server::CreateAndSendMessageContext outer(&outerLabel, server.server());
        {
            sl::Message::WriteCommand command(outer.message(), outerLabel);
            // Begun while the outer call is being written, ended before it.
            counter->remoteInvoke(sl::AddressLabel(-1), &CounterServer::add, 5);
            outer.message().WriteSignedInt(1);
        }
        EXPECT_TRUE(server.channel().mPackages.empty()) << "nothing leaves before the outermost call ends";
    }
    ASSERT_EQ(server.channel().mPackages.size(), 2u);
    EXPECT_NE(test_support::textOf(server.channel().mPackages[0]).find("OnCountEvent"), std::string::npos);
    EXPECT_NE(test_support::textOf(server.channel().mPackages[1]).find("\"add\""), std::string::npos);
    EXPECT_EQ(server.channel().mPackages[0]->sourceChannel(), server->getChannelId());
}

TEST(RpcServerSend, ACallThatNoChannelTakesCountsOnlyPackagesAndBytes)
{
    RecordingServer server("node", 0);
    SmartPtr<CounterServer> counter(new CounterServer(hx::Empty()));
    counter->setZozPathElements("app/counter");
    ASSERT_TRUE(server->assignObject(counter.get()));
    server->clearStatistic();
    counter->remoteInvoke(sl::AddressLabel(-1), &CounterServer::OnCountEvent, 1);
    const auto& statistics = server->statistics();
    EXPECT_EQ(statistics.packagesSent, 1u);
    EXPECT_GT(statistics.bytesSent, 0u);
    EXPECT_EQ(statistics.eventsSent + statistics.requestsSent + statistics.responsesSent + statistics.otherCallsSent,
              0u);
    EXPECT_EQ(server->getPendingBytes(12345, 0), 0u);

    server->ShutDown();
    counter->remoteInvoke(sl::AddressLabel(-1), &CounterServer::OnCountEvent, 1);
    EXPECT_EQ(statistics.packagesSent, 1u) << "a server that shut down sends nothing";
}

// Channels -----------------------------------------------------------------------------------------

class RouteListener : public hx::delegate::CallBack {
public:
    void onRoute(int channel, const std::string& name, sl::ConnectorState state) { events.push_back({channel, state}); }
    void onRemoved(int channel) { events.push_back({channel, sl::ConnectorState(0)}); }
    std::vector<std::pair<int, sl::ConnectorState>> events;
};

TEST(RpcServerChannels, StatesAndEventsFollowJoinsGrantsAndPartings)
{
    RecordingServer server("node", 0);
    RouteListener listener;
    server->getOnChangedRouteEvent()->connect(&listener, &RouteListener::onRoute);
    server->getRemovedSinkConnectorEvent()->connect(&listener, &RouteListener::onRemoved);
    EXPECT_EQ(server->channelState(999), 0);
    test_support::RecordingChannel& channel = server.join();
    EXPECT_EQ(server->channelState(channel.id()), 2) << "connected, not granted";
    EXPECT_EQ(server->channelState("recording"), 2);
    EXPECT_EQ(server->channelName(channel.id()), "recording");
    EXPECT_EQ(server->channelId("none"), -2);
    EXPECT_EQ(server->resolve(channel.id()), "");

    // The peer registers and answers the node's registration: the channel is granted.
    deliver(channel, message("<Cmd ref=\"peer/NameResolution\" foo=\"OnRegistrationEvent\">"
                             "<Val type=\"xs:string\" val=\"peer/\"/><Val val=\"false\"/></Cmd>"));
    deliver(channel, message("<Cmd ref=\"peer/NameResolution\" foo=\"OnRegistrationResponse\">"
                             "<Val type=\"xs:string\" val=\"node/\"/><Val val=\"0\"/></Cmd>"));
    EXPECT_EQ(server->channelState(channel.id()), 3);
    EXPECT_EQ(server->resolve(channel.id()), "peer/");

    const int id = channel.id();
    server.part(0);
    EXPECT_EQ(server->channelState(id), 0);
    const std::vector<std::pair<int, sl::ConnectorState>> expected = {
        {id, sl::CHANNEL_ADDED}, {id, sl::CHANNEL_GRANTED}, {id, sl::ConnectorState(0)}, {id, sl::CHANNEL_REMOVED}};
    EXPECT_EQ(listener.events, expected) << "the removed-sink signal comes before the route signal";
    listener.disconnect_all();
}

// Timers and ping ----------------------------------------------------------------------------------

class TimedCounter : public CounterServer {
public:
    using CounterServer::CounterServer;
    void onPrivateLocalMessageEvent(const SmartPtr<sl::LocalMessage>& message) override
    {
        delivered.push_back(message->mId);
        if (whenDelivered)
            whenDelivered();
    }
    std::vector<int32_t> delivered;
    std::function<void()> whenDelivered;
};

TEST(RpcServerTimers, MessagesArriveInDueOrderAtTheFirstTickAfterTheirTime)
{
    test_support::SteppedTimer timer;
    RecordingServer server("node");
    SmartPtr<TimedCounter> object(new TimedCounter(hx::Empty()));
    object->setZozPathElements("app/timed");
    ASSERT_TRUE(server->assignObject(object.get()));
    const unsigned long now = hx::time::time_ms();
    server->subscribeTimer(now + 100, object.get(), new sl::LocalMessage(3));
    server->subscribeTimer(now + 50, object.get(), new sl::LocalMessage(1));
    server->subscribeTimer(now + 50, object.get(), new sl::LocalMessage(2));
    server->subscribeTimer(now - 10, object.get(), new sl::LocalMessage(0));
    timer.ticks(3); // one server tick: 48 ms
    EXPECT_EQ(object->delivered, (std::vector<int32_t>{0})) << "a past time is due at the next tick";
    timer.ticks(3);
    EXPECT_EQ(object->delivered, (std::vector<int32_t>{0, 1, 2})) << "equal times in scheduling order";
    server->releaseTimers(object.get());
    server->releaseTimers(nullptr);
    timer.ticks(9);
    EXPECT_EQ(object->delivered, (std::vector<int32_t>{0, 1, 2})) << "released timers never arrive";
    EXPECT_EQ(server->pendingTimers(), 0u);
}

// A thread that holds an object's lock may be about to take the server's, as a rename of the
// object does; the tick that finds a message of that object due must not wait for the object
// while it holds the server's lock, or the two threads would wait for each other for ever.
TEST(RpcServerTimers, TheTickWaitsForABusyObjectWithoutHoldingTheServer)
{
    RecordingServer server("node");
    SmartPtr<TimedCounter> object(new TimedCounter(hx::Empty()));
    object->setZozPathElements("app/timed");
    ASSERT_TRUE(server->assignObject(object.get()));
    server->subscribeTimer(hx::time::time_ms(), object.get(), new sl::LocalMessage(1));

    std::promise<void> locked;
    std::promise<void> release;
    std::thread holder([&] {
        hx::delegate::comfort::WriteHold hold(*object);
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();
    std::thread tick([&] { server->handleTimerEvent(); });
    // Asks the server's lock until the tick has taken the message out of the queue.
    auto asking = std::async(std::launch::async, [&] {
        while (server->pendingTimers() != 0)
            std::this_thread::yield();
    });
    const bool answered = asking.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    release.set_value();
    holder.join();
    tick.join();
    asking.wait();
    EXPECT_TRUE(answered) << "the server's lock stayed taken while the tick waited for the object";
    EXPECT_EQ(object->delivered, std::vector<int32_t>{1});
}

// While the server's own tick runs, another thread destroys the server: the tick's removal
// cannot be confirmed then, so nothing that the tick works with may be torn down.
TEST(RpcServerTimers, DestroyDuringTheServersTickStopsShortAndALaterDestroyFinishes)
{
    test_support::SteppedTimer timer;
    test_support::ConsoleLog log(1);
    test_support::Worker destroyer("destroyer");
    sl::RPC_Server* server = sl::RPC_Server::Create("node", false, false, false, {},
                                                    sl::ChannelAttributes{sl::RPC_SERVER_CONNECTOR, "RPC_Server", {}});
    SmartPtr<sl::RPC_Server> held(server);
    SmartPtr<TimedCounter> object(new TimedCounter(hx::Empty()));
    object->setZozPathElements("app/timed");
    ASSERT_TRUE(server->assignObject(object.get()));
    bool keptDuringTheTick = false;
    object->whenDelivered = [&] {
        destroyer.run([&] { sl::RPC_Server::Destroy(server); });
        keptDuringTheTick = server->getNameResolution() && server->hasObject("app/timed");
    };
    server->subscribeTimer(hx::time::time_ms(), object.get(), new sl::LocalMessage(1));
    const int32_t holders = held->refCount();
    timer.ticks(3); // one server tick
    const std::string text = log.stop();
    ASSERT_EQ(object->delivered, std::vector<int32_t>{1});
    EXPECT_TRUE(keptDuringTheTick);
    EXPECT_FALSE(server->isConnected()) << "new accesses are refused all the same";
    EXPECT_EQ(held->refCount(), holders) << "the server still holds itself";
    EXPECT_NE(text.find("rpc-server 'node': the removal of its tick was not confirmed"), std::string::npos) << text;

    timer.ticks(1); // carries out the removal
    sl::RPC_Server::Destroy(server);
    EXPECT_FALSE(server->hasObject("app/timed"));
    EXPECT_EQ(server->getNetworkAddress(), "") << "the system objects are released";
    EXPECT_EQ(held->refCount(), 1);
}

TEST(RpcServerTimers, PingGoesToTransportChannelsEvery2500Ms)
{
    test_support::SteppedTimer timer;
    for (bool sendPing : {false, true}) {
        sl::RPC_Server* server = sl::RPC_Server::Create("pinging", false, sendPing, false, {},
                                                        sl::ChannelAttributes{sl::RPC_SERVER_CONNECTOR, "RPC_Server", {}});
        SmartPtr<sl::RPC_Server> held(server);
        SmartPtr<test_support::RecordingChannel> network(new test_support::RecordingChannel);
        SmartPtr<sl::RPC_Server> other(new sl::RPC_Server("other"));
        sl::SourceSinkConnector::connect(*server, *network);
        sl::SourceSinkConnector::connect(*server, *other);
        other->clearStatistic();
        int pings = 0;
        SmartPtr<sl::SerialScatterGather> last;
        // 160 ticks of 16 ms: 2560 ms, one ping; 320 ticks: two.
        for (int tick = 0; tick < 320; ++tick) {
            timer.ticks(1);
            server->clearStatistic();
        }
        for (const auto& package : network->mAll)
            pings += test_support::textOf(package).find("\"Ping\"") != std::string::npos;
        EXPECT_EQ(pings, sendPing ? 2 : 0) << sendPing;
        EXPECT_EQ(other->statistics().callsDispatched, 0u) << "other RPC servers are not pinged";
        sl::RPC_Server::Destroy(other.get());
        sl::RPC_Server::Destroy(server);
    }
}

} // namespace
