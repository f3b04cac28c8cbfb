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
            auto http = std::make_unique<HTTP_Tunnel>();
            http->setCaFile(server.caFile());
            network = std::make_unique<SSH_Network>(std::move(ssh), std::move(http));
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
        url.setServerHostKey(server.sshHost() + " " + server.hostKey());
        return url;
    }

    // Connects and answers the first outcome: "connected" or "failed".
    std::string connect(int sshPort)
    {
        events.skipAll();
        worker.run([this, sshPort] {
            network->connect(sshServer(sshPort), Url(server.gateway("http")), Url(server.gateway("https")),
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
