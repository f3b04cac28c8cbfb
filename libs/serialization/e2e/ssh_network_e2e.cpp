// The SSH network with the real ssh, tunnel client and connection-settings manager against the
// test connection server: a direct connection, and the HTTPS tunnel when the direct port is
// refused. Run under testing/connection-server; without it every test skips.
// Before the Qt headers, whose "emit" would clash with the log's signal.
#include "log/FullLog.h"

#include "e2e_support.h"

#include "transport/ConnectionSettingsManager.h"
#include "transport/HTTP_Tunnel.h"
#include "transport/SSH_Network.h"
#include "transport/private/unix/SSH_Tunnel.h"

#include "support/NetworkHistory.h"
#include "support/TempFolder.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace sl;
using namespace e2e_support;

namespace {

class NetworkE2E : public testing::Test {
protected:
    void SetUp() override
    {
        if (!prepareForServer(server))
            GTEST_SKIP() << "runs under testing/connection-server only";
        worker.run([this] {
            auto ssh = std::make_unique<SSH_Tunnel>();
            ssh->setKnownHostsFile(folder / "known_hosts");
            sshTunnel = ssh.get();
            network = std::make_unique<SSH_Network>(std::move(ssh), std::make_unique<HTTP_Tunnel>());
            network->setTunnelCaFile(server.caFile());
            network->init(manager, [this](unsigned ms) { events.add("keep-alive " + std::to_string(ms)); },
                          [this](hx::ErrorID e) { events.addFailure("initialized", e); });
        });
        ASSERT_TRUE(events.waitCount("initialized", 1));
        ASSERT_EQ(events.lastFailure("initialized"), hx::NoError);
    }

    void TearDown() override
    {
        if (!network)
            return;
        worker.run([this] { network->exit([this] { events.add("exited"); }); });
        EXPECT_TRUE(events.waitCount("exited", 1));
        worker.run([this] { network.reset(); });
    }

    Url_w_SSH_Auth sshServer(int port) const
    {
        Url_w_SSH_Auth url(Url::createFromServerAndPort(server.sshHost(), static_cast<unsigned>(port)));
        url.setLogin(server.sshUser());
        url.setClientPrivateKey(server.clientKeyPem());
        // As ssh-keyscan writes it for the sshd's port: the tunnelled routes reach another port.
        url.setServerHostKey("[" + server.sshHost() + "]:" + std::to_string(server.sshPort()) + " " + server.hostKey());
        return url;
    }

    // Connects and answers the first outcome: "connected" or "failed".
    std::string connect(int sshPort) { return connect(sshPort, Url(server.gateway("https"))); }
    std::string connect(int sshPort, const Url& httpsGateway)
    {
        events.skipAll();
        worker.run([this, sshPort, httpsGateway] {
            network->connect(sshServer(sshPort), Url(server.gateway("http")), httpsGateway,
                             [this] { events.add("connected"); },
                             [this](hx::ErrorID e) { events.addFailure("failed", e); }, 120000);
        });
        return events.waitFirst({"connected", "failed"});
    }

    std::vector<int> states()
    {
        std::vector<int> result;
        worker.run([&] { result = test_support::historyStates(*network); });
        return result;
    }

    // A user disconnect ends the attempt with 100203 and the main state DISCONNECTED.
    void disconnectForUser()
    {
        const int failures = events.count("failed");
        worker.run([this] { network->disconnect(); });
        EXPECT_TRUE(events.waitCount("failed", failures + 1));
        EXPECT_EQ(events.lastFailure("failed"), hx::sl_DisconnectByUser);
        worker.run([this] { EXPECT_TRUE(network->isDisconnected()); });
    }

    TestServer server;
    test_support::TempFolder folder;
    test_support::Worker worker{"network owner"};
    ConnectionSettingsManager manager;
    std::unique_ptr<SSH_Network> network;
    SSH_Tunnel* sshTunnel = nullptr;
    Events events;
};

} // namespace

TEST_F(NetworkE2E, ConnectsDirectlyAndOpensTheSocks5Forwarding)
{
    ASSERT_EQ(connect(server.sshPort()), "connected") << events.lastFailure("failed");
    EXPECT_EQ(events.count("keep-alive 60000"), 1);
    EXPECT_EQ(events.count("keep-alive 5000"), 0);
    EXPECT_EQ(states(), (std::vector<int>{1, 2, 20}));
    worker.run([this] {
        EXPECT_TRUE(network->isConnected());
        EXPECT_EQ(manager.getLastUsedRoute().mMode, DIRECT_SSL);
    });
    auto socks = std::make_shared<Outcome<Url>>();
    worker.run([&] {
        network->addDynamicPortForwarding([socks](const Url& url) { socks->set(url, hx::NoError); },
                                          [socks](hx::ErrorID e) { socks->set(Url(), e); });
    });
    const auto [url, e] = socks->wait();
    EXPECT_EQ(e, hx::NoError);
    EXPECT_EQ(url.toStringAsIP(), "127.0.0.1:15500");
    disconnectForUser();
}

TEST_F(NetworkE2E, ARefusedDirectPortLeadsThroughTheHttpsTunnel)
{
    // Nothing listens on the port after sshd's: the direct connect is refused.
    ASSERT_EQ(connect(server.sshPort() + 1), "connected") << events.lastFailure("failed");
    EXPECT_EQ(events.count("keep-alive 60000"), 1);
    EXPECT_EQ(events.count("keep-alive 5000"), 1);
    // The search for another HTTPS route finds no new proxy (this manager has no detection
    // worker), so the HTTPS tunnel is taken.
    EXPECT_EQ(states(), (std::vector<int>{1, 2, 3, 4, 5, 7, 8, 9, 15, 20}));
    worker.run([this] {
        EXPECT_TRUE(network->isConnected());
        EXPECT_EQ(network->lastConnectionProperties().mTunnelEntry.getServer(), "127.0.0.1");
        EXPECT_EQ(manager.getLastUsedRoute().mMode, HTTP_POST);
    });
    disconnectForUser();
}

// Hotel and train networks answer the SSH port with something else: a portal's web page, a TLS
// server's alert, another program's banner. Each is a connect problem, never a refused login:
// the HTTPS tunnel is taken as for a refused port.
TEST_F(NetworkE2E, AnotherProgramAnsweringTheSshPortLeadsThroughTheHttpsTunnel)
{
    const std::vector<int> throughTheHttpsTunnel = {1, 2, 3, 4, 5, 7, 8, 9, 15, 20};
    for (const std::string& answer :
         {std::string("HTTP/1.1 302 Found\r\nLocation: http://portal.invalid/login\r\nContent-Length: 0\r\n\r\n"),
          std::string("\x15\x03\x01\x00\x02\x02\x46", 7), std::string("SSH-1.5-SomethingElse\r\n")}) {
        SCOPED_TRACE(answer);
        CannedAnswerServer other(server.sshHost(), answer);
        ASSERT_EQ(connect(other.port()), "connected") << events.lastFailure("failed");
        const std::vector<int> all = states();
        ASSERT_GE(all.size(), throughTheHttpsTunnel.size());
        EXPECT_EQ(std::vector<int>(all.end() - static_cast<long>(throughTheHttpsTunnel.size()), all.end()),
                  throughTheHttpsTunnel);
        worker.run([this] { EXPECT_EQ(network->lastConnectionProperties().mTunnelEntry.getServer(), "127.0.0.1"); });
        disconnectForUser();
    }
}

TEST_F(NetworkE2E, AKilledSshdEndsTheDirectConnectionWithTheTunnelsCode)
{
    ASSERT_EQ(connect(server.sshPort()), "connected") << events.lastFailure("failed");
    server.fault("ssh-kill", true);
    EXPECT_TRUE(events.waitCount("failed", 1));
    EXPECT_EQ(events.lastFailure("failed"), hx::hx_UnknownOsNetworkError);
    server.fault("ssh-kill", false);
    EXPECT_EQ(states(), (std::vector<int>{1, 2, 20, 3, 22}));
    worker.run([this] {
        EXPECT_TRUE(network->isDisconnected());
        EXPECT_EQ(network->lastError(), hx::hx_UnknownOsNetworkError);
    });
    EXPECT_EQ(events.count("failed"), 1) << "the loss is reported once";
}

TEST_F(NetworkE2E, KilledSshProcessesEndTheConnection)
{
    ASSERT_EQ(connect(server.sshPort()), "connected") << events.lastFailure("failed");
    // What the network does to an exit that hangs.
    worker.run([this] { sshTunnel->killProcesses(); });
    EXPECT_TRUE(events.waitCount("failed", 1));
    EXPECT_EQ(events.lastFailure("failed"), hx::hx_UnknownOsNetworkError);
    EXPECT_EQ(states(), (std::vector<int>{1, 2, 20, 3, 22}));
}

TEST_F(NetworkE2E, WithTheHttpsFrontRefusedTooTheHttpTunnelCarriesSsh)
{
    Url refusedFront(server.gateway("https"));
    refusedFront.setPort(1);
    ASSERT_EQ(connect(server.sshPort() + 1, refusedFront), "connected") << events.lastFailure("failed");
    // The tunnel client listens before it reaches its gateway, so ssh through the HTTPS tunnel
    // starts and fails; whether the tunnel's end or ssh's failure comes first decides whether
    // the HTTP tunnel follows at once or after a retry.
    const std::vector<int> seen = states();
    ASSERT_GE(seen.size(), 6u);
    EXPECT_EQ(std::vector<int>(seen.end() - 6, seen.end()), (std::vector<int>{10, 11, 13, 14, 15, 20}));
    EXPECT_NE(std::find(seen.begin(), seen.end(), SSH_Network::OnStartHTTPS_TunnelFinallyFailed), seen.end());
    worker.run([this] { EXPECT_EQ(manager.getLastUsedRoute().mMode, HTTP_POST); });
    disconnectForUser();
}
