// The HTTP tunnel against the tunnel gateway of the test connection server (HTTP and HTTPS),
// with ssh through it to the server's sshd; run under testing/connection-server.
// Before the Qt headers, whose "emit" would clash with the log's signal.
#include "log/FullLog.h"

#include "e2e_support.h"

#include "transport/HTTP_Tunnel.h"
#include "transport/private/unix/SSH_Tunnel.h"

#include "time/TestClock.h"

#include "delegate/QueuedCalls.h"

#include "support/ConsoleLog.h"
#include "support/FileLog.h"
#include "support/LoopbackPeers.h"
#include "support/TempFolder.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/beast/core/detail/base64.hpp>

#include <future>
#include <memory>
#include <thread>

using namespace sl;
using namespace e2e_support;

namespace {

// The tunnel and the ssh client live on the worker thread: they are made, called and destroyed
// there. Their callbacks just leave reports in events, while the test thread waits for those
// reports and moves the process clock.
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
            // ssh connects to the tunnel's loopback address, so the host key is looked up under
            // this alias instead. It has to be the same name that sshThrough puts in front of the
            // key.
            ssh->setHostKeyAlias(server.sshHost());
        });
    }

    void TearDown() override
    {
        // The tunnel is null when SetUp skipped the case, or when the case has already taken it
        // down itself.
        if (!tunnel)
            return;
        // Shared with the callback, so that a report arriving after the wait below has run out
        // still finds a live object.
        auto done = std::make_shared<Events>();
        // ssh goes first because its connection runs through the tunnel. The tunnel object is
        // destroyed in a second call, after exit has reported done.
        worker.run([&] {
            ssh.reset();
            tunnel->exit([done] { done->add("done"); });
        });
        EXPECT_TRUE(done->waitCount("done", 1));
        worker.run([this] { tunnel.reset(); });
    }

    // Starts the tunnel to the server's sshd; answers the started URL (empty on an end).
    Url start(const std::string& gateway, const ProxyProperty& proxy = ProxyProperty())
    {
        return start(SmartPtr<HTTP_Tunnel::TunnelProperties>(new HTTP_Tunnel::TunnelProperties(
            Url(gateway), Url::createFromServerAndPort("127.0.0.1", 443), proxy)));
    }

    Url start(const SmartPtr<HTTP_Tunnel::TunnelProperties>& properties)
    {
        // A case may start the tunnel several times; without this, the report of an earlier start
        // or end would be taken for the answer to this one.
        events.skipAll();
        worker.run([&] {
            // The URL is stored before the report is added, so whoever sees "started" reads the
            // new URL.
            tunnel->start(properties, [this](const Url& url) { started = url; events.add("started"); },
                          [this](hx::ErrorID e) { events.addFailure("ended", e); });
        });
        // started keeps its value from an earlier start, so it is handed out for a "started"
        // report alone. An end or a time-out gives an empty URL.
        return events.waitFirst({"started", "ended"}) == "started" ? started : Url();
    }

    // Ends a running tunnel for the user and waits for its end report.
    void stopForUser()
    {
        // Reports add up over the whole case, so the end to wait for is one more than those
        // counted before the stop.
        const int ends = events.count("ended");
        worker.run([this] { tunnel->stop(hx::sl_DisconnectByUser); });
        EXPECT_TRUE(advanceUntil("ended", ends + 1, 600));
        EXPECT_EQ(events.lastFailure("ended"), hx::sl_DisconnectByUser);
    }

    // Moves the process clock on by stepMs until the report has come count times; bounded.
    bool advanceUntil(const std::string& name, int count, uint64_t stepMs)
    {
        // At most 200 rounds of 50 ms, about 10 s of real time. The process clock moves much
        // further: with a step of 600 ms, up to 120 s. The real sleep gives the other threads time
        // to act on each step.
        for (int round = 0; round < 200; ++round) {
            if (events.count(name) >= count)
                return true;
            hx::time::test_clock::advance(stepMs * 1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The report may have come during the last sleep, after the last check in the loop.
        return events.count(name) >= count;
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
        // A failed ASSERT leaves this helper but not the calling case, which goes on; ssh is then
        // cleaned up in TearDown.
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
    // Both stops are made in one go, before the clock moves, so the second arrives while the first
    // is still waiting.
    worker.run([this] { tunnel->stop(hx::sl_DisconnectByUser); tunnel->stop(hx::sl_TimeOut); });
    // The stop waits 500 ms on the process clock.
    hx::time::test_clock::advance(600ull * 1000);
    EXPECT_TRUE(events.waitCount("ended", 1));
    EXPECT_EQ(events.lastFailure("ended"), hx::sl_DisconnectByUser) << "the first stop's reason wins";
}

TEST_F(HttpTunnelE2E, OverHttpsWithTheOperatorCaAndAnyOtherStopEndsWith100240)
{
    // Set before the start, so that it is in place when the tunnel connects to the https gateway.
    worker.run([this] { tunnel->setCaFile(server.caFile()); });
    const Url local = start(server.gateway("https"));
    ASSERT_FALSE(local.getServer().empty()) << events.lastFailure("ended");
    sshThrough(local);
    worker.run([this] { tunnel->stop(hx::sl_TimeOut); });
    hx::time::test_clock::advance(600ull * 1000);
    EXPECT_TRUE(events.waitCount("ended", 1));
    // The reason handed to stop was sl_TimeOut, yet the report carries the tunnel's general
    // connect error: a reason other than the user's is not passed on.
    EXPECT_EQ(events.lastFailure("ended"), hx::sl_HTTP_TunnelConnectError);
}

TEST_F(HttpTunnelE2E, TakenLoopbackPortsAreSkippedWithoutAReport)
{
    // The search begins at 16000, finds it and 16001 held, and settles on 16002.
    PortHolder first(16000), second(16001);
    const Url local = start(server.gateway("http"));
    EXPECT_EQ(local.toStringAsIP(), "127.0.0.1:16002");
    EXPECT_EQ(events.count("ended"), 0);
}

TEST_F(HttpTunnelE2E, ASecondStartIsRefusedToItsCallerOnlyAndTheTunnelKeepsItsOwnCode)
{
    start(server.gateway("http"));
    // Records of its own for the second caller, so that its refusal can be told apart from the
    // reports of the running tunnel in events.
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
    // Had the refusal reached the first caller too, sl_WrongState could stand here. The user's
    // reason shows that the running tunnel was left alone until its own stop.
    EXPECT_EQ(events.lastFailure("ended"), hx::sl_DisconnectByUser);
}

namespace {

// Builds a fixed proxy on loopback with Basic login. An empty user and password stand for a client
// that brings no login.
ProxyProperty basicProxy(unsigned short port, const std::string& user, const std::string& password)
{
    ProxyProperty proxy;
    proxy.mBehaviour = HAS_PROXY;
    proxy.mAuthType = AUTH_BASIC;
    proxy.mAddress.mData.mProxyAddress = "127.0.0.1";
    proxy.mAddress.mData.mProxyPort = std::to_string(port);
    proxy.mLogin.mData.mLogin = user;
    proxy.mLogin.mData.mPassword = password;
    return proxy;
}

std::string base64(const std::string& text)
{
    // encoded_size gives the room needed with padding, and encode returns the characters written,
    // to which the string is then cut. For 18 bytes both are 24.
    std::string encoded(boost::beast::detail::base64::encoded_size(text.size()), '\0');
    encoded.resize(boost::beast::detail::base64::encode(encoded.data(), text.data(), text.size()));
    return encoded;
}

} // namespace

TEST_F(HttpTunnelE2E, ThroughAProxyWithBasicLoginAndNoPasswordInAnyLog)
{
    const std::string password = "Pr0xy-s3cret";
    test_support::TinyproxyBasic proxy("alice", password);
    ASSERT_TRUE(proxy.ready());
    test_support::FileLog log;
    useTestWatchrun(); // the library's start sets the program folder anew
    worker.run([this] { tunnel->setCaFile(server.caFile()); });
    for (const char* scheme : {"http", "https"}) {
        const Url local = start(server.gateway(scheme), basicProxy(proxy.port, "alice", password));
        ASSERT_FALSE(local.getServer().empty()) << scheme << ": " << events.lastFailure("ended");
        sshThrough(local);
        // The next round starts the same tunnel object again, and a start while it still runs
        // would be refused with sl_WrongState.
        stopForUser();
    }
    // A missing login (407) is noticed when the first connection is carried.
    const int ends = events.count("ended");
    // The start itself succeeds although the login is missing, so there is a port to connect to.
    // The probe's answer is of no interest; it is sent to make the tunnel contact the proxy.
    const Url refused = start(server.gateway("http"), basicProxy(proxy.port, "", ""));
    roundTrip(refused.getPortAsInt(), "SSH-2.0-probe\r\n");
    EXPECT_TRUE(events.waitCount("ended", ends + 1));
    EXPECT_EQ(events.lastFailure("ended"), hx::sl_WrongProxyCredentials);

    const std::string tunnelLog = test_support::readFile(log.folder() + "/tunnel_melko.txt");
    log.release();
    // Proves that the proxy header did reach the log, without which the searches below would pass
    // on an empty log.
    EXPECT_NE(tunnelLog.find("Proxy-Authorization: [hidden]"), std::string::npos) << "the curl trace is logged";
    for (const std::string& text : {tunnelLog, log.text()}) {
        EXPECT_EQ(text.find(password), std::string::npos);
        // Basic login sends user and password merely encoded in base64, so that form would give
        // the password away as well.
        EXPECT_EQ(text.find(base64("alice:" + password)), std::string::npos);
    }
}

TEST_F(HttpTunnelE2E, ThePortSearchEndsAt65535With100237)
{
    PortHolder last(65535);
    SmartPtr<HTTP_Tunnel::TunnelProperties> properties(new HTTP_Tunnel::TunnelProperties(
        Url(server.gateway("http")), Url::createFromServerAndPort("127.0.0.1", 443), ProxyProperty()));
    // The search starts at the highest port, which is held. There is no next port to try, so it
    // ends with sl_AddrInUse and does not wrap round.
    properties->mListenUrl.setPort(65535);
    EXPECT_TRUE(start(properties).getServer().empty());
    EXPECT_EQ(events.lastFailure("ended"), hx::sl_AddrInUse);
    EXPECT_EQ(events.count("started"), 0);
}

TEST_F(HttpTunnelE2E, StopAndExitGiveUpWaitingForAStartAfter15Seconds)
{
    test_support::ConsoleLog log(hx::LogError);
    // The tunnel thread is kept busy, so the start stays in state 1.
    std::promise<void> release;
    // Shared because the functor holding it must be copyable, which a plain future is not.
    std::shared_future<void> released = release.get_future().share();
    worker.run([&] {
        // Posted before the start, so the tunnel thread is already occupied when the start reaches
        // it. The 60 s limit frees the thread even if the release never comes.
        tunnel->post2TunnelContext(
            hx::delegate::makeFunctorBox([released] { released.wait_for(std::chrono::seconds(60)); }));
        tunnel->start(Url(server.gateway("http")), Url::createFromServerAndPort("127.0.0.1", 443), ProxyProperty(),
                      [this](const Url&) { events.add("started"); },
                      [this](hx::ErrorID e) { events.addFailure("ended", e); });
    });
    // stop and exit block the worker until the process clock has moved on, and the test thread has
    // to move it. Posting leaves the test thread free, where worker.run would wait for the call.
    // The function is copied, as it runs after this lambda has returned.
    auto later = [this](const char* name, const boost::function<void()>& fn) {
        worker.thread().post(hx::delegate::makeFunctorBox([this, name, fn] { fn(); events.add(name); }));
    };
    later("stop returned", [this] { tunnel->stop(hx::sl_DisconnectByUser); });
    // One step of 16 s is already past the 15 s wait.
    EXPECT_TRUE(advanceUntil("stop returned", 1, 16000));
    EXPECT_NE(log.take().find("The tunnel is still starting, stop gives up"), std::string::npos);
    later("exit returned", [this] { tunnel->exit([this] { events.add("done"); }); });
    EXPECT_TRUE(advanceUntil("exit returned", 1, 16000));
    EXPECT_NE(log.take().find("The tunnel is still starting, exit gives up"), std::string::npos);
    // Giving up is no end: the caller has heard nothing from the tunnel so far.
    EXPECT_EQ(events.count("ended"), 0);

    // Once it listens, the tunnel that exit gave up on is ended for the user, then done comes.
    release.set_value();
    EXPECT_TRUE(advanceUntil("done", 1, 600));
    EXPECT_EQ(events.count("started"), 0);
    EXPECT_EQ(events.count("ended"), 1);
    EXPECT_EQ(events.lastFailure("ended"), hx::sl_DisconnectByUser);
    // exit has already been called and has reported done, so the tunnel is destroyed here and
    // TearDown returns at once. It would then skip ssh as well, hence the reset on the worker.
    worker.run([this] {
        ssh.reset();
        tunnel.reset();
    });
}
