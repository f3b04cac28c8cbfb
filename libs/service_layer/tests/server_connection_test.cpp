// The server connection over a substitute SSH network on a worker thread: the servers an
// attempt is given, how connect requests are answered in each state (also before and after a
// failed initialisation), a lost connection, the proxy settings pushed into the connection
// settings manager, and the keep-alive period.
#include "network/ConnectionOverServerService.h"
#include "rpc/KeepAliveService.h"
#include "service/ServiceRepository.h"

#include "support/ConnectAnswers.h"
#include "support/SteppedTimer.h"
#include "support/SubstituteSSH_Network.h"
#include "support/Worker.h"

#include "transport/ConnectionSettingsManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using service::ConnectionOverServerService;
using service::ProxySettings;
using sl::ConnectionSettingsManager;
using test_support::SubstituteSSH_Network;

namespace {

// Hands the service a factory that makes the substitute network. The cast in network() relies on
// this factory being the one source of the network object, so both must change together.
class TestableConnection : public ConnectionOverServerService {
public:
    TestableConnection() : ConnectionOverServerService([] { return new SubstituteSSH_Network; }) {}
    SubstituteSSH_Network& network() const { return *static_cast<SubstituteSSH_Network*>(getSSH_Network()); }
};

// Derives from CallBack so that it can be connected to the change event. The count is a plain int
// without a lock, which is why changesOf() resets and reads it on the worker.
struct ChangeCounter : hx::delegate::CallBack {
    void onChange() { ++changes; }
    int changes = 0;
};

// An empty login stands for a request that names none; the first case of the first test shows what
// the attempt then uses.
sl::Url_w_SSH_Auth server(const std::string& text, const std::string& login = "")
{
    return sl::Url_w_SSH_Auth(sl::Url(text, login, "", ""));
}

// The repository, the connection and its network are created, driven and destroyed on the worker
// thread. Tests read state directly only between calls of onWorker(), when the worker has finished
// what it was given.
class ServerConnection : public ::testing::Test {
protected:
    ServerConnection()
    {
        onWorker([&] {
            repository = new service::ServiceRepository;
            repository->registerType<service::KeepAliveService>();
            repository->registerType<TestableConnection>();
            connection = repository->instance<TestableConnection>();
            connection->getChangeEvent().connect(&counter, &ChangeCounter::onChange);
        });
    }
    ~ServerConnection() override
    {
        // The order matters: the counter leaves the event before it is destroyed as a member, and
        // the fixture gives up its reference to the connection before the repository is deleted.
        onWorker([&] {
            connection->getChangeEvent().disconnect(&counter);
            connection.reset();
            delete repository;
        });
    }
    // Runs fn on the worker, then lets the calls it posted run.
    void onWorker(const boost::function<void()>& fn)
    {
        // A posted call may itself post another, so one empty turn would not be enough. Four turns
        // leave room for a short chain of such calls; a longer chain would need more.
        worker.run(fn);
        for (int turn = 0; turn < 4; ++turn)
            worker.run([] {});
    }
    SubstituteSSH_Network& network() { return connection->network(); }
    void connect(const std::string& tag, const sl::Url_w_SSH_Auth& to = server("https://srv.melko.test"),
                 const ProxySettings& proxy = ProxySettings(), const ProxySettings& alternative = ProxySettings())
    {
        // Success is logged as the bare tag and failure as the tag with the error code, as in "A"
        // and "A:100523", so the log shows the order of the answers as well as their outcome.
        onWorker([&] { connection->connect(to, proxy, alternative, answers.success(tag), answers.failure(tag)); });
    }
    void initialised(hx::ErrorID error = hx::NoError)
    {
        onWorker([&] { network().onInitialized(error); });
    }
    // Counts the changes made by fn and by the calls it posts, since onWorker() lets those run
    // before the count is read. Changes from before the reset are left out.
    int changesOf(const boost::function<void()>& fn)
    {
        onWorker([&] { counter.changes = 0; });
        onWorker(fn);
        int changes = 0;
        onWorker([&] { changes = counter.changes; });
        return changes;
    }

    // Members are destroyed in reverse order, so the timer, declared before the worker, outlives
    // it.
    test_support::SteppedTimer timer;
    test_support::Worker worker{"services"};
    service::ServiceRepository* repository = nullptr;
    SmartPtr<TestableConnection> connection;
    ChangeCounter counter;
    test_support::ConnectAnswers answers;
};

TEST_F(ServerConnection, DerivesTheServersOfAnAttemptFromTheRequest)
{
    struct Case {
        sl::Url_w_SSH_Auth request;
        const char* port;
        const char* login;
    };
    // The domain "corp" and the path are set on purpose: the attempt must not carry the domain,
    // while login, passphrase and both keys must arrive.
    sl::Url_w_SSH_Auth withEverything(sl::Url("https://srv.melko.test:2222/path", "alice", "secret", "corp"));
    withEverything.setClientPrivateKey("client key");
    withEverything.setServerHostKey("host key");
    // Without a port in the request the https default 443 is expected, and without a login
    // "deploy". The second request names both, so 2222 and "alice" must win.
    const Case cases[] = {{server("https://srv.melko.test"), "443", "deploy"}, {withEverything, "2222", "alice"}};
    initialised();
    for (const Case& c : cases) {
        connect("request", c.request);
        onWorker([&] {
            const SubstituteSSH_Network::Connect& attempt = network().connects.back();
            EXPECT_EQ(attempt.sshServer.getSchemeText(), "https");
            EXPECT_EQ(attempt.sshServer.getServer(), "srv.melko.test");
            EXPECT_EQ(attempt.sshServer.getPort(), c.port);
            EXPECT_EQ(attempt.sshServer.getLogin(), c.login);
            EXPECT_EQ(attempt.sshServer.getPassphrase(), c.request.getPassphrase());
            EXPECT_EQ(attempt.sshServer.getDomain(), "");
            EXPECT_EQ(attempt.sshServer.getClientPrivateKey(), c.request.getClientPrivateKey());
            EXPECT_EQ(attempt.sshServer.getServerHostKey(), c.request.getServerHostKey());
            for (const sl::Url* url : {&attempt.httpServer, &attempt.httpsServer})
                EXPECT_EQ(url->getServer(), "srv.melko.test");
            // The request's port applies to the SSH server alone: for the request with 2222 these
            // two still get 80 and 443.
            EXPECT_EQ(attempt.httpServer.getSchemeText() + ":" + attempt.httpServer.getPort(), "http:80");
            EXPECT_EQ(attempt.httpsServer.getSchemeText() + ":" + attempt.httpsServer.getPort(), "https:443");
            EXPECT_EQ(attempt.timeoutMs, 120000u);
            // Failing the attempt frees the connection for the next case; otherwise the second
            // request would meet a pending one and be refused. The error comes back as code 100200
            // in the log.
            attempt.onFailed(hx::sl_ConnectionClosed);
        });
    }
    EXPECT_EQ(answers.log, (std::vector<std::string>{"request:100200", "request:100200"}));
}

TEST_F(ServerConnection, AnswersRequestsByStateAndPostsTheOnesDecidedAtOnce)
{
    connect("A"); // waits for the initialisation
    // B is refused while A goes on waiting, so B's answer is the first in the log.
    connect("B"); // one request is pending already
    EXPECT_TRUE(network().connects.empty());
    initialised();
    ASSERT_EQ(network().connects.size(), 1u);
    EXPECT_TRUE(connection->isConnecting());
    // A is still connecting here, yet C fails with 100245 and not with the 100003 that B got: the
    // missing host is noticed before the pending request.
    connect("C", server("https://:443")); // no host
    onWorker([&] { network().connectAndForward("127.0.0.1:15501"); });
    EXPECT_TRUE(connection->isConnected());
    EXPECT_EQ(connection->localSocks5_IP().toString(), sl::Url("127.0.0.1:15501").toString());
    // Connected: the next request succeeds without any change, posted.
    EXPECT_EQ(changesOf([&] {
                  connection->connect(server("https://srv.melko.test"), ProxySettings(), ProxySettings(),
                                      answers.success("D"), answers.failure("D"));
                  // The log holds B, C and A at this point. D must not be among them yet, because
                  // its answer is posted and runs only after connect() has returned.
                  EXPECT_EQ(answers.log.size(), 3u);
              }),
              0);
    EXPECT_EQ(answers.log, (std::vector<std::string>{"B:100003", "C:100245", "A", "D"}));
}

TEST_F(ServerConnection, AFailedInitialisationAnswersWaitingAndLaterRequestsWithItsError)
{
    connect("A");
    // The error ends A's wait and is remembered, so that B, which arrives later, gets the same
    // code 100523 without an attempt on the network.
    initialised(hx::hx_FileDoesNotExists);
    EXPECT_EQ(connection->state(), ConnectionOverServerService::NOT_INITIALIZED);
    onWorker([&] {
        connection->connect(server("https://srv.melko.test"), ProxySettings(), ProxySettings(), answers.success("B"),
                            answers.failure("B"));
        // Only A's answer is there while connect() is still on the stack; a caller is never called
        // back from inside its own request.
        EXPECT_EQ(answers.log.size(), 1u); // posted, not answered inside connect
    });
    EXPECT_EQ(answers.log, (std::vector<std::string>{"A:100523", "B:100523"}));
    EXPECT_TRUE(network().connects.empty());
}

TEST_F(ServerConnection, ALostConnectionReturnsToInitializedWithTheNetworksErrorAndKeepsTheProxyAddress)
{
    initialised();
    connect("A");
    onWorker([&] { network().connectAndForward("127.0.0.1:15502"); });
    // A's request was answered when the connection came up, so the loss shows as one change event
    // and a new last error, with no second answer in the log.
    EXPECT_EQ(changesOf([&] { network().connects.back().onFailed(hx::hx_UnknownOsNetworkError); }), 1);
    EXPECT_EQ(connection->state(), ConnectionOverServerService::INITIALIZED);
    EXPECT_TRUE(connection->isClosed());
    EXPECT_EQ(connection->lastError(), hx::hx_UnknownOsNetworkError);
    // The address of the ended forwarding stays readable, so a non-empty address is no sign of a
    // standing connection.
    EXPECT_EQ(connection->localSocks5_IP().toString(), sl::Url("127.0.0.1:15502").toString());
    // The same report again changes nothing.
    EXPECT_EQ(changesOf([&] { network().connects.back().onFailed(hx::hx_UnknownOsNetworkError); }), 0);
    // A SOCKS5 forwarding that cannot be opened fails the request.
    connect("B");
    // Two steps make up a connection: the SSH leg reports first, then the SOCKS5 forwarding. B has
    // passed the first and fails at the second, with the forwarding's error.
    onWorker([&] {
        network().connects.back().onConnected();
        network().socksFailed(hx::sl_AddrInUse);
    });
    EXPECT_EQ(answers.log, (std::vector<std::string>{"A", "B:" + std::to_string(hx::sl_AddrInUse)}));
    EXPECT_EQ(connection->lastError(), hx::sl_AddrInUse);
}

// The SSH leg stands but its SOCKS5 port cannot be made (no thread or descriptor for the relay):
// the leg is shut down and the request fails with the forwarding's code once the network has
// ended, so that the next request finds the network free for an attempt of its own.
TEST_F(ServerConnection, AForwardingThatCannotBeMadeShutsTheSshLegDownBeforeTheRequestFails)
{
    initialised();
    connect("A");
    network().reportDisconnect = false; // the end comes later, as from the real network
    onWorker([&] {
        network().connects.back().onConnected();
        network().socksFailed(hx::sl_InsufficientRessources);
    });
    // The failed forwarding has already asked the network to disconnect, but the request stays
    // open until the network reports its end.
    EXPECT_EQ(network().disconnects, 1);
    EXPECT_TRUE(answers.log.empty()) << "answered before the network ended";
    // The network ends with sl_DisconnectByUser, as the service itself asked for the shutdown. The
    // answer and lastError() must still carry the forwarding's error, which is the actual cause.
    onWorker([&] { network().connects.back().onFailed(hx::sl_DisconnectByUser); });
    EXPECT_EQ(answers.log, std::vector<std::string>{"A:" + std::to_string(hx::sl_InsufficientRessources)});
    EXPECT_EQ(connection->state(), ConnectionOverServerService::INITIALIZED);
    EXPECT_EQ(connection->lastError(), hx::sl_InsufficientRessources);

    connect("B");
    // A count of 2 proves that B got an attempt of its own; without this check, back() below could
    // be A's finished attempt.
    ASSERT_EQ(network().connects.size(), 2u);
    onWorker([&] { network().connectAndForward(); });
    EXPECT_EQ(answers.log.back(), "B");
    EXPECT_TRUE(connection->isConnected());
}

TEST_F(ServerConnection, DisconnectEndsTheConnectionThroughTheNetworksReport)
{
    initialised();
    connect("A");
    onWorker([&] { network().connectAndForward(); });
    // The substitute reports the end by itself here, as reportDisconnect is left at its default.
    // That report brings the state back to INITIALIZED and supplies the error.
    onWorker([&] { connection->disconnect(); });
    EXPECT_EQ(network().disconnects, 1);
    EXPECT_EQ(connection->state(), ConnectionOverServerService::INITIALIZED);
    EXPECT_EQ(connection->lastError(), hx::sl_DisconnectByUser);
}

TEST_F(ServerConnection, AConnectRightAfterADisconnectWaitsForItsEndAndConnectsAnew)
{
    initialised();
    connect("A");
    onWorker([&] { network().connectAndForward(); });
    network().reportDisconnect = false; // the end comes later, as from the real network
    onWorker([&] { connection->disconnect(); });
    // B arrives while the old connection is still ending. It must be neither answered as connected
    // nor refused, and no second attempt may start yet, so the log stays at A.
    connect("B");
    EXPECT_FALSE(connection->isConnected());
    EXPECT_EQ(network().connects.size(), 1u);
    EXPECT_EQ(answers.log, std::vector<std::string>{"A"});
    // The late report closes the old connection and at once starts the attempt for the waiting B.
    // Its error belongs to the old connection and must not reach B.
    onWorker([&] { network().connects.back().onFailed(hx::sl_DisconnectByUser); });
    ASSERT_EQ(network().connects.size(), 2u);
    EXPECT_TRUE(connection->isConnecting());
    onWorker([&] { network().connectAndForward(); });
    EXPECT_TRUE(connection->isConnected());
    EXPECT_EQ(answers.log, (std::vector<std::string>{"A", "B"}));
}

TEST_F(ServerConnection, ProxySettingsReachTheManagerOnlyWhenTheyChange)
{
    initialised();
    ConnectionSettingsManager* manager = nullptr;
    onWorker([&] { manager = connection->getSettingsManager(); });
    ASSERT_NE(manager, nullptr);

    // Settings equal to the configuration change neither it nor the strategies.
    manager->setDefaultStrategy(ConnectionSettingsManager::DS_CACHED_PROXY);
    // The strategy set just before serves as a marker: had set() written the unchanged settings
    // again, DS_CACHED_PROXY would have been replaced.
    onWorker([&] { connection->set(ProxySettings(), ProxySettings()); });
    EXPECT_EQ(manager->getDefaultStrategy(), ConnectionSettingsManager::DS_CACHED_PROXY);
    EXPECT_EQ(manager->getAppWideAllowedModi(), sl::ALL_CONNECTION_MODI);

    // A fixed proxy, offroad: only the HTTP modes, no cached or alternative proxy tried.
    ProxySettings fixed;
    fixed.addr = {"proxy.melko.test", 3128};
    fixed.login = {"bob", "corp", "pw"};
    fixed.behaviour.offroad = true;
    fixed.autodetect = false;
    ProxySettings alternative;
    alternative.addr = {"alt.melko.test", 8080};
    // The proxy, the allowed modes and the strategy are all expected to follow from this one call.
    onWorker([&] { connection->set(fixed, alternative); });
    const sl::ProxyProperty written = manager->getAppWideProxy();
    EXPECT_EQ(written.mAddress.mData.mProxyAddress, "proxy.melko.test");
    // The manager keeps the port as text, so the number 3128 is compared as "3128".
    EXPECT_EQ(written.mAddress.mData.mProxyPort, "3128");
    EXPECT_EQ(written.mLogin.mData.mLogin, "bob");
    EXPECT_EQ(manager->getAppWideAllowedModi(), sl::MODI_FOR_HTTP);
    EXPECT_EQ(manager->getDefaultStrategy(), 7);
    // An alternative proxy was passed, but with autodetect off it is not stored as the saved one.
    EXPECT_TRUE(manager->getSavedProxy().mAddress.mData.mProxyAddress.empty()); // not autodetecting

    // Autodetecting again: all strategies, and the alternative proxy is the saved one.
    ProxySettings detecting = fixed;
    // Only the two flags differ from the fixed settings; the proxy address stays the same. The
    // changed flags alone must make set() update the manager.
    detecting.autodetect = true;
    detecting.behaviour.offroad = false;
    onWorker([&] { connection->set(detecting, alternative); });
    EXPECT_EQ(manager->getDefaultStrategy(), ConnectionSettingsManager::DS_ALL);
    EXPECT_EQ(manager->getSavedProxy().mAddress.mData.mProxyAddress, "alt.melko.test");
}

TEST_F(ServerConnection, TheNetworksKeepAlivePeriodEnablesTheKeepAliveService)
{
    initialised();
    // The period is reported in one run and read in the next, so calls posted on the way have been
    // carried out before the check.
    onWorker([&] { network().keepAlive(60000); });
    onWorker([&] {
        // The repository must hand out the same instance that the connection enabled; a new one
        // for each call would not show the period.
        SmartPtr<service::KeepAliveService> keepAlive = repository->instance<service::KeepAliveService>();
        EXPECT_TRUE(keepAlive->enabled());
        EXPECT_EQ(keepAlive->periodMs(), 60000u);
    });
}

} // namespace
