// The SSH network's route decisions, driven with stand-ins for the SSH tunnel, the HTTP tunnel
// and the connection-settings manager whose reports the test makes one by one.
#include "log/FullLog.h"
#include "transport/SSH_Network.h"

#include "transport/DetectionJob.h"
#include "transport/HTTP_Tunnel.h"
#include "transport/private/unix/SSH_Tunnel.h"

#include "support/ConsoleLog.h"
#include "support/NetworkHistory.h"
#include "support/SteppedTimer.h"
#include "support/Worker.h"
#include "threading/Posting.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace sl;
using State = SSH_Network::ConnectState;

namespace {

std::string text(hx::ErrorID e)
{
    std::ostringstream os;
    os << e;
    return os.str();
}

// ssh as the test reports it: a connect waits until the test answers it.
class SubstituteSshTunnel : public SSH_Tunnel {
public:
    struct Connect {
        Url_w_SSH_Auth server;
        ProxyProperty proxy;
        unsigned timeoutMs;
        std::string hostKeyAlias;
    };

    void init(const boost::function<void(hx::ErrorID)>& done) override { done(hx::NoError); }
    void connect(const Url_w_SSH_Auth& server, const ProxyProperty& proxy, const boost::function<void()>& onConnected,
                 const OnFailure& onFailure, unsigned timeoutMs) override
    {
        connects.push_back({server, proxy, timeoutMs, hostKeyAlias()});
        if (events)
            events->push_back("ssh " + server.toStringAsIP() + " in " + std::to_string(timeoutMs) + " ms");
        mConnected = onConnected;
        mFailed = onFailure;
    }
    // As the real tunnel: the pending failure is posted with sl_DisconnectByUser.
    void disconnect() override
    {
        ++disconnects;
        if (const OnFailure failed = take())
            hx::threading::post2current(hx::delegate::makeFunctorBox([failed] { failed(hx::sl_DisconnectByUser); }));
    }
    void exit(const boost::function<void()>& done) override
    {
        if (!hangOnExit)
            done();
    }
    void killProcesses() override { ++kills; }
    hx::ErrorID lastError() const override { return ownError; }

    void succeed() { mConnected(); }
    void fail(hx::ErrorID e)
    {
        ASSERT_TRUE(mFailed) << "no ssh connect is pending";
        take()(e);
    }

    std::vector<Connect> connects;
    std::vector<std::string>* events = nullptr;
    int disconnects = 0;
    int kills = 0;
    bool hangOnExit = false;
    hx::ErrorID ownError = hx::NoError;

private:
    OnFailure take()
    {
        OnFailure failed = mFailed;
        mFailed.clear();
        return failed;
    }
    boost::function<void()> mConnected;
    OnFailure mFailed;
};

// A tunnel whose start and end the test reports.
class SubstituteHttpTunnel : public HTTP_Tunnel {
public:
    void init() override {}
    void start(const Url& gateway, const Url& destination, const ProxyProperty& proxy, const Started& started,
               const Ended& ended) override
    {
        gateways.push_back(gateway.toString());
        destinations.push_back(destination.toStringAsIP());
        proxies.push_back(proxy);
        mStarted = started;
        mEnded = ended;
    }
    void stop(hx::ErrorID reason) override { stops.push_back(reason); }
    void exit(const boost::function<void()>& done) override { done(); }
    hx::ErrorID lastError() const override { return mLastError; }

    void up(unsigned port) { mStarted(Url::createFromServerAndPort("127.0.0.1", port)); }
    void end(hx::ErrorID e)
    {
        mLastError = e;
        mEnded(e);
    }

    std::vector<std::string> gateways;
    std::vector<std::string> destinations;
    std::vector<ProxyProperty> proxies;
    std::vector<hx::ErrorID> stops;

private:
    Started mStarted;
    Ended mEnded;
    hx::ErrorID mLastError = hx::NoError;
};

// Route searches answered by the test.
class SubstituteManager : public ConnectionSettingsManager {
public:
    JobRef identifyConnectionSettings(const ResultCallback& callback, const std::string& serverUrl,
                                      DETECTION_STRATEGY strategy, const ProxyProperty* proxy,
                                      CONNECTION_MODI modi) override
    {
        searches.push_back({serverUrl, modi});
        mCallback = callback;
        mJob = createJob(callback, serverUrl, strategy, proxy, modi);
        return mJob;
    }
    void stopIdentification(const JobRef& job) override { stopped.push_back(job.get()); }

    void answer(const Routes2Server& routes, hx::ErrorID e) { mCallback(routes, e); }
    DetectionJobInterface* job() const { return mJob.get(); }

    std::vector<std::pair<std::string, CONNECTION_MODI>> searches;
    std::vector<DetectionJobInterface*> stopped;

private:
    ResultCallback mCallback;
    JobRef mJob;
};

ProxyProperty proxyAt(const std::string& host)
{
    ProxyProperty proxy;
    proxy.mAddress.mData = ProxyAddress{host, "3128"};
    proxy.mBehaviour = static_cast<PROXY_PROPERTIES>(HAS_PROXY | UNKNOWN_PROPERTIES);
    return proxy;
}

// One report of a step, made by the test.
struct Step {
    enum Kind { SshUp, SshFails, Found, NotFound, TunnelUp, TunnelEnds, Disconnect } kind;
    hx::ErrorID e = hx::NoError;
};
Step sshUp()
{
    return {Step::SshUp};
}
Step sshFails(hx::ErrorID e)
{
    return {Step::SshFails, e};
}
Step found()
{
    return {Step::Found};
}
Step notFound(hx::ErrorID e = hx::NoError)
{
    return {Step::NotFound, e};
}
Step tunnelUp()
{
    return {Step::TunnelUp};
}
Step tunnelEnds(hx::ErrorID e)
{
    return {Step::TunnelEnds, e};
}
Step userDisconnects()
{
    return {Step::Disconnect};
}

// One SSH network on an owner thread of its own, with its stand-ins and what it reported.
class Rig : public hx::delegate::CallBack {
public:
    explicit Rig(CONNECTION_MODI modes = ALL_CONNECTION_MODI)
    {
        manager.setAppWideAllowedModi(modes);
        worker.run([this] {
            auto sshTunnel = std::make_unique<SubstituteSshTunnel>();
            auto httpTunnel = std::make_unique<SubstituteHttpTunnel>();
            ssh = sshTunnel.get();
            http = httpTunnel.get();
            network = std::make_unique<SSH_Network>(std::move(sshTunnel), std::move(httpTunnel));
            network->notifyChangeSignal().connect(this, &Rig::onChange);
            ssh->events = &events;
            network->init(manager,
                          [this](unsigned ms) {
                              keepAlive.push_back(ms);
                              events.push_back("keep-alive " + std::to_string(ms));
                          },
                          [this](hx::ErrorID e) { outcomes.push_back("initialized " + text(e)); });
        });
        worker.run([] {});
        outcomes.clear();
        mainStates.clear();
        events.clear();
    }
    ~Rig() override
    {
        worker.run([this] { network.reset(); });
        disconnect_all();
    }

    static Url_w_SSH_Auth sshServer()
    {
        Url_w_SSH_Auth server(Url("https://server.example:2222"));
        server.setLogin("deploy");
        server.setClientPrivateKey("-----BEGIN KEY-----");
        return server;
    }

    void connect(unsigned timeoutMs = 120000)
    {
        worker.run([this, timeoutMs] {
            network->connect(
                sshServer(), Url("http://server.example:80"), Url("https://server.example:443"),
                [this] { outcomes.push_back("connected"); },
                [this](hx::ErrorID e) { outcomes.push_back("failed " + text(e)); }, timeoutMs);
        });
    }

    void play(const std::vector<Step>& steps)
    {
        for (const Step& step : steps)
            worker.run([this, step] { make(step); });
        worker.run([] {}); // the reports the steps posted
    }

    std::vector<int> states()
    {
        std::vector<int> result;
        worker.run([&] { result = test_support::historyStates(*network); });
        return result;
    }

    template <class F> void run(const F& fn) { worker.run(fn); }

    test_support::Worker worker{"network owner"};
    SubstituteManager manager;
    SubstituteSshTunnel* ssh = nullptr;
    SubstituteHttpTunnel* http = nullptr;
    std::unique_ptr<SSH_Network> network;
    std::vector<unsigned> keepAlive;
    std::vector<std::string> outcomes;
    std::vector<std::string> events;
    std::vector<int> mainStates;

private:
    void onChange() { mainStates.push_back(network->state()); }

    void make(const Step& step)
    {
        switch (step.kind) {
        case Step::SshUp: ssh->succeed(); break;
        case Step::SshFails: ssh->fail(step.e); break;
        case Step::Found: {
            Routes2Server routes;
            routes.mRoutes.emplace_back();
            routes.mRoutes.back().mProxy = proxyAt("proxy" + std::to_string(manager.searches.size()));
            manager.answer(routes, step.e);
            break;
        }
        case Step::NotFound: manager.answer(Routes2Server(), step.e); break;
        case Step::TunnelUp: http->up(16000); break;
        case Step::TunnelEnds: http->end(step.e); break;
        case Step::Disconnect: network->disconnect(); break;
        }
    }
};

const hx::ErrorID kRefused = hx::sl_ConnectionRefused;
const hx::ErrorID kTunnelError = hx::sl_HTTP_TunnelConnectError;
const hx::ErrorID kLost = hx::hx_UnknownOsNetworkError;

std::vector<int> repeat(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct Road {
    const char* name;
    CONNECTION_MODI modes;
    std::vector<Step> steps;
    std::vector<int> states;
    std::vector<std::string> outcomes;
    std::vector<unsigned> keepAlive;
    std::vector<int> mainStates; // DISCONNECTED 0, CONNECTING 1, CONNECTED 2, as announced
};

const std::vector<int> kHttpsTunnelUp = {1, 2, 3, 4, 5, 7, 8, 9, 15, 20};
const std::vector<int> kHttpTunnelUp = {1, 2, 3, 4, 5, 7, 8, 9, 17, 10, 11, 13, 14, 15, 20};
const std::vector<int> kRetry = {18, 19, 1, 2, 3, 4, 10, 11, 13, 14};

const std::vector<Road>& roads()
{
    const std::vector<int> up = {1, 2};
    const std::vector<int> failed = {1, 0};
    const std::vector<int> lost = {1, 2, 0};
    static const std::vector<Road> table = {
        {"direct", ALL_CONNECTION_MODI, {sshUp()}, {1, 2, 20}, {"connected"}, {60000}, up},
        {"direct refused, HTTPS tunnel", ALL_CONNECTION_MODI, {sshFails(kRefused), notFound(), tunnelUp(), sshUp()},
         kHttpsTunnelUp, {"connected"}, {60000, 5000}, up},
        {"an alternative HTTPS proxy, direct again, then the HTTPS tunnel without a second search",
         ALL_CONNECTION_MODI,
         {sshFails(hx::sl_ConnectionClosedByProxy), found(), sshFails(hx::sl_UnsupportedProxyAuthType), tunnelUp(),
          sshUp()},
         {1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 8, 9, 15, 20}, {"connected"}, {60000, 60000, 5000}, up},
        {"HTTPS tunnel fails, HTTP route found, HTTP tunnel", ALL_CONNECTION_MODI,
         {sshFails(kRefused), notFound(), tunnelEnds(kTunnelError), found(), tunnelUp(), sshUp()},
         {1, 2, 3, 4, 5, 7, 8, 9, 17, 10, 11, 12, 14, 15, 20}, {"connected"}, {60000, 5000}, up},
        {"ssh through the HTTPS tunnel fails: stop, wait for its end, then the HTTP tunnel", ALL_CONNECTION_MODI,
         {sshFails(kRefused), notFound(), tunnelUp(), sshFails(kRefused), tunnelEnds(kTunnelError), notFound(),
          tunnelUp(), sshUp()},
         {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 10, 11, 13, 14, 15, 20}, {"connected"}, {60000, 5000, 5000}, up},
        {"a gateway that always fails: three retries, then 100211", ALL_CONNECTION_MODI,
         {sshFails(kRefused), notFound(), tunnelEnds(kTunnelError), notFound(), tunnelEnds(kTunnelError),
          sshFails(kRefused), notFound(), tunnelEnds(kTunnelError), sshFails(kRefused), notFound(),
          tunnelEnds(kTunnelError), sshFails(kRefused), notFound(), tunnelEnds(kTunnelError)},
         repeat({{1, 2, 3, 4, 5, 7, 8, 9, 17, 10, 11, 13, 14}, kRetry, kRetry, kRetry, {18, 21}}),
         {"failed " + text(hx::sl_UnknownNetworkProperties)}, std::vector<unsigned>(4, 60000), failed},
        {"wrong ssh key ends at once", ALL_CONNECTION_MODI, {sshFails(hx::sl_WrongSSHTunnelCredentials)},
         {1, 2, 3, 21}, {"failed " + text(hx::sl_WrongSSHTunnelCredentials)}, {60000}, failed},
        {"disconnect while ssh connects", ALL_CONNECTION_MODI, {userDisconnects()}, {1, 2, 22},
         {"failed " + text(hx::sl_DisconnectByUser)}, {60000}, failed},
        {"a proxy that wants a login ends the HTTPS search", ALL_CONNECTION_MODI,
         {sshFails(kRefused), notFound(hx::sl_WrongProxyCredentials)}, {1, 2, 3, 4, 5, 7, 21},
         {"failed " + text(hx::sl_WrongProxyCredentials)}, {60000}, failed},
        {"no internet for HTTPS: the HTTP route, which needs the user", ALL_CONNECTION_MODI,
         {sshFails(kRefused), notFound(hx::sl_NotConnectedToInternet), notFound(hx::sl_NotConnectedToInternet)},
         {1, 2, 3, 4, 5, 7, 10, 11, 13, 21}, {"failed " + text(hx::sl_NotConnectedToInternet)}, {60000}, failed},
        {"HTTP modes only: no direct ssh", MODI_FOR_HTTP, {found(), tunnelUp(), sshUp()}, {1, 10, 11, 12, 14, 15, 20},
         {"connected"}, {5000}, up},
        // Both changes are announced after the attempt has ended, so both observers see it ended.
        {"no mode allowed fails at once with the last error", UNDEFINED_MODE, {}, {1, 10, 21},
         {"failed " + text(hx::NoError)}, {}, {0, 0}},
        {"HTTPS tunnel lost, ssh loss first: HTTP tunnel, connected throughout", ALL_CONNECTION_MODI,
         {sshFails(kRefused), notFound(), tunnelUp(), sshUp(), sshFails(kLost), tunnelEnds(kTunnelError), notFound(),
          tunnelUp(), sshUp()},
         repeat({kHttpsTunnelUp, {16, 17, 10, 11, 13, 14, 15, 20}}), {"connected", "connected"},
         {60000, 5000, 5000}, up},
        {"HTTPS tunnel lost, tunnel end first: disconnected", ALL_CONNECTION_MODI,
         {sshFails(kRefused), notFound(), tunnelUp(), sshUp(), tunnelEnds(kTunnelError), sshFails(kLost)},
         repeat({kHttpsTunnelUp, {17, 16, 22}}), {"connected", "failed " + text(hx::sl_UnknownNetworkProperties)},
         {60000, 5000}, lost},
        {"HTTP tunnel lost, ssh loss first: disconnected", ALL_CONNECTION_MODI,
         {sshFails(kRefused), notFound(), tunnelEnds(kTunnelError), notFound(), tunnelUp(), sshUp(), sshFails(kLost),
          tunnelEnds(kRefused)},
         repeat({kHttpTunnelUp, {16, 18, 22}}), {"connected", "failed " + text(kLost)}, {60000, 5000}, lost},
        {"HTTP tunnel lost, tunnel end first: disconnected", ALL_CONNECTION_MODI,
         {sshFails(kRefused), notFound(), tunnelEnds(kTunnelError), notFound(), tunnelUp(), sshUp(),
          tunnelEnds(kRefused), sshFails(kLost)},
         repeat({kHttpTunnelUp, {18, 16, 22}}), {"connected", "failed " + text(kRefused)}, {60000, 5000}, lost},
        {"disconnect while a tunnel connection stands: both reports end it", ALL_CONNECTION_MODI,
         {sshFails(kRefused), notFound(), tunnelUp(), sshUp(), userDisconnects(), tunnelEnds(hx::sl_DisconnectByUser)},
         repeat({kHttpsTunnelUp, {22, 22}}),
         {"connected", "failed " + text(hx::sl_DisconnectByUser), "failed " + text(hx::sl_DisconnectByUser)},
         {60000, 5000}, lost},
    };
    return table;
}

} // namespace

TEST(SSHNetwork, EveryRoadThroughTheStatesEndsAsItShould)
{
    std::set<int> visited;
    for (const Road& road : roads()) {
        SCOPED_TRACE(road.name);
        Rig rig(road.modes);
        rig.connect();
        rig.play(road.steps);
        // The history keeps the newest 30 transitions.
        const std::vector<int> expected(road.states.size() > 30 ? road.states.end() - 30 : road.states.begin(),
                                        road.states.end());
        EXPECT_EQ(rig.states(), expected);
        EXPECT_EQ(rig.outcomes, road.outcomes);
        EXPECT_EQ(rig.keepAlive, road.keepAlive);
        EXPECT_EQ(rig.mainStates, road.mainStates);
        visited.insert(road.states.begin(), road.states.end());
    }
    EXPECT_EQ(visited.size(), 22u) << "every state but Idle, which only starts an attempt";
}

// Frozen process clock for one test, so that deadlines and durations are exact.
class FrozenClock {
public:
    FrozenClock() { hx::time::test_clock::freeze(true); }
    ~FrozenClock() { hx::time::test_clock::freeze(false); }
    void advanceMs(uint64_t ms) { hx::time::test_clock::advance(ms * 1000); }
};

TEST(SSHNetwork, KeepAliveComesBeforeEachSshConnectWhoseTimeOutTheDeadlineBounds)
{
    FrozenClock clock;
    Rig rig;
    rig.connect(10000);
    clock.advanceMs(7000);
    rig.play({sshFails(kRefused), notFound(), tunnelUp()});
    EXPECT_EQ(rig.events, (std::vector<std::string>{"keep-alive 60000", "ssh server.example:2222 in 4000 ms",
                                                    "keep-alive 5000", "ssh 127.0.0.1:16000 in 3000 ms"}));
    ASSERT_EQ(rig.http->gateways, std::vector<std::string>{Url("https://server.example:443").toString()});
    EXPECT_EQ(rig.http->destinations, std::vector<std::string>{"127.0.0.1:443"});
    ASSERT_EQ(rig.ssh->connects.size(), 2u);
    const SubstituteSshTunnel::Connect& tunnelled = rig.ssh->connects[1];
    EXPECT_EQ(tunnelled.server.getLogin(), "deploy");
    EXPECT_EQ(tunnelled.server.getClientPrivateKey(), "-----BEGIN KEY-----");
    EXPECT_EQ(tunnelled.hostKeyAlias, "server.example") << "the server's host key, not the tunnel entry's";
    EXPECT_TRUE(tunnelled.proxy.equals(ProxyProperty())) << "ssh through a tunnel uses no proxy of its own";
    rig.run([&] {
        const SSH_Network::ConnectionProperties properties = rig.network->lastConnectionProperties();
        EXPECT_EQ(properties.mTunnelEntry.toStringAsIP(), "127.0.0.1:16000");
        EXPECT_EQ(properties.mHTTP_Server.toString(), Url("http://server.example:80").toString());
        EXPECT_EQ(rig.manager.getLastUsedRoute().mMode, HTTP_POST);
    });
}

TEST(SSHNetwork, PastTheDeadlineSshConnectsGetNoTimeAndTheStartIsLogged)
{
    test_support::ConsoleLog log(31);
    FrozenClock clock;
    Rig rig;
    rig.connect(0);
    clock.advanceMs(20);
    rig.play({sshFails(kRefused), notFound(), tunnelUp()});
    ASSERT_EQ(rig.ssh->connects.size(), 2u);
    EXPECT_EQ(rig.ssh->connects[0].timeoutMs, 0u);
    EXPECT_EQ(rig.ssh->connects[1].timeoutMs, 0u) << "the tunnel is still started";
    const std::string written = log.take();
    EXPECT_NE(written.find("starts 20 ms past the attempt's deadline"), std::string::npos) << written;
}

TEST(SSHNetwork, ASecondConnectWhileConnectingIsLoggedAndChangesNothing)
{
    test_support::ConsoleLog log(31);
    Rig rig;
    rig.connect();
    const std::vector<int> before = rig.states();
    rig.run([&] {
        rig.network->connect(Rig::sshServer(), Url("http://other:80"), Url("https://other:443"),
                             [&] { rig.outcomes.push_back("second connected"); },
                             [&](hx::ErrorID) { rig.outcomes.push_back("second failed"); }, 1000);
    });
    EXPECT_NE(log.take().find("SSH_Network is in wrong state for calling connect."), std::string::npos);
    EXPECT_EQ(rig.states(), before);
    rig.play({sshUp()});
    EXPECT_EQ(rig.outcomes, std::vector<std::string>{"connected"});
    EXPECT_EQ(rig.ssh->connects.size(), 1u);
}

TEST(SSHNetwork, LastErrorIsTheOwnCodeElseTheSshTunnels)
{
    Rig rig;
    rig.run([&] {
        rig.ssh->ownError = hx::sl_ServerNotFound;
        EXPECT_EQ(rig.network->lastError(), hx::sl_ServerNotFound);
        rig.network->set(hx::sl_WrongProxyCredentials);
        EXPECT_EQ(rig.network->lastError(), hx::sl_WrongProxyCredentials);
        rig.network->merge(hx::sl_ConnectionRefused);
        EXPECT_EQ(rig.network->lastError(), hx::sl_WrongProxyCredentials) << "the first code stays";
    });
}

TEST(SSHNetwork, DisconnectStopsTheRouteSearchOnTheNetworksOwnManager)
{
    Rig rig;
    rig.connect();
    rig.play({sshFails(kRefused)});
    ASSERT_EQ(rig.manager.searches.size(), 1u);
    rig.play({userDisconnects(), notFound(hx::hx_UserCanceldAction)});
    EXPECT_EQ(rig.manager.stopped, std::vector<ConnectionSettingsManager::DetectionJobInterface*>{rig.manager.job()});
    EXPECT_EQ(rig.http->stops, std::vector<hx::ErrorID>{hx::sl_DisconnectByUser});
    EXPECT_EQ(rig.outcomes, std::vector<std::string>{"failed " + text(hx::sl_DisconnectByUser)});
    EXPECT_EQ(rig.states().back(), SSH_Network::OnDisconnected);
}

// A reconnect: the service disconnects and connects again as soon as the first report of the
// standing tunnel connection came; the tunnel's own end comes later, within the new attempt.
TEST(SSHNetwork, AReplacedAttemptsLateTunnelEndTouchesNeitherTheNewAttemptNorItsRecords)
{
    Rig rig;
    rig.connect();
    rig.play({sshFails(kRefused), notFound(), tunnelUp(), sshUp(), userDisconnects()});
    rig.connect();
    const std::vector<int> before = rig.states();
    rig.play({tunnelEnds(hx::sl_DisconnectByUser)});
    EXPECT_EQ(rig.states(), before) << "the replaced attempt's report is no transition";
    rig.run([&] {
        EXPECT_TRUE(rig.network->isConnecting());
        EXPECT_EQ(rig.network->lastError(), hx::NoError);
        EXPECT_TRUE(rig.network->lastConnectionProperties().mTunnelEntry.getServer().empty());
        EXPECT_EQ(rig.manager.getLastUsedRoute().mMode, DIRECT_SSL);
    });
    rig.play({sshFails(hx::sl_WrongSSHTunnelCredentials)});
    EXPECT_EQ(rig.outcomes, (std::vector<std::string>{"connected", "failed " + text(hx::sl_DisconnectByUser),
                                                      "failed " + text(hx::sl_WrongSSHTunnelCredentials)}));
}

TEST(SSHNetwork, AnExitThatHangsFor15SecondsKillsTheSshProcesses)
{
    test_support::SteppedTimer timer;
    Rig rig;
    int done = 0;
    rig.run([&] { rig.network->exit([&] { ++done; }); });
    timer.ticks(15000 / 16 + 2);
    rig.run([] {});
    EXPECT_EQ(done, 1);
    EXPECT_EQ(rig.ssh->kills, 0) << "an exit in time kills nothing";

    Rig hanging;
    hanging.ssh->hangOnExit = true;
    hanging.run([&] { hanging.network->exit([&] { ++done; }); });
    timer.ticks(14900 / 16);
    hanging.run([] {});
    EXPECT_EQ(hanging.ssh->kills, 0);
    timer.ticks(200 / 16);
    hanging.run([] {});
    EXPECT_EQ(hanging.ssh->kills, 1);
    EXPECT_EQ(done, 1) << "done still means both tunnels have finished";
}

TEST(SSHNetwork, AnAbandonedNetworkKillsItsSshProcessesAtOnceAndOnlyOnce)
{
    test_support::SteppedTimer timer;
    Rig hanging;
    hanging.ssh->hangOnExit = true;
    int done = 0;
    hanging.run([&] {
        hanging.network->exit([&] { ++done; });
        hanging.network->abandon(); // on the owner thread, which runs no queued call meanwhile
        EXPECT_EQ(hanging.ssh->kills, 1);
    });
    timer.ticks(15000 / 16 + 2);
    hanging.run([] {});
    EXPECT_EQ(hanging.ssh->kills, 1) << "the exit guard kills nothing more";
    EXPECT_EQ(done, 0);

    Rig exited;
    exited.run([&] {
        exited.network->exit([&] { ++done; });
        exited.network->abandon();
    });
    EXPECT_EQ(exited.ssh->kills, 0) << "a network that has exited kills nothing";
}

TEST(SSHNetwork, ConnectStatesPrintByNameAndReadBack)
{
    const auto printed = [](int value) {
        std::ostringstream os;
        os << static_cast<State>(value);
        return os.str();
    };
    EXPECT_EQ(printed(0), "Idle");
    EXPECT_EQ(printed(10), " TryEtablishHTTP_Tunnel");
    EXPECT_EQ(printed(22), "OnDisconnected");
    EXPECT_EQ(printed(23), "unknown ConnectState id (23)");
    std::istringstream known("OnConnectSuccess");
    State read = SSH_Network::Idle;
    known >> read;
    EXPECT_EQ(read, SSH_Network::OnConnectSuccess);
    std::istringstream unknown("Connected");
    unknown >> read;
    EXPECT_TRUE(unknown.fail());
    EXPECT_EQ(read, SSH_Network::OnConnectSuccess);
}

TEST(SSHNetwork, EachEndDumpsTheStepsSinceTheLastDumpWithDurationResultAndRoute)
{
    test_support::ConsoleLog log(31);
    FrozenClock clock;
    Rig rig;
    rig.connect();
    clock.advanceMs(250);
    rig.play({sshUp()});
    const std::string first = log.take();
    const size_t head = first.find("SSH_Network::dumpTransitionHistory\n");
    ASSERT_NE(head, std::string::npos) << first;
    const std::string dump = first.substr(head);
    const std::string ok = text(hx::NoError);
    EXPECT_EQ(dump.find("    step: ConnectMain, id: 0, duration: 0 ms, result: " + ok + "\n"
                        "    step: ConnectOverSSH_Tunnel, id: 1, duration: 250 ms, result: " + ok +
                        ", last used route: Route : \n"),
              dump.find("    step: ConnectMain"))
        << dump;
    EXPECT_NE(dump.find("Mode : "), std::string::npos);
    std::ostringstream direct;
    direct << DIRECT_SSL;
    EXPECT_NE(dump.find(direct.str()), std::string::npos) << "the direct route";
    EXPECT_NE(dump.find("    step: OnConnectSuccess, id: 2\n"), std::string::npos) << "the newest without duration";

    clock.advanceMs(1000);
    rig.play({sshFails(kLost)});
    const std::string second = log.take();
    EXPECT_NE(second.find("    step: OnConnectSuccess, id: 2, duration: 1000 ms, result: " + text(kLost) + "\n"),
              std::string::npos)
        << second;
    EXPECT_EQ(second.find("id: 1,"), std::string::npos) << "written before";
    EXPECT_NE(second.find("    step: OnDisconnected, id: 4\n"), std::string::npos);
}

TEST(SSHNetwork, TheHistoryKeepsTheNewest30TransitionsAndDumpsEachOnce)
{
    FrozenClock clock; // every duration reads 0 ms, however loaded the machine
    Rig rig;
    rig.run([&] {
        SSH_Network& network = *rig.network;
        for (int step = 0; step < 31; ++step)
            network.logTransition(hx::NoError, static_cast<State>(1 + step % 2));
        SSH_Network::History history(1, SSH_Network::StateLog(hx::sl_WrongState, SSH_Network::RetryConnect, 99));
        network.getStateHistory(history);
        ASSERT_EQ(history.size(), 31u) << "appended after what was there";
        EXPECT_EQ(history.front().mStep, 99);
        EXPECT_EQ(history[1].mStep, 1);
        EXPECT_EQ(history.back().mStep, 30);

        std::ostringstream first;
        network.dumpTransitionHistory(first);
        EXPECT_EQ(first.str().find("id: 0,"), std::string::npos) << "step 0 is gone, never dumped";
        EXPECT_EQ(first.str().rfind("step: ConnectOverSSH_Tunnel, id: 1, duration: 0 ms", 0), 0u) << first.str();
        std::ostringstream second;
        network.dumpTransitionHistory(second);
        EXPECT_EQ(second.str(), "step: ConnectMain, id: 30") << "only the newest, again incomplete";

        EXPECT_TRUE(network.logContainsState(SSH_Network::ConnectMain));
        EXPECT_FALSE(network.logContainsState(SSH_Network::OnConnectFailed));
        EXPECT_TRUE(network.findFirstOf(SSH_Network::OnConnectFailed) == network.historyEnd());
        EXPECT_EQ(network.findFirstOf(SSH_Network::ConnectOverSSH_Tunnel)->mStep, 1);
        network.resetTransitionHistory();
        network.logTransition(hx::NoError, SSH_Network::ConnectMain);
        SSH_Network::History fresh;
        network.getStateHistory(fresh);
        EXPECT_EQ(fresh.back().mStep, 31) << "the step count goes on";
    });
}

TEST(SSHNetwork, ARouteThatOnceHadATunnelStaysHttpPostAfterADirectRetry)
{
    Rig rig;
    rig.connect();
    rig.play({sshFails(kRefused), notFound(), tunnelEnds(kTunnelError), notFound(), tunnelUp(), sshFails(kRefused),
              tunnelEnds(kTunnelError), sshUp()});
    EXPECT_EQ(rig.outcomes, std::vector<std::string>{"connected"});
    rig.run([&] {
        SSH_Network::History history;
        rig.network->getStateHistory(history);
        ASSERT_EQ(history.back().mState, SSH_Network::OnConnectSuccess);
        ASSERT_TRUE(history.back().mHasRoute);
        EXPECT_EQ(history.back().mRoute.mMode, HTTP_POST);
        EXPECT_EQ(rig.manager.getLastUsedRoute().mMode, HTTP_POST);
    });
}
