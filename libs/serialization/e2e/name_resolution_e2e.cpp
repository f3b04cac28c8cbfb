// The route probe and the HTTP tunnel against a name server that never answers: the system's
// resolver waits for it far longer than a probe may take or a quit may wait, and libcurl, once
// its time-out has passed or its request is given up, must not sit on in the look-up until the
// resolver gives up.
// Before the Qt headers, whose "emit" would clash with the log's signal.
#include "log/FullLog.h"

#include "e2e_support.h"
#include "transport/CurlInit.h"
#include "transport/HTTP_Tunnel.h"
#include "transport/detection/DetectInternetSettings.h"

#include "support/Worker.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace sl;

// A name server at 127.0.0.53 that takes every question and answers none, named by a
// resolv.conf laid over the system's for the life of the object. The resolver would wait
// 3 x 30 s for it.
class SilentNameServer {
public:
    SilentNameServer()
    {
        mSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        ::inet_pton(AF_INET, "127.0.0.53", &address.sin_addr);
        if (mSocket < 0 || ::bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            return;
        char folder[] = "/tmp/silent_dns_XXXXXX";
        if (!::mkdtemp(folder))
            return;
        mFile = std::string(folder) + "/resolv.conf";
        std::ofstream(mFile) << "nameserver 127.0.0.53\noptions timeout:30 attempts:3\n";
        mLaid = ::mount(mFile.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    }
    ~SilentNameServer()
    {
        if (mLaid)
            ::umount2("/etc/resolv.conf", MNT_DETACH);
        if (!mFile.empty()) {
            std::remove(mFile.c_str());
            ::rmdir(mFile.substr(0, mFile.rfind('/')).c_str());
        }
        if (mSocket >= 0)
            ::close(mSocket);
    }
    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;
    bool running() const { return mLaid; }
    // Whether a question has come within the wait; it stays unread, and so unanswered.
    bool questioned(int waitMs) const
    {
        pollfd question{mSocket, POLLIN, 0};
        return ::poll(&question, 1, waitMs) == 1;
    }

private:
    int mSocket = -1;
    std::string mFile;
    bool mLaid = false;
};

// Far below the resolver's 90 s, and far above the probe's own 4 s for the connection.
constexpr auto cProbeAllowance = std::chrono::seconds(40);
// Far below the resolver's 90 s, and far above the stop's own half second.
constexpr auto cStopAllowance = std::chrono::seconds(20);

TEST(NameResolutionE2E, AProbeOfANameWhoseServerNeverAnswersEndsAtItsConnectTimeout)
{
    if (!e2e_support::inMountNamespaceOfItsOwn() || !std::getenv("MELKO_TEST_SERVER"))
        GTEST_SKIP() << "lays a resolv.conf over the system's: runs under the test server through unshare --mount";
    const SilentNameServer nameServer;
    ASSERT_TRUE(nameServer.running());
    curlInit();
    SmartPtr<DetectInternetSettings> detection(new DetectInternetSettings);
    ProxyProperty direct;
    direct.mBehaviour = NO_PROXY;
    CONNECTION_MODI modes = HTTP_GET;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_NE(detection->checkForHTTPConnection(Url("http://melko-unanswered.test"), direct, modes), hx::NoError);
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(took, cProbeAllowance) << std::chrono::duration_cast<std::chrono::seconds>(took).count() << " s";
    detection = nullptr;
    curlRelease();
}

// A quit on the HTTP-tunnel route while the tunnel's request still waits for its gateway's name:
// the tunnel ends at its stop, not once the resolver gives up.
TEST(NameResolutionE2E, AnHttpTunnelStoppedWhileItsGatewaysNameIsLookedUpEndsAtItsStop)
{
    if (!e2e_support::inMountNamespaceOfItsOwn() || !std::getenv("MELKO_TEST_SERVER"))
        GTEST_SKIP() << "lays a resolv.conf over the system's: runs under the test server through unshare --mount";
    const SilentNameServer nameServer;
    ASSERT_TRUE(nameServer.running());
    curlInit();
    e2e_support::Events events;
    test_support::Worker owner{"tunnel owner"};
    std::unique_ptr<HTTP_Tunnel> tunnel;
    Url local;
    owner.run([&] {
        tunnel = std::make_unique<HTTP_Tunnel>();
        tunnel->init();
        tunnel->start(Url("http://melko-unanswered.test:8080/"), Url::createFromServerAndPort("127.0.0.1", 443),
                      ProxyProperty(), [&](const Url& url) { local = url; events.add("started"); },
                      [&](hx::ErrorID e) { events.addFailure("ended", e); });
    });
    ASSERT_EQ(events.waitFirst({"started", "ended"}), "started");
    // A connection to the tunnel's loopback port makes it ask its gateway, and so look up its name.
    const int connection = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(local.getPortAsInt()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const char greeting[] = "SSH-2.0-probe\r\n";
    ASSERT_EQ(::send(connection, greeting, sizeof(greeting) - 1, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof(greeting) - 1));
    ASSERT_TRUE(nameServer.questioned(30000)) << "the tunnel never looked up its gateway";

    const auto begin = std::chrono::steady_clock::now();
    owner.run([&] { tunnel->stop(hx::sl_DisconnectByUser); });
    EXPECT_TRUE(events.waitCount("ended", 1));
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(took, cStopAllowance) << std::chrono::duration_cast<std::chrono::seconds>(took).count() << " s";
    EXPECT_EQ(events.lastFailure("ended"), hx::sl_DisconnectByUser);
    owner.run([&] { tunnel->exit([&] { events.add("done"); }); });
    EXPECT_TRUE(events.waitCount("done", 1));
    owner.run([&] { tunnel.reset(); });
    ::close(connection);
    curlRelease();
}

} // namespace
