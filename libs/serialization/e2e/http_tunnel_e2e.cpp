// The HTTP tunnel against the tunnel gateway of the test connection server (HTTP and HTTPS),
// with ssh through it to the server's sshd; run under testing/connection-server.
#include "e2e_support.h"

#include "transport/HTTP_Tunnel.h"
#include "transport/private/unix/SSH_Tunnel.h"

#include "time/TestClock.h"

#include "support/TempFolder.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <memory>

using namespace sl;
using namespace e2e_support;

namespace {

class HttpTunnelE2E : public testing::Test {
protected:
    void SetUp() override
    {
        if (!prepareForServer(server))
            GTEST_SKIP() << "runs under testing/connection-server only";
        worker.run([this] {
            tunnel = std::make_unique<HTTP_Tunnel>();
            tunnel->init();
            ssh = std::make_unique<SSH_Tunnel>();
            ssh->setKnownHostsFile(folder / "known_hosts");
            ssh->setHostKeyAlias(server.sshHost());
        });
    }

    void TearDown() override
    {
        if (!tunnel)
            return;
        auto done = std::make_shared<Events>();
        worker.run([&] {
            ssh.reset();
            tunnel->exit([done] { done->add("done"); });
        });
        EXPECT_TRUE(done->waitCount("done", 1));
        worker.run([this] { tunnel.reset(); });
    }

    // Starts the tunnel to the server's sshd; answers the started URL (empty on an end).
    Url start(const std::string& gateway)
    {
        events.skipAll();
        worker.run([&] {
            tunnel->start(Url(gateway), Url::createFromServerAndPort("127.0.0.1", 443), ProxyProperty(),
                          [this](const Url& url) { started = url; events.add("started"); },
                          [this](hx::ErrorID e) { events.addFailure("ended", e); });
        });
        return events.waitFirst({"started", "ended"}) == "started" ? started : Url();
    }

    // ssh through the tunnel's loopback port reaches the server, known by its own name.
    void sshThrough(const Url& local)
    {
        Url_w_SSH_Auth url(local);
        url.setLogin(server.sshUser());
        url.setClientPrivateKey(server.clientKeyPem());
        url.setServerHostKey(server.sshHost() + " " + server.hostKey());
        events.skipAll();
        worker.run([&] {
            ssh->connect(url, ProxyProperty(), [this] { events.add("ssh connected"); },
                         [this](hx::ErrorID e) { events.addFailure("ssh", e); }, 12000);
        });
        ASSERT_EQ(events.waitFirst({"ssh connected", "ssh"}), "ssh connected") << events.lastFailure("ssh");
        worker.run([this] { ssh->disconnect(); });
    }

    TestServer server;
    test_support::TempFolder folder;
    test_support::Worker worker{"tunnel owner"};
    std::unique_ptr<HTTP_Tunnel> tunnel;
    std::unique_ptr<SSH_Tunnel> ssh;
    Events events;
    Url started;
};

} // namespace

TEST_F(HttpTunnelE2E, SshReachesTheServerThroughTheHttpGatewayAndAUserStopEndsWith100203)
{
    const Url local = start(server.gateway("http"));
    EXPECT_EQ(local.toStringAsIP(), "127.0.0.1:16000");
    sshThrough(local);
    worker.run([this] { tunnel->stop(hx::sl_DisconnectByUser); tunnel->stop(hx::sl_TimeOut); });
    // The stop waits 500 ms on the process clock.
    hx::time::test_clock::advance(600ull * 1000);
    EXPECT_TRUE(events.waitCount("ended", 1));
    EXPECT_EQ(events.lastFailure("ended"), hx::sl_DisconnectByUser) << "the first stop's reason wins";
}

TEST_F(HttpTunnelE2E, OverHttpsWithTheOperatorCaAndAnyOtherStopEndsWith100240)
{
    worker.run([this] { tunnel->setCaFile(server.caFile()); });
    const Url local = start(server.gateway("https"));
    ASSERT_FALSE(local.getServer().empty()) << events.lastFailure("ended");
    sshThrough(local);
    worker.run([this] { tunnel->stop(hx::sl_TimeOut); });
    hx::time::test_clock::advance(600ull * 1000);
    EXPECT_TRUE(events.waitCount("ended", 1));
    EXPECT_EQ(events.lastFailure("ended"), hx::sl_HTTP_TunnelConnectError);
}

TEST_F(HttpTunnelE2E, TakenLoopbackPortsAreSkippedWithoutAReport)
{
    PortHolder first(16000), second(16001);
    const Url local = start(server.gateway("http"));
    EXPECT_EQ(local.toStringAsIP(), "127.0.0.1:16002");
    EXPECT_EQ(events.count("ended"), 0);
}

TEST_F(HttpTunnelE2E, ASecondStartIsRefusedToItsCallerOnlyAndTheTunnelKeepsItsOwnCode)
{
    start(server.gateway("http"));
    auto refused = std::make_shared<Events>();
    worker.run([&] {
        // Refused after waiting up to 5 s (process clock) for the running tunnel to end.
        tunnel->start(Url(server.gateway("http")), Url::createFromServerAndPort("127.0.0.1", 443), ProxyProperty(),
                      [refused](const Url&) { refused->add("started"); },
                      [refused](hx::ErrorID e) { refused->addFailure("ended", e); });
    });
    EXPECT_EQ(refused->waitFirst({"started", "ended"}), "ended");
    EXPECT_EQ(refused->lastFailure("ended"), hx::sl_WrongState);
    worker.run([this] { tunnel->stop(hx::sl_DisconnectByUser); });
    hx::time::test_clock::advance(600ull * 1000);
    EXPECT_TRUE(events.waitCount("ended", 1));
    EXPECT_EQ(events.lastFailure("ended"), hx::sl_DisconnectByUser);
}
