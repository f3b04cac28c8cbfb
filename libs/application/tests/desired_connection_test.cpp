// The desired connection over a scripted server connection and RPC service on a worker thread
// with the stepped timer: the states and retries each failure code leads to, the announcements
// observers see, reconnects after a lost RPC session or changed settings, and cancelled retries.
#include "doubles/ConfigurationDouble.h"
#include "doubles/ConnectionObserver.h"
#include "doubles/ScriptedConnection.h"
#include "domainmodel/online/impl/DesiredConnectionImpl.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/TypeWordTable.h"
#include "service/ServiceRepository.h"
#include "support/ConsoleLog.h"
#include "support/ScriptedRpc.h"
#include "support/SteppedTimer.h"
#include "support/Worker.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <vector>

using application::dm::CurrentOnlineState;
using application::dm::DesiredConnection;
using application::dm::DesiredConnectionImpl;
using namespace application::dm; // the states

namespace {

// Ticks that passMs500 sends to make a 500 ms retry due. Tests that count attempts also rely on
// one such run not covering two retry periods.
constexpr int kTicksTo500Ms = 32;

using Observer = test_support::ConnectionObserver;
using Seen = Observer::Seen;

class DesiredConnectionTest : public testing::Test {
protected:
    ~DesiredConnectionTest() override
    {
        // Everything was made on the worker and is taken down there. The observer goes before the
        // two objects it watches, the desired connection before its repository, and the repository
        // before the services it was created with.
        worker.run([this] {
            observer.reset();
            desired.reset();
            delete objects;
            delete services;
            config.reset();
            net.reset();
            rpc.reset();
        });
    }

    // The object as start-up makes it, with the configuration's desired state and the auto-
    // detection flag given; its queued first notifications have run when this returns.
    void create(CurrentOnlineState wanted, bool autodetect = true)
    {
        worker.run([&] {
            services = new service::ServiceRepository;
            net = SmartPtr<test_support::ScriptedConnection>(new test_support::ScriptedConnection);
            rpc = SmartPtr<test_support::ScriptedRpc>(new test_support::ScriptedRpc);
            // Both scripted services are registered before the repository and the desired
            // connection exist. The fixture keeps its own pointers to the same objects, to script
            // them and read their log.
            services->registerType(service::NetworkConnectionService::cTypeName, SmartPtr<service::Service>(net.get()));
            services->registerType(service::RpcService::cTypeName, SmartPtr<service::Service>(rpc.get()));
            objects = application::service::DO_Repository::createIsolated_Repository(services);
            objects->localRepository().creator().registerType<test_support::ConfigurationDouble>();
            objects->localRepository().creator().registerType<DesiredConnectionImpl>();
            // The configuration is created and filled before the desired connection is requested,
            // because that object acts on the desired state and the server settings from its first
            // notifications on.
            config = objects->instance<test_support::ConfigurationDouble>();
            config->desired = wanted;
            config->server = Url_w_SSH_Auth("server.melko.test", 22, "first");
            config->network.autodetect = autodetect;
            config->cached.addr = {"cached.proxy", 3128};
            // Requested by its interface, as other code would, then cast to the implementation
            // because the tests also read reconnectService, which shows whether a retry is
            // pending.
            SmartPtr<DesiredConnection> made = objects->instance<DesiredConnection>();
            desired = SmartPtr<DesiredConnectionImpl>(dynamic_cast<DesiredConnectionImpl*>(made.get()));
            // Attached in the same step that creates the object, so the observer is in place
            // before the queued first notifications run.
            observer = std::make_unique<Observer>(desired.get(), config.get());
        });
        settle();
    }
    void settle()
    {
        // A notification can queue further ones. Several empty turns let them run out before the
        // test thread reads the results.
        for (int turn = 0; turn < 4; ++turn)
            worker.run([] {});
    }
    // Runs one step and then what it set off. Tests that must look at the direct result of a call
    // use worker.run instead.
    void onWorker(const std::function<void()>& step)
    {
        worker.run(step);
        settle();
    }
    void passMs500()
    {
        // The stepped timer moves only by this call, so a pending retry cannot go out while a test
        // is still checking the state before it.
        stepped.ticks(kTicksTo500Ms);
        settle();
    }
    // Needs at least one announcement, since back on an empty vector is undefined.
    Seen lastSeen() const { return observer->seen.back(); }

    test_support::SteppedTimer stepped;
    test_support::Worker worker{"main"};
    service::ServiceRepository* services = nullptr;
    application::service::DO_Repository* objects = nullptr;
    SmartPtr<test_support::ScriptedConnection> net;
    SmartPtr<test_support::ScriptedRpc> rpc;
    SmartPtr<test_support::ConfigurationDouble> config;
    SmartPtr<DesiredConnectionImpl> desired;
    std::unique_ptr<Observer> observer;
};

} // namespace

TEST_F(DesiredConnectionTest, ConnectsOnceWithTheConfiguredParametersWhenTheConfigurationWantsOnline)
{
    create(ONLINE);
    // An ASSERT and not an EXPECT, because the next line reads the first element.
    ASSERT_EQ(net->connects.size(), 1u);
    const auto& sent = net->connects[0];
    EXPECT_EQ(sent.server.getServer(), "server.melko.test");
    EXPECT_EQ(sent.server.getFirstKey(), "first");
    EXPECT_TRUE(sent.proxy.autodetect);
    // The configured proxy settings and the cached ones travel side by side, the cached ones as
    // the alternative.
    EXPECT_EQ(sent.alternativeProxy.addr.host, "cached.proxy");
    EXPECT_EQ(desired->getCurrentConnectionState(), CONNECTING);
    EXPECT_EQ(desired->getDesiredConnectionState(), ONLINE);
    EXPECT_EQ(desired->getType(), "DesiredConnection");
    EXPECT_EQ(desired->getVersion(), "1.0");
}

TEST_F(DesiredConnectionTest, CreatedWhileTheConfigurationWantsOfflineSendsNothing)
{
    create(OFFLINE);
    EXPECT_TRUE(net->log.empty());
    EXPECT_EQ(desired->getCurrentConnectionState(), OFFLINE);
    EXPECT_EQ(desired->lastError(), hx::NoError);
}

// Each failure of a connect, by code and auto-detection: the state and error observers read
// and whether a new attempt goes out 500 ms later.
TEST_F(DesiredConnectionTest, EachFailureCodeLeadsToItsStateAndRetry)
{
    // The last field tells whether a retry is pending after the failure, and thus whether the
    // second connect is expected.
    struct Case {
        hx::ErrorID error;
        bool autodetect;
        CurrentOnlineState state;
        bool retries;
    };
    // Auto-detection matters only for unknown network properties: with it a new attempt may find
    // other settings, without it the user has to act. Wrong credentials and a version mismatch are
    // not retried, a closed connection is in both modes. NoError also ends OFFLINE without a
    // retry.
    const Case cases[] = {
        {hx::sl_UnknownNetworkProperties, true, NEED_USER_INPUT, true},
        {hx::sl_UnknownNetworkProperties, false, NEED_USER_INPUT, false},
        {hx::sl_WrongProxyCredentials, true, NEED_USER_INPUT, false},
        {hx::sl_WrongProxyCredentials, false, NEED_USER_INPUT, false},
        {hx::sl_WrongCredentials, true, NEED_USER_INPUT, false},
        {hx::sl_WrongSSHTunnelCredentials, false, NEED_USER_INPUT, false},
        {hx::sl_ServerVersionMismatch, true, OFFLINE, false},
        {hx::NoError, true, OFFLINE, false},
        {hx::sl_ConnectionClosed, true, OFFLINE, true},
        {hx::sl_ConnectionClosed, false, OFFLINE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.error << " autodetect " << c.autodetect);
        // Each case gets fresh objects, so the log starts empty and the first connect is counted
        // as 1.
        create(ONLINE, c.autodetect);
        onWorker([&] { net->fail(c.error); });
        EXPECT_EQ(lastSeen().current, c.state);
        EXPECT_EQ(lastSeen().error, c.error);
        EXPECT_EQ(desired->reconnectService() != nullptr, c.retries);
        passMs500();
        // Two connects are the one from create and one retry. Cases without a retry stay at 1.
        EXPECT_EQ(net->connects.size(), c.retries ? 2u : 1u);
        if (c.retries) {
            EXPECT_EQ(lastSeen().current, CONNECTING);
        }
        // The retry has had no answer yet. A second period without a further connect shows that
        // the timer does not repeat by itself.
        passMs500();
        EXPECT_EQ(net->connects.size(), c.retries ? 2u : 1u) << "one attempt per failure";
        // Takes down what the next create replaces, in the same order as the destructor. The raw
        // pointers would otherwise be overwritten and their objects leak.
        worker.run([&] {
            observer.reset();
            desired.reset();
            delete objects;
            delete services;
        });
    }
    // After the last case both pointers refer to deleted objects. The fixture's destructor deletes
    // them again, which does nothing on null.
    objects = nullptr;
    services = nullptr;
}

// The change is logged at its fixed place with the desired state and the error.
TEST_F(DesiredConnectionTest, WhileConnectingTheStateCarriesThePreviousError)
{
    create(ONLINE);
    onWorker([&] { net->fail(hx::sl_ConnectionClosed); });
    passMs500();
    // Capturing starts only after the failure and the retry, so their records cannot be taken for
    // the one checked here.
    test_support::ConsoleLog log(hx::LogProfile);
    onWorker([&] { net->notifyChange(); }); // connecting again, last error still the old one
    EXPECT_EQ(lastSeen().current, CONNECTING);
    EXPECT_EQ(lastSeen().error, hx::sl_ConnectionClosed);
    // The record is looked up by the place text, number included, so this text must match the
    // place the implementation logs with.
    EXPECT_EQ(test_support::recordAt(log.stop(), "libs/application/src/domainmodel/online/impl/DesiredConnectionImpl(122)"),
              "onConnectionChanged - desired state: ONLINE error: sl_ConnectionClosed");
}

TEST_F(DesiredConnectionTest, SuccessCachesTheUsedProxyBeforeObserversSeeOnlineAndCancelsARetry)
{
    create(ONLINE);
    onWorker([&] { net->fail(hx::sl_ConnectionClosed); });
    ASSERT_NE(desired->reconnectService(), nullptr);
    onWorker([&] {
        // The used proxy is set before the success is announced, because the handler copies it
        // into the configuration at that moment.
        net->usedProxy.addr = {"used.proxy", 8080};
        net->succeed();
    });
    EXPECT_EQ(lastSeen().current, ONLINE);
    EXPECT_EQ(lastSeen().error, hx::NoError);
    // The observer noted the number of cache writes when it saw ONLINE. The value 1 shows that the
    // proxy was stored before the announcement and not after it.
    EXPECT_EQ(lastSeen().cachedWrites, 1u);
    EXPECT_EQ(config->cached.addr.host, "used.proxy");
    EXPECT_EQ(desired->reconnectService(), nullptr);
    // The time at which the cancelled retry would have been due passes without a second connect.
    passMs500();
    EXPECT_EQ(net->connects.size(), 1u);
}

TEST_F(DesiredConnectionTest, ContinuedFailuresRetryEvery500MsAndClearTheCacheOncePer60000Ms)
{
    create(ONLINE);
    std::vector<std::string> expected{"connect"};
    // Three failures, each followed by its retry, give four connects in a row. The cache is not
    // cleared, as the test clock has not moved by a minute.
    for (int attempt = 0; attempt < 3; ++attempt) {
        onWorker([&] { net->fail(hx::sl_ConnectionClosed); });
        passMs500();
        expected.push_back("connect");
    }
    EXPECT_EQ(net->log, expected);
    // 60000 ms in the microseconds of the test clock.
    hx::time::test_clock::advance(60000ull * 1000);
    onWorker([&] { net->fail(hx::sl_ConnectionClosed); });
    passMs500();
    // The first failure after the minute clears the cache before its retry and starts a new
    // period. This one falls into that period, so the log ends with one clearing and two connects.
    onWorker([&] { net->fail(hx::sl_ConnectionClosed); });
    passMs500();
    expected.insert(expected.end(), {"clear cache", "connect", "connect"});
    EXPECT_EQ(net->log, expected);
}

TEST_F(DesiredConnectionTest, TheSameDesiredStateTwiceDoesNothing)
{
    create(ONLINE);
    // Counting announcements catches a needless notification, which the connection log alone would
    // not show.
    const size_t announcements = observer->seen.size();
    onWorker([&] { desired->setDesiredConnectionState(ONLINE); });
    EXPECT_EQ(observer->seen.size(), announcements);
    EXPECT_EQ(net->log, std::vector<std::string>{"connect"});
}

TEST_F(DesiredConnectionTest, DesiredConnectingAnnouncesButNeitherConnectsNorFollowsTheService)
{
    create(OFFLINE);
    onWorker([&] { desired->setDesiredConnectionState(CONNECTING); });
    ASSERT_FALSE(observer->seen.empty());
    EXPECT_EQ(lastSeen().desired, CONNECTING);
    EXPECT_TRUE(net->log.empty());
    // The service reports success, but the current state follows it only when ONLINE is wanted, so
    // it stays OFFLINE.
    onWorker([&] { net->succeed(); });
    EXPECT_EQ(desired->getCurrentConnectionState(), OFFLINE);
}

TEST_F(DesiredConnectionTest, ConfigurationTurningOfflineCancelsAPendingRetryAndDisconnects)
{
    create(ONLINE);
    // Leaves a retry pending, so that the change to OFFLINE has something to cancel.
    onWorker([&] { net->fail(hx::sl_ConnectionClosed); });
    onWorker([&] { config->setDesiredOnlineState(OFFLINE); });
    EXPECT_EQ(desired->reconnectService(), nullptr);
    EXPECT_EQ(lastSeen().current, OFFLINE);
    // Going offline by choice also clears the error of the earlier failure, so observers do not
    // show an old problem.
    EXPECT_EQ(lastSeen().error, hx::NoError);
    passMs500();
    // The retry's time has passed, and the log holds only the first connect and the disconnect.
    EXPECT_EQ(net->log, (std::vector<std::string>{"connect", "disconnect"}));
    // Later changes of the service keep it OFFLINE.
    onWorker([&] { net->succeed(); });
    EXPECT_EQ(desired->getCurrentConnectionState(), OFFLINE);
}

TEST_F(DesiredConnectionTest, ALostRpcSessionWhileOnlineAnnouncesConnectingOnceAndConnectsAgain)
{
    create(ONLINE);
    onWorker([&] { rpc->setConnected(false); }); // inactive as before: nothing
    // Both are needed before the loss counts: the connection must be ONLINE and the RPC session
    // must have been active.
    onWorker([&] { net->succeed(); });
    onWorker([&] { rpc->setConnected(true); });
    const size_t before = observer->seen.size();
    onWorker([&] { rpc->setConnected(false); });
    // Disconnecting and connecting again are two commands but give a single announcement, so
    // observers go straight from ONLINE to CONNECTING.
    ASSERT_EQ(observer->seen.size(), before + 1);
    EXPECT_EQ(lastSeen().current, CONNECTING);
    EXPECT_EQ(net->log, (std::vector<std::string>{"connect", "disconnect", "connect"}));
}

TEST_F(DesiredConnectionTest, ALostRpcSessionWhileNotOnlineChangesNothing)
{
    create(ONLINE);
    onWorker([&] { rpc->setConnected(true); });
    onWorker([&] { rpc->setConnected(false); }); // current state CONNECTING
    // Wrong proxy credentials lead to a state without a retry, so a second connect in the log
    // could come only from the RPC changes.
    onWorker([&] { net->fail(hx::sl_WrongProxyCredentials); });
    onWorker([&] { rpc->setConnected(true); });
    onWorker([&] { rpc->setConnected(false); }); // NEED_USER_INPUT
    EXPECT_EQ(net->log, std::vector<std::string>{"connect"});
    EXPECT_EQ(desired->getCurrentConnectionState(), NEED_USER_INPUT);
}

TEST_F(DesiredConnectionTest, ReconnectsOnlyWhenTheServerUrlOrNetworkSettingsChanged)
{
    create(ONLINE);
    bool reconnected = true;
    // The settings are those of the connect made by create, so there is nothing to apply.
    worker.run([&] { reconnected = desired->reconnectIfSettingsChanged(); });
    EXPECT_FALSE(reconnected);
    // The SSH key material is not compared, nor are the cached settings.
    sl::Url_w_SSH_Auth withKey(config->server.get());
    // Only the key differs in this copy; server and port stay as they were.
    withKey.setClientPrivateKey("another key");
    worker.run([&] {
        config->server = Url_w_SSH_Auth(withKey);
        config->cached.addr.port = 1;
        reconnected = desired->reconnectIfSettingsChanged();
    });
    EXPECT_FALSE(reconnected);
    EXPECT_EQ(net->log, std::vector<std::string>{"connect"});
    worker.run([&] {
        // One changed port in the network settings is enough to count as a change.
        config->network.addr.port = 3129;
        reconnected = desired->reconnectIfSettingsChanged();
    });
    EXPECT_TRUE(reconnected);
    // The log is read without settling first: both commands go out inside the call itself.
    EXPECT_EQ(net->log, (std::vector<std::string>{"connect", "disconnect", "connect"}));
    worker.run([&] { reconnected = desired->reconnectIfSettingsChanged(); });
    EXPECT_FALSE(reconnected) << "the new settings were taken over";
    // While the desired state is not ONLINE a change waits for the next connect.
    onWorker([&] { config->setDesiredOnlineState(OFFLINE); });
    worker.run([&] {
        // The port differs again, but with OFFLINE wanted the call returns false and opens no
        // connection.
        config->network.addr.port = 3130;
        reconnected = desired->reconnectIfSettingsChanged();
    });
    EXPECT_FALSE(reconnected);
}

TEST(DesiredConnectionTypeWord, MatchesItsRowOfTheTypeWordTable)
{
    const auto* row = application::service::typeWordRow("DesiredConnection");
    ASSERT_TRUE(row);
    // Made directly, without a repository, since version and behaviour can be read from a bare
    // object.
    SmartPtr<DesiredConnectionImpl> sample(new DesiredConnectionImpl);
    // Version, behaviour and class name are kept both in the class and in the table, so a change
    // to one needs the same change in the other.
    EXPECT_EQ(sample->getVersion(), row->version);
    EXPECT_EQ(sample->getBehaviour(), row->behaviour);
    EXPECT_STREQ(row->className, "DesiredConnectionImpl");
}
