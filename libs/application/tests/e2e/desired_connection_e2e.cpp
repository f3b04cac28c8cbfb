// The desired connection through the real server connection (SSH network, handshake, RPC
// service) to the test connection server, run as its command: ONLINE with the used proxy
// cached first; a refused sshd gives OFFLINE and a new attempt 500 ms later on the process
// clock, the first attempt past 60000 ms clearing the routing cache first; a proxy refusing
// the login stops in NEED_USER_INPUT; a dropped RPC session is announced once as CONNECTING
// and connected again; a connection cut again and again, its SSH sessions or its RPC session,
// comes back every time and leaves no descriptor, thread or timer behind.
#include "e2e/ServerConnectionRig.h"

#include "doubles/ConfigurationDouble.h"
#include "doubles/ConnectionObserver.h"
#include "domainmodel/online/impl/DesiredConnectionImpl.h"
#include "e2e/ConnectionServerAccess.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "support/LoopbackPeers.h"
#include "support/PoolWorkers.h"
#include "support/Settled.h"
#include "time/LayerTimer.h"
#include "time/TestClock.h"
#include "time/TimeOutTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using test_support::pumpUntil;
using Handshake = test_support::ServerConnectionRig::Handshake;
using namespace application::dm;

namespace {

// The server connection with its connects and cache clearings written down in order.
class RecordingHandshake : public Handshake {
public:
    using Handshake::Handshake;
    void connect(const sl::Url_w_SSH_Auth& server, const service::ProxySettings& proxy,
                 const service::ProxySettings& alternativeProxy, const SuccessCallback& onSuccess,
                 const FailureCallback& onFailure) override
    {
        log.push_back("connect");
        Handshake::connect(server, proxy, alternativeProxy, onSuccess, onFailure);
    }
    void clearRoutingCache() override
    {
        log.push_back("clear cache");
        Handshake::clearRoutingCache();
    }
    std::vector<std::string> log;
};

// What a process holds that a lost and regained connection must give back; its threads
// besides the pool's.
struct Holdings {
    size_t descriptors = 0, threads = 0, timeOuts = 0, timerEntries = 0;

    static size_t entriesOf(const char* folder)
    {
        const std::filesystem::directory_iterator entries(folder);
        return static_cast<size_t>(std::distance(entries, std::filesystem::directory_iterator()));
    }
    static Holdings now()
    {
        return {entriesOf("/proc/self/fd"), entriesOf("/proc/self/task") - test_support::poolWorkers(),
                hx::time::TimeOutTimer::waiting(),
                hx::time::LayerTimer::instance()->activeTimers()};
    }
};

std::ostream& operator<<(std::ostream& os, const Holdings& h)
{
    return os << h.descriptors << " descriptors, " << h.threads << " threads, " << h.timeOuts << " time-outs, "
              << h.timerEntries << " timer entries";
}

using Observer = test_support::ConnectionObserver;
using Seen = Observer::Seen;

class DesiredConnectionE2E : public testing::Test {
protected:
    void SetUp() override
    {
        if (!e2e_support::prepareForServer(server))
            GTEST_SKIP() << "runs under testing/connection-server only";
        rig.makeConnection = [](const Handshake::NetworkFactory& f) { return new RecordingHandshake(f); };
        ASSERT_TRUE(rig.start()) << rig.connection().lastError();
    }
    void TearDown() override
    {
        hx::time::test_clock::freeze(false);
        observer.reset();
        desired.reset();
        config.reset();
        delete objects;
    }

    // The desired connection over the rig's services, wanting ONLINE with these network settings.
    void create(const service::ProxySettings& network = service::ProxySettings())
    {
        objects = application::service::DO_Repository::createIsolated_Repository(rig.services());
        objects->localRepository().creator().registerType<test_support::ConfigurationDouble>();
        objects->localRepository().creator().registerType<DesiredConnectionImpl>();
        config = objects->instance<test_support::ConfigurationDouble>();
        config->desired = ONLINE;
        config->server = Url_w_SSH_Auth(rig.sshServer(server.sshPort()));
        config->network = network;
        desired = SmartPtr<DesiredConnectionImpl>(
            dynamic_cast<DesiredConnectionImpl*>(objects->instance<DesiredConnection>().get()));
        observer = std::make_unique<Observer>(desired.get(), config.get());
    }
    bool reaches(CurrentOnlineState state, int seconds = e2e_support::kWaitSeconds)
    {
        return pumpUntil([&] { return desired->getCurrentConnectionState() == state; }, seconds);
    }
    // The attempt under way failed: OFFLINE with an error.
    bool failsOffline()
    {
        return pumpUntil([&] { return desired->getCurrentConnectionState() == OFFLINE && desired->lastError() != hx::NoError; },
                         90);
    }
    // Cuts the connection with the fault fifteen times: each round comes back online, and after
    // the last the process holds no more descriptors, threads or timers than after the third.
    void expectCutsLeaveNothingBehind(const char* fault)
    {
        SmartPtr<service::RpcServiceImpl> rpc = rig.rpc();
        ASSERT_TRUE(pumpUntil([&] { return rpc->isConnected(); }));
        const auto cutAndRegain = [&](int round) {
            const size_t connectsBefore = connects();
            {
                const test_support::FaultSwitch cut(fault);
                rpc->rpc2server("utils::getServerTime", "[]", {}, {}); // an RPC session is dropped at a call
                ASSERT_TRUE(pumpUntil([&] { return connects() > connectsBefore; })) << fault << ", round " << round;
            }
            ASSERT_TRUE(pumpUntil([&] {
                return desired->getCurrentConnectionState() == ONLINE && rpc->isConnected() &&
                       desired->reconnectService() == nullptr;
            }, 90)) << fault << ", round " << round << ": " << desired->getCurrentConnectionState() << " "
                << desired->lastError();
        };
        // The first rounds make what the process keeps for good (pools, caches).
        for (int round = 0; round < 3; ++round)
            ASSERT_NO_FATAL_FAILURE(cutAndRegain(round));
        const Holdings before = settledHoldings();
        for (int round = 3; round < 15; ++round)
            ASSERT_NO_FATAL_FAILURE(cutAndRegain(round));
        const Holdings after = holdingsAtMost(before);
        EXPECT_LE(after.descriptors, before.descriptors) << fault << ": " << before << " before, " << after;
        EXPECT_LE(after.threads, before.threads) << fault << ": " << before << " before, " << after;
        EXPECT_LE(after.timeOuts, before.timeOuts + kRestartedWatch) << fault << ": " << before << " before, " << after;
        EXPECT_LE(after.timerEntries, before.timerEntries + kRestartedWatch)
            << fault << ": " << before << " before, " << after;
    }
    // The SSH master's watch starts its time-out of 200 ms anew each time it has fired, so a
    // count of time-outs or timers can fall between the firing and the new start.
    static constexpr size_t kRestartedWatch = 1;
    // What the process holds once the calls a loss failed have passed their time-outs of 15 s
    // and its descriptors and threads have not changed for a second.
    static Holdings settledHoldings()
    {
        hx::time::test_clock::advance(16000ull * 1000);
        test_support::settled<std::pair<size_t, size_t>>(descriptorsAndThreads, pumpAMoment);
        return Holdings::now();
    }
    // What the process holds once those time-outs have passed and it holds no more than before,
    // or after the longest wait for that.
    static Holdings holdingsAtMost(const Holdings& before)
    {
        hx::time::test_clock::advance(16000ull * 1000);
        return test_support::firstFitting<Holdings>(
            Holdings::now,
            [&](const Holdings& held) {
                return held.descriptors <= before.descriptors && held.threads <= before.threads &&
                       held.timeOuts <= before.timeOuts + kRestartedWatch &&
                       held.timerEntries <= before.timerEntries + kRestartedWatch;
            },
            pumpAMoment);
    }
    static std::pair<size_t, size_t> descriptorsAndThreads()
    {
        const Holdings now = Holdings::now();
        return std::make_pair(now.descriptors, now.threads);
    }
    static void pumpAMoment()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        pumpUntil([&] { return std::chrono::steady_clock::now() >= until; });
    }
    RecordingHandshake& connection() { return static_cast<RecordingHandshake&>(rig.connection()); }
    size_t connects() { return std::count(connection().log.begin(), connection().log.end(), "connect"); }

    e2e_support::TestServer server;
    test_support::ServerConnectionRig rig{server};
    application::service::DO_Repository* objects = nullptr;
    SmartPtr<test_support::ConfigurationDouble> config;
    SmartPtr<DesiredConnectionImpl> desired;
    std::unique_ptr<Observer> observer;
};

} // namespace

TEST_F(DesiredConnectionE2E, GoesOnlineWithTheUsedProxyCachedBeforeObserversSeeIt)
{
    create();
    ASSERT_TRUE(reaches(ONLINE)) << desired->lastError();
    EXPECT_EQ(desired->lastError(), hx::NoError);
    auto firstOnline = std::find_if(observer->seen.begin(), observer->seen.end(),
                                    [](const Seen& s) { return s.current == ONLINE; });
    ASSERT_NE(firstOnline, observer->seen.end());
    EXPECT_EQ(firstOnline->cachedWrites, 1u);
    EXPECT_EQ(connection().log, std::vector<std::string>{"connect"});
    EXPECT_EQ(desired->reconnectService(), nullptr);
}

TEST_F(DesiredConnectionE2E, ADroppedRpcSessionIsAnnouncedOnceAsConnectingAndConnectedAgain)
{
    create();
    ASSERT_TRUE(reaches(ONLINE)) << desired->lastError();
    SmartPtr<service::RpcServiceImpl> rpc = rig.rpc();
    ASSERT_TRUE(pumpUntil([&] { return rpc->isConnected(); }));
    const size_t before = observer->seen.size();
    {
        const test_support::FaultSwitch drop("jsonrpc-drop-mid-call");
        rpc->rpc2server("utils::getServerTime", "[]", {}, {});
        ASSERT_TRUE(pumpUntil([&] { return connects() == 2; }));
    }
    ASSERT_TRUE(pumpUntil([&] { return observer->seen.size() > before + 1; }));
    EXPECT_EQ(observer->seen[before].current, CONNECTING);
    EXPECT_TRUE(reaches(ONLINE)) << desired->lastError();
    std::vector<CurrentOnlineState> states;
    for (size_t i = before; i < observer->seen.size(); ++i)
        states.push_back(observer->seen[i].current);
    EXPECT_EQ(states, (std::vector<CurrentOnlineState>{CONNECTING, ONLINE})) << "the drop is announced once";
    EXPECT_EQ(connects(), 2u);
}

TEST_F(DesiredConnectionE2E, ARefusedSshdIsRetriedEvery500MsAndTheCacheClearedPast60000Ms)
{
    const test_support::FaultSwitch refused("ssh-refuse");
    create();
    ASSERT_TRUE(failsOffline()) << desired->getCurrentConnectionState();
    ASSERT_NE(desired->reconnectService(), nullptr);
    // On a standing process clock nothing happens until 500 ms have passed on it.
    hx::time::test_clock::freeze(true);
    pumpUntil([] { return false; }, 1);
    EXPECT_EQ(connects(), 1u);
    hx::time::test_clock::advance(500 * 1000);
    ASSERT_TRUE(pumpUntil([&] { return connects() == 2; }));
    EXPECT_EQ(connection().log, (std::vector<std::string>{"connect", "connect"}));
    hx::time::test_clock::freeze(false);
    ASSERT_TRUE(failsOffline()) << desired->getCurrentConnectionState();
    // More than 60000 ms after the first failure: the next attempt clears the cache first.
    hx::time::test_clock::advance(60001ull * 1000);
    ASSERT_TRUE(pumpUntil([&] { return connects() == 3; }, 5));
    EXPECT_EQ(connection().log, (std::vector<std::string>{"connect", "connect", "clear cache", "connect"}));
}

TEST_F(DesiredConnectionE2E, AProxyRefusingTheLoginStopsInNeedUserInputWithoutRetry)
{
    test_support::TinyproxyBasic proxy("alice", "right");
    ASSERT_TRUE(proxy.ready());
    const test_support::FaultSwitch refused("ssh-refuse");
    service::ProxySettings network;
    network.addr = {"127.0.0.1", proxy.port};
    network.login = {"alice", "", "wrong"};
    network.autodetect = false;
    create(network);
    ASSERT_TRUE(reaches(NEED_USER_INPUT, 90)) << desired->getCurrentConnectionState() << " " << desired->lastError();
    EXPECT_EQ(desired->lastError(), hx::sl_WrongProxyCredentials);
    pumpUntil([] { return false; }, 2);
    EXPECT_EQ(connects(), 1u);
    EXPECT_EQ(desired->getCurrentConnectionState(), NEED_USER_INPUT);
}

// An unattended computer loses its line again and again over weeks: every loss must come back,
// and none may leave a descriptor, thread or timer behind.
TEST_F(DesiredConnectionE2E, EveryCutConnectionComesBackAndLeavesNothingBehind)
{
    create();
    ASSERT_TRUE(reaches(ONLINE)) << desired->lastError();
    for (const char* fault : {"ssh-drop", "jsonrpc-drop-mid-call"})
        expectCutsLeaveNothingBehind(fault);
}

// The same through the HTTP tunnel, where the SSH port cannot be reached directly.
TEST_F(DesiredConnectionE2E, EveryCutConnectionThroughTheTunnelComesBackAndLeavesNothingBehind)
{
    const test_support::FaultSwitch directRefused("ssh-direct-refuse");
    create();
    ASSERT_TRUE(reaches(ONLINE, 90)) << desired->lastError();
    expectCutsLeaveNothingBehind("ssh-drop");
}
