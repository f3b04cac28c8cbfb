// Name resolution: servers joined channel by channel register with each other, are granted,
// learn the routes to the root, rename on a conflict; route updates, names, clock offsets, and
// the system object's answers.
#include "log/LogTiming.h"
#include "presentation/SerializationContextScopes.h"
#include "rpc/NameResolution.h"
#include "rpc/RPCServerBios.h"
#include "rpc/RPC_Server.h"
#include "support/ConsoleLog.h"
#include "support/LoopbackPeers.h"
#include "support/RemotableTestClasses.h"
#include "support/Worker.h"
#include "threading/Posting.h"
#include "time/Clock.h"
#include "time/DateTime.h"
#include "time/TestClock.h"
#include "transport/Channels/SourceSinkChannelFactory.h"

#include <gtest/gtest.h>

#include <boost/thread/mutex.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

namespace {

using demo::CounterServer;
using sl::NameResolution;
using test_support::RecordingServer;

// A server that is destroyed with the test.
class Node {
public:
    explicit Node(const std::string& name, bool isRoot = false)
        : mServer(sl::RPC_Server::Create(name, isRoot, false, false, demo::testTypes(),
                                         sl::ChannelAttributes{sl::RPC_SERVER_CONNECTOR, name, {}}))
    {
    }
    ~Node() { sl::RPC_Server::Destroy(mServer.get()); }
    sl::RPC_Server* operator->() const { return mServer.get(); }
    sl::RPC_Server& operator*() const { return *mServer; }
    const SmartPtr<sl::RPC_Server>& server() const { return mServer; }
    NameResolution& names() const { return *mServer->getNameResolution(); }
    int channelTo(const Node& other) const { return other->getChannelId(); }

private:
    SmartPtr<sl::RPC_Server> mServer;
};

void join(Node& a, Node& b)
{
    sl::SourceSinkConnector::connect(*a, *b);
}

// A counter at "app/there" on the node, bound to the worker's thread; empty when the node
// refuses it.
SmartPtr<CounterServer> objectOnThread(Node& node, test_support::Worker& worker)
{
    SmartPtr<CounterServer> there(new CounterServer(hx::Empty()));
    there->setZozPathElements("app/there");
    there->moveToThread(worker.info());
    return node->assignObject(there.get()) ? there : SmartPtr<CounterServer>();
}

TEST(NameResolutionTree, NodesRegisterAreGrantedAndLearnTheRouteToTheRoot)
{
    Node root("R", true);
    Node n("N");
    Node m("M");
    join(root, n);
    join(n, m);

    struct Expectation {
        const char* node;
        const Node& self;
        const Node& peer;
        int state;
        std::string peerName;
    };
    const std::vector<Expectation> channels = {
        {"R sees N", root, n, 3, "N/"}, {"N sees R", n, root, 3, "R/"},
        {"N sees M", n, m, 3, "M/"},    {"M sees N", m, n, 3, "N/"},
    };
    for (const Expectation& e : channels) {
        EXPECT_EQ(e.self->channelState(e.self.channelTo(e.peer)), e.state) << e.node;
        EXPECT_EQ(e.self->resolve(e.self.channelTo(e.peer)), e.peerName) << e.node;
    }
    EXPECT_TRUE(root->isRootServer());
    EXPECT_EQ(root->getRootRpcServerNetworkAddress(), "") << "a root keeps no default root path";
    EXPECT_EQ(n->getRootRpcServerNetworkAddress(), "R/");
    EXPECT_EQ(n->getRootRpcServerName(), "R/") << "the root as neighbour answers its name";
    EXPECT_EQ(m->getRootRpcServerNetworkAddress(), "N/R/");
    EXPECT_EQ(m->retrievePath2NearestRootNode("N/"), "R/");
    EXPECT_EQ(m.names().ResolveChannel("N/app"), m.channelTo(n));
    EXPECT_EQ(m.names().ResolveChannel("M/app"), -3);
    EXPECT_EQ(m.names().ResolveChannel("app"), -3);
    EXPECT_EQ(m.names().ResolveChannel("X/app"), -2);
    EXPECT_NE(m.names().getNeighborPingMs(m.channelTo(n)), -1) << "timed on joining";

    // The root goes away: N and M forget the route.
    sl::SourceSinkConnector::disconnect(*root, *n);
    EXPECT_EQ(n->getRootRpcServerNetworkAddress(), "");
    EXPECT_EQ(m->getRootRpcServerNetworkAddress(), "");
    EXPECT_EQ(n->channelState(n.channelTo(root)), 0);
    EXPECT_EQ(n.names().getNeighborTimeOffsetMs(n.channelTo(root)), 0);
}

TEST(NameResolutionTree, TheWayToTheRootStartsOnlyAfterAWholeNodeName)
{
    Node root("R", true);
    Node an("AN");
    Node m("M");
    join(root, an);
    join(an, m);
    ASSERT_EQ(m->getRootRpcServerNetworkAddress(), "AN/R/");
    EXPECT_EQ(m->retrievePath2NearestRootNode("AN/"), "R/");
    EXPECT_EQ(m->retrievePath2NearestRootNode("N/"), "") << "N is no node on the way";
}

TEST(NameResolutionTree, ASecondNodeOfTheSameNameRenamesItself)
{
    Node root("R", true);
    Node first("A");
    Node second("A");
    join(root, first);
    join(root, second);
    EXPECT_EQ(first->getNetworkAddress(), "A/");
    EXPECT_TRUE(std::regex_match(second->getNetworkAddress(), std::regex("A_[0-9a-f]+/")))
        << second->getNetworkAddress();
    EXPECT_EQ(root->resolve(root.channelTo(first)), "A/");
    EXPECT_EQ(root->resolve(root.channelTo(second)), second->getNetworkAddress());
    EXPECT_EQ(second->channelState(second.channelTo(root)), 3);
    EXPECT_EQ(second->getRootRpcServerNetworkAddress(), "R/");
}

TEST(NameResolutionTree, ACallFromAnotherNodeRunsOnTheOwnerThreadOfItsObject)
{
    Node root("R", true);
    Node n("N");
    Node m("M");
    join(root, n);
    join(n, m);
    test_support::Worker worker("owner");
    SmartPtr<CounterServer> there = objectOnThread(n, worker);
    ASSERT_TRUE(there);
    SmartPtr<CounterServer> caller(new CounterServer(hx::Empty()));
    caller->setZozPathElements("app/caller");
    ASSERT_TRUE(m->assignObject(caller.get()));

    caller->remoteInvoke(sl::AddressLabel(m.channelTo(n), "N/app/there"), &CounterServer::add, 7);
    worker.run([] {});
    ASSERT_EQ(there->mRuns.size(), 1u);
    EXPECT_EQ(there->mCount, 7);
    EXPECT_FALSE(pthread_equal(there->mRuns[0].thread, pthread_self()));
    EXPECT_EQ(there->mRuns[0].channel, n.channelTo(m));
}

// Nodes in other processes -----------------------------------------------------------------------

namespace {

using AdapterHandle = sl::SourceSinkChannelFactory::AdapterHandle;

// Accepts framed TCP channels on a free loopback port and joins each to the node.
class FramedListener {
public:
    explicit FramedListener(Node& node) : mNode(node)
    {
        std::promise<int> port;
        mOwner.run([&] {
            mFactory = new sl::SourceSinkChannelFactory;
            mFactory->listen(
                sl::Url("127.0.0.1", 0), &sl::SourceSinkChannelFactory::createTcpIpStack,
                [this](const AdapterHandle& adapter) { onAccepted(adapter); },
                [&port](const sl::Url& url) { port.set_value(url.getPortAsInt()); }, [](hx::ErrorID) {});
        });
        mPort = port.get_future().get();
    }
    ~FramedListener()
    {
        std::vector<AdapterHandle> accepted;
        {
            boost::mutex::scoped_lock lock(mMutex);
            accepted.swap(mAccepted);
        }
        for (AdapterHandle& adapter : accepted) {
            sl::SourceSinkConnector::disconnect(*mNode, *adapter);
            std::promise<void> gone;
            adapter->post2worker([&adapter, &gone] {
                adapter.reset();
                gone.set_value();
            });
            gone.get_future().wait();
        }
        mOwner.run([this] { mFactory.reset(); });
    }
    int port() const { return mPort; }

private:
    void onAccepted(const AdapterHandle& adapter)
    {
        sl::SourceSinkConnector::connect(*mNode, *adapter);
        boost::mutex::scoped_lock lock(mMutex);
        mAccepted.push_back(adapter);
    }

    Node& mNode;
    test_support::Worker mOwner{"listener"};
    SmartPtr<sl::SourceSinkChannelFactory> mFactory;
    boost::mutex mMutex;
    std::vector<AdapterHandle> mAccepted;
    int mPort = 0;
};

// What a node in another process reported, read once its result file exists (bounded wait:
// sanitizer builds start slowly under a parallel run).
std::string resultOf(const std::string& file)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(file);
        std::string line;
        if (in && std::getline(in, line))
            return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "no result";
}

} // namespace

TEST(NameResolutionProcesses, NodesInOtherProcessesRegisterRenameAreGrantedAndCallAcrossThreads)
{
    Node root("R", true);
    Node n("N");
    Node a("A");
    join(root, n);
    join(n, a);
    test_support::Worker worker("owner");
    SmartPtr<CounterServer> there = objectOnThread(n, worker);
    ASSERT_TRUE(there);

    FramedListener listener(n);
    test_support::TempFolder folder;
    const std::string port = std::to_string(listener.port());
    test_support::PeerProcess m({MELKO_RPC_NODE_PEER_PATH, "M", port, folder / "m", "N/app/there"});
    test_support::PeerProcess second({MELKO_RPC_NODE_PEER_PATH, "A", port, folder / "a"});
    ASSERT_TRUE(m.started() && second.started());

    EXPECT_EQ(resultOf(folder / "m"), "address=M/ root=N/R/ state=3");
    const std::string renamed = resultOf(folder / "a");
    EXPECT_TRUE(std::regex_match(renamed, std::regex("address=A_[0-9a-f]+/ root=N/R/ state=3"))) << renamed;

    std::vector<std::string> peers;
    for (int channel : n->existingChannels())
        if (n->channelState(channel) == 3)
            peers.push_back(n->resolve(channel));
    EXPECT_NE(std::find(peers.begin(), peers.end(), "M/"), peers.end());
    EXPECT_NE(std::find(peers.begin(), peers.end(), "A/"), peers.end()) << "the node in this process keeps A/";

    // M's call ran on the owner thread of the object.
    bool called = false;
    for (int i = 0; i < 3000 && !called; ++i) {
        worker.run([&] { called = !there->mRuns.empty(); });
        if (!called)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(called);
    worker.run([&] {
        EXPECT_EQ(there->mCount, 7);
        EXPECT_TRUE(pthread_equal(there->mRuns[0].thread, pthread_self()));
        EXPECT_EQ(n->resolve(there->mRuns[0].channel), "M/");
    });
}

// Route updates ------------------------------------------------------------------------------------

struct RouteCase {
    const char* name;
    std::vector<std::string> removed;
    NameResolution::RouteList added;
    std::vector<std::string> routesAfter;
};

TEST(NameResolutionRoutes, UpdatesAddReplaceAndRemoveRoutes)
{
    RecordingServer server("node");
    NameResolution& names = *server->getNameResolution();
    const int channel = server.channel().id();
    {
        test_support::Receiving receiving(server.server(), channel);
        names.OnRegistrationEvent("X/", false);
        names.OnRegistrationResponse("node/", hx::NoError);
    }
    const std::vector<RouteCase> cases = {
        {"add a root route", {""}, {{"R/", true}}, {"R/"}},
        {"add a longer one", {""}, {{"R/T/", true}}, {"R/", "R/T/"}},
        {"replace a prefix", {"R/"}, {{"S/", true}}, {"S/", "S/T/"}},
        {"unequal lists are ignored", {"S/", ""}, {{"", false}}, {"S/", "S/T/"}},
        {"a route with ~ is ignored", {""}, {{"Q~/", true}}, {"S/", "S/T/"}},
        {"a route without / is ignored", {""}, {{"Q", true}}, {"S/", "S/T/"}},
        {"an empty pair adds no empty route", {""}, {{"", true}}, {"S/", "S/T/"}},
        {"remove a prefix", {"S/"}, {{"", false}}, {}},
    };
    for (const RouteCase& c : cases) {
        {
            test_support::Receiving receiving(server.server(), channel);
            names.OnUpdateRouteEvent(c.removed, c.added);
        }
        std::vector<std::string> routes;
        for (const auto& route : names.getChannelDescr(channel)->mRoutes)
            routes.push_back(route.first);
        EXPECT_EQ(routes, c.routesAfter) << c.name;
    }
    EXPECT_EQ(server->getRootRpcServerNetworkAddress(), "") << "no root route is left";
}

TEST(NameResolutionRoutes, RepeatedAndOverLimitUpdatesAreNeitherKeptNorPassedOn)
{
    struct Case {
        const char* name;
        size_t routesBefore; // "N0/", "N1/", ... toward a root
        NameResolution::RouteList added;
        size_t routesAfter;
        bool passedOn;
    };
    const size_t limit = NameResolution::cMaxRoutesPerChannel;
    const std::vector<Case> cases = {
        {"a new route", 1, {{"R/", true}}, 2, true},
        {"a route that is there", 1, {{"N0/", true}}, 1, false},
        {"the same route toward no root", 1, {{"N0/", false}}, 2, true},
        {"up to the limit", limit - 1, {{"R/", true}}, limit, true},
        {"past the limit, refused whole", limit - 1, {{"R/", true}, {"S/", true}}, limit - 1, false},
    };
    for (const Case& c : cases) {
        RecordingServer server("node", 2);
        NameResolution& names = *server->getNameResolution();
        const int from = server.channel(0).id();
        const std::pair<int, const char*> neighbours[] = {{from, "X/"}, {server.channel(1).id(), "Y/"}};
        for (const auto& neighbour : neighbours) {
            test_support::Receiving receiving(server.server(), neighbour.first);
            names.OnRegistrationEvent(neighbour.second, false);
            names.OnRegistrationResponse("node/", hx::NoError);
        }
        {
            NameResolution::RouteList routes;
            for (size_t i = 0; i < c.routesBefore; ++i)
                routes.emplace_back("N" + std::to_string(i) + "/", true);
            test_support::Receiving receiving(server.server(), from);
            names.OnUpdateRouteEvent(std::vector<std::string>(routes.size()), routes);
        }
        const int sentBefore = server.channel(1).allCalls("OnUpdateRouteEvent");
        {
            test_support::Receiving receiving(server.server(), from);
            names.OnUpdateRouteEvent(std::vector<std::string>(c.added.size()), c.added);
        }
        EXPECT_EQ(names.getChannelDescr(from)->mRoutes.size(), c.routesAfter) << c.name;
        EXPECT_EQ(server.channel(1).allCalls("OnUpdateRouteEvent") > sentBefore, c.passedOn) << c.name;
        EXPECT_EQ(server->getRootRpcServerNetworkAddress(), "X/N0/") << c.name;
    }
}

TEST(NameResolutionRoutes, RegistrationsOfBadNamesAreRefused)
{
    RecordingServer server("node");
    NameResolution& names = *server->getNameResolution();
    for (const std::string name : {"", "a", "a~b/", "a/b/", "a<b/", "/"}) {
        test_support::Receiving receiving(server.server(), server.channel().id());
        names.OnRegistrationEvent(name, false);
        EXPECT_FALSE(names.getChannelDescr(server.channel().id())) << name;
    }
    const std::string answer = test_support::textOf(server.channel().mAll.back());
    EXPECT_NE(answer.find("OnRegistrationResponse"), std::string::npos);
    EXPECT_NE(answer.find("100002"), std::string::npos) << answer;
}

// Names and times ------------------------------------------------------------------------------------

TEST(NameResolutionNames, NewObjectNamesAndHostNames)
{
    EXPECT_EQ(NameResolution::createHostName("my-mac.local", 0x1a2b), "my_mac_local_1a2b");
    const std::regex generated("zq[0-9a-f]+_([0-9a-f]+)");
    std::smatch first, second;
    const std::string a = NameResolution::getNewObjName("zq"), b = NameResolution::getNewObjName("zq");
    ASSERT_TRUE(std::regex_match(a, first, generated)) << a;
    ASSERT_TRUE(std::regex_match(b, second, generated)) << b;
    EXPECT_EQ(std::stoul(second[1], nullptr, 16), std::stoul(first[1], nullptr, 16) + 1);
    EXPECT_EQ(NameResolution::getNewObjName(std::string(80, 'p').c_str()).size(), 62u);
    RecordingServer unnamed("");
    EXPECT_EQ(unnamed->getNetworkAddress(), "DefaultRpcServerName/");
}

std::string isoAt(int64_t ms)
{
    return hx::time::DateTime::FromPosixValueMs(static_cast<long>(ms)).ToISO8601_w_MS(true);
}

TEST(NameResolutionTiming, OffsetAndRoundTripFromTheFirstAndLastTime)
{
    RecordingServer server("node");
    NameResolution& names = *server->getNameResolution();
    const int channel = server.channel().id();
    const hx::time::DateTime now = hx::time::DateTime::Current();
    const int64_t nowMs = now.seconds * 1000 + now.milliseconds;
    test_support::Receiving receiving(server.server(), channel);
    names.onTimingResponse({isoAt(nowMs - 100), isoAt(nowMs), isoAt(nowMs - 100 + 5040)});
    EXPECT_EQ(names.getNeighborTimeOffsetMs(channel), 0) << "a channel without description changes nothing";
    names.OnRegistrationEvent("X/", false);
    names.onTimingResponse({isoAt(nowMs - 100), isoAt(nowMs), isoAt(nowMs - 100 + 5040)});
    EXPECT_NEAR(names.getNeighborTimeOffsetMs(channel), -4990, 50);
    EXPECT_NEAR(names.getNeighborPingMs(channel), 100, 100);
    const int offset = names.getNeighborTimeOffsetMs(channel);
    names.onTimingResponse({});
    names.onTimingResponse({"not a time", "either"});
    EXPECT_EQ(names.getNeighborTimeOffsetMs(channel), offset) << "empty or unreadable lists change nothing";
}

int64_t nowMs()
{
    const hx::time::DateTime now = hx::time::DateTime::Current();
    return now.seconds * 1000 + now.milliseconds;
}

// The wall clock cannot be held still: each case brackets the receive time between two
// readings and expects the offset and round trip that those two bounds allow.
TEST(NameResolutionTiming, OffsetAndRoundTripTable)
{
    struct Case {
        const char* name;
        int64_t sentBeforeNow;      // T0 = now - this
        int64_t neighbourAfterSent; // Tr = T0 + this
        std::vector<std::string> middle;
    };
    const std::vector<Case> cases = {
        {"neighbour ahead", 100, 5040, {}},
        {"neighbour behind", 40, -3000, {}},
        {"same clock", 0, 0, {}},
        {"only the first and last entries count", 100, 5040, {"not a time", "1999-01-01T00:00:00.000Z"}},
    };
    for (const Case& c : cases) {
        RecordingServer server("node");
        NameResolution& names = *server->getNameResolution();
        const int channel = server.channel().id();
        test_support::Receiving receiving(server.server(), channel);
        names.OnRegistrationEvent("X/", false);
        const int64_t before = nowMs();
        const int64_t sent = before - c.sentBeforeNow;
        std::vector<std::string> times{isoAt(sent)};
        times.insert(times.end(), c.middle.begin(), c.middle.end());
        times.push_back(isoAt(sent + c.neighbourAfterSent));
        names.onTimingResponse(times);
        const int64_t after = nowMs();
        const int64_t neighbour = sent + c.neighbourAfterSent;
        EXPECT_GE(names.getNeighborTimeOffsetMs(channel), (before + sent) / 2 - neighbour) << c.name;
        EXPECT_LE(names.getNeighborTimeOffsetMs(channel), (after + sent) / 2 - neighbour) << c.name;
        EXPECT_GE(names.getNeighborPingMs(channel), before - sent) << c.name;
        EXPECT_LE(names.getNeighborPingMs(channel), after - sent) << c.name;

        server.part(0);
        EXPECT_EQ(names.getNeighborTimeOffsetMs(channel), 0) << c.name << ": a removed channel reads 0";
        EXPECT_EQ(names.getNeighborPingMs(channel), 0) << c.name;
    }
}

// The system object ------------------------------------------------------------------------------------

TEST(RpcServerBios, AnswersLocalChannelsAndRefusesTheNetwork)
{
    RecordingServer server("P");
    sl::RPCServerBios& bios = *server->getRpcServerBios();
    test_support::RecordingChannel& network = server.channel();
    SmartPtr<test_support::RecordingChannel> local(new test_support::RecordingChannel(sl::RPC_SERVER_CONNECTOR));
    sl::SourceSinkConnector::connect(*server.server(), *local);
    EXPECT_EQ(sl::RPCServerBios::PrefixFromId(3), "c3");
    EXPECT_EQ(sl::RPCServerBios::PrefixFromId(-2), "c-2");

    struct Query {
        const char* name;
        test_support::RecordingChannel& from;
        std::function<void()> call;
        std::vector<std::string> answer; // texts in the answer; none: nothing is answered
    };
    const std::vector<Query> queries = {
        {"naming prefix", network, [&] { bios.RequestNamingPrefix(); },
         {"ResponseNamingPrefix", "c" + std::to_string(network.id())}},
        {"instance absent", *local, [&] { bios.RequestHasInstance("app/none"); },
         {"ResponseHasInstance", "app/none", "unknown object", "false"}},
        {"NULL exists", *local, [&] { bios.RequestHasInstance("NULL"); }, {"unknown object", "true"}},
        {"type known", *local, [&] { bios.RequestHasType("Counter"); }, {"ResponseHasType", "true"}},
        {"type unknown", *local, [&] { bios.RequestHasType("demo::None"); }, {"false"}},
        {"instance from the network", network, [&] { bios.RequestHasInstance("NULL"); }, {}},
        {"type from the network", network, [&] { bios.RequestHasType("Counter"); }, {}},
        {"log from the network", network, [&] { bios.Write2Log(hx::LogError, "forged\nline"); }, {}},
    };
    server->getTypeRepository()->SetType(CounterServer::getStaticTypeInfo());
    for (const Query& q : queries) {
        const size_t before = q.from.mAll.size();
        {
            sl::RPC_ServerContext current(server.server(), false);
            test_support::Receiving receiving(server.server(), q.from.id());
            q.call();
        }
        if (q.answer.empty()) {
            EXPECT_EQ(q.from.mAll.size(), before) << q.name;
            continue;
        }
        ASSERT_EQ(q.from.mAll.size(), before + 1) << q.name;
        const std::string text = test_support::textOf(q.from.mAll.back());
        for (const std::string& part : q.answer)
            EXPECT_NE(text.find(part), std::string::npos) << q.name << ": " << text;
    }
    sl::SourceSinkConnector::disconnect(*server.server(), *local);
}

// Removed first at its server's shutdown, it renames the other object out of the shutdown's list
// of objects to remove, and lets the shutdown's wait for an empty table of 25 s pass at once.
class LeavesAnotherBehind : public CounterServer {
public:
    LeavesAnotherBehind(const std::string& path, sl::IExternizable& other) : CounterServer(path), mOther(other) {}
    void onRPC_ServerRemoving() override
    {
        const SmartPtr<sl::RPC_Server> server = getRpcServer();
        CounterServer::onRPC_ServerRemoving();
        server->renameObject(&mOther, "app/zz");
        hx::threading::post2thread(hx::threading::currentThreadInfo(),
                                   hx::delegate::makeFunctorBox([] { hx::time::test_clock::advance(26000000); }));
    }

private:
    sl::IExternizable& mOther;
};

// A log reader finds the records of the server's traffic and of the system object's log calls
// by their fixed places: each record below begins with the text given at its site, or is that
// text whole.
TEST(RpcServerRecords, EachIsWrittenAtItsFixedSite)
{
    const std::string bios = "libs/serialization/src/presentation/RPCServerBios";
    const std::string server = "libs/serialization/src/presentation/RPC_Server";
    const std::string names = "libs/serialization/src/presentation/NameResolution";
    struct Record {
        std::string site;
        std::string begins;
        bool whole = false;
    };
    struct Case {
        const char* name;
        std::function<void(RecordingServer&)> provoke;
        std::vector<Record> records;
    };
    const auto log = [](hx::LOGGING_LEVEL level, const char* text) {
        return [level, text](RecordingServer& node) { node->getRpcServerBios()->Write2Log(level, text); };
    };
    const std::vector<Case> cases = {
        {"exception", log(hx::LogException, "lost\nlink"), {{bios + "(66)", "c-2:lostlink"}}},
        {"error", log(hx::LogError, "lost"), {{bios + "(69)", "c-2:lost"}, {bios + "(71)", "(RPCServerBios at "}}},
        {"end of the start-up",
         log(hx::LogError, "FINISH_START_UP_FLASH"),
         {{bios + "(69)", "c-2:FINISH_START_UP_FLASH"}, {bios + "(79)", "no timing dump for \"START_UP\" available"}}},
        {"profile", log(hx::LogProfile, "slow"), {{bios + "(90)", "c-2:slow"}}},
        {"warning", log(hx::LogWarning, "odd"), {{bios + "(99)", "(unknown log id 2): c-2:odd"}}},
        {"route update of an unsynchronized channel",
         [](RecordingServer& node) {
             test_support::Receiving receiving(node.server(), 99);
             node->getNameResolution()->OnUpdateRouteEvent({""}, {{"R/", true}});
         },
         {{names + "(713)", "received an OnUpdateRouteEvent for unsynchronized channel 99"}}},
        {"static call to an unknown target",
         [](RecordingServer& node) {
             test_support::deliver(node.channel(),
                                   "<Msg><Cmd ref=\"app/none\" isStatic=\"true\" foo=\"add\"><Val val=\"1\"/></Cmd></Msg>");
         },
         {{server + "(659)", "could not find entry point for: app/none::add"}}},
        {"timer message for an object shutting down",
         [](RecordingServer& node) {
             SmartPtr<CounterServer> object(new CounterServer("app/closing"));
             ASSERT_TRUE(node->assignObject(object.get()));
             {
                 // The server's own tick would take the due entry before the mark is set.
                 hx::threading::LockableGuard noTick(node.server().get());
                 node->subscribeTimer(hx::time::time_ms(), object.get(), new sl::LocalMessage(1));
                 object->addLifeCycleMark(0x8000); // as the destruction of a derived class does
                 node->handleTimerEvent();
             }
             node->removeObject(object.get());
         },
         {{server + "(1171)", "Object is already shutting down ... ", true}}},
        {"objects left in the table at the shutdown",
         [](RecordingServer& node) {
             SmartPtr<CounterServer> left(new CounterServer("app/b"));
             SmartPtr<CounterServer> first(new LeavesAnotherBehind("app/a", *left));
             ASSERT_TRUE(node->assignObject(left.get()) && node->assignObject(first.get()));
             test_support::Worker closing("closing");
             closing.run([&node] { node->ShutDown(); });
             EXPECT_TRUE(node->removeObject("app/zz"));
         },
         {{server + "(230)", "!mObjectRepository->empty()", true}}},
    };
    for (const Case& c : cases) {
        test_support::ConsoleLog written(hx::LogProfile);
        RecordingServer node("node");
        hx::ResetTiming("START_UP", "");
        c.provoke(node);
        const std::string text = written.stop();
        for (const Record& record : c.records) {
            const std::string found = test_support::recordAt(text, record.site);
            EXPECT_EQ(record.whole ? found : found.substr(0, record.begins.size()), record.begins)
                << c.name << ": " << record.site << "\n" << text;
        }
    }
}

} // namespace
