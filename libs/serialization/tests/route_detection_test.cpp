// Route detection against the detect server on 127.0.0.2 (HTTP 80, HTTPS 443 with a test CA,
// a relay port) and real proxies, inside a network namespace of the test process's own.

#include "support/ConsoleLog.h"
#include "support/DetectPeers.h"
#include "support/TempFolder.h"
#include "support/Worker.h"

#include "LibraryLifetime.h"
#include "SerializationLifetime.h"
#include "time/Clock.h"
#include "time/TestClock.h"
#include "transport/CACertStore.h"
#include "transport/ConnectionSettingsManager.h"
#include "transport/CurlInit.h"
#include "transport/detection/DetectInternetSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace sl;
using test_support::CannedHttpPeer;
using test_support::DetectServer;
using test_support::HttpProxy;
using test_support::httpAnswer;

namespace {

const bool gInPrivateNetwork = test_support::enterPrivateNetwork();

Route requestRoute(const std::string& url, int modes, const ProxyProperty& proxy = ProxyProperty())
{
    Route route;
    route.mUrl = Url(url);
    route.mMode = static_cast<CONNECTION_MODI>(modes);
    route.mProxy = proxy;
    return route;
}

ProxyProperty proxyAt(unsigned short port, const std::string& user, const std::string& password)
{
    return ProxyProperty(ProxyAddress{"127.0.0.1", std::to_string(port)}, ProxyLogin(user, "", password));
}

size_t count(const std::string& text, const std::string& word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// A port of 127.0.0.1 that accepts connections and never sends a byte.
class SilentPeer {
public:
    SilentPeer() : mListener(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(mListener, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(mListener, 8) == 0 &&
            ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~SilentPeer()
    {
        for (int connection : mAccepted)
            ::close(connection);
        ::close(mListener);
    }
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;

    // Takes the next connection, waiting at most five seconds for it, and keeps it open.
    bool accepted()
    {
        pollfd waiting{mListener, POLLIN, 0};
        const int connection = ::poll(&waiting, 1, 5000) == 1 ? ::accept(mListener, nullptr, nullptr) : -1;
        if (connection >= 0)
            mAccepted.push_back(connection);
        return connection >= 0;
    }

    unsigned short port = 0;

private:
    int mListener;
    std::vector<int> mAccepted;
};

class RouteDetectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        curlInit();
        gServer = new DetectServer;
        gCaFolder = new test_support::TempFolder;
        CACertStore::setFolder(gCaFolder->path());
        CACertStore::setOperatorRootCertificateFile(gServer->caFile());
        CACertStore::onShutdown(hx::LAYER_RELEASING); // the next file holds the test CA
    }
    static void TearDownTestSuite()
    {
        CACertStore::onShutdown(hx::LAYER_RELEASING);
        delete gServer;
        delete gCaFolder;
    }
    void SetUp() override
    {
        ASSERT_TRUE(gInPrivateNetwork) << "no private network namespace";
        ASSERT_TRUE(gServer->ready());
        gServer->takeLog();
    }
    void TearDown() override
    {
        for (const char* fault : {"detect-404", "detect-302", "detect-no-ok", "detect-big", "detect-no-https",
                                  "detect-hang", "relay-ok-only", "relay-close", "relay-trickle", "relay-drip"})
            gServer->fault(fault, false);
    }
    SmartPtr<DetectInternetSettings> detection{new DetectInternetSettings};
    test_support::EnvGuard mHttpProxy{"http_proxy"};
    test_support::EnvGuard mHttpProxyUpper{"HTTP_PROXY"};
    static DetectServer* gServer;
    static test_support::TempFolder* gCaFolder;
};

DetectServer* RouteDetectionTest::gServer = nullptr;
test_support::TempFolder* RouteDetectionTest::gCaFolder = nullptr;

TEST_F(RouteDetectionTest, HttpsDirectGivesDirectSslWithTheNumericAddress)
{
    const Route result = detection->detect(requestRoute("https://127.0.0.2:443", ALL_CONNECTION_MODI));
    EXPECT_EQ(result.mLastError, hx::NoError);
    EXPECT_EQ(result.mMode, DIRECT_SSL);
    EXPECT_EQ(result.mUrl.toString(), "https://127.0.0.2:443/");
    EXPECT_EQ(result.mProxy.mBehaviour, NO_PROXY);
    EXPECT_EQ(result.mProxy.mAuthType, AUTH_NONE);
    const std::string log = gServer->takeLog();
    EXPECT_EQ(count(log, "\"secure\": true"), 1u) << log;
    EXPECT_EQ(log.find("download.php"), std::string::npos);
    // The fixed request form: HTTP/1.0, no connection kept, no wait for an interim answer.
    EXPECT_NE(log.find("\"version\": \"HTTP/1.0\""), std::string::npos);
    EXPECT_NE(log.find("[\"Connection\", \"close\"]"), std::string::npos);
    EXPECT_EQ(log.find("Expect"), std::string::npos) << "the empty Expect: removes the header";
    EXPECT_NE(log.find(std::string("[\"User-Agent\", \"") + ProxyProperty::cDefaultUserAgent + "\"]"),
              std::string::npos);
}

// The manager runs detect several times for one job; a cancel that came before a run holds.
TEST_F(RouteDetectionTest, CancelBeforeADetectionRunHoldsForIt)
{
    detection->cancel();
    const Route result = detection->detect(requestRoute("https://127.0.0.2:443", ALL_CONNECTION_MODI));
    EXPECT_EQ(result.mLastError, hx::hx_UserCanceldAction);
    EXPECT_EQ(count(gServer->takeLog(), "\"path\""), 0u) << "nothing was probed";
}

TEST_F(RouteDetectionTest, RefusedHttpsFallsBackToPostWithTheFixedRequestForm)
{
    gServer->fault("detect-no-https", true);
    const Route result = detection->detect(requestRoute("https://127.0.0.2:443", ALL_CONNECTION_MODI));
    EXPECT_EQ(result.mLastError, hx::NoError);
    EXPECT_EQ(result.mMode, HTTP_POST);
    const std::string log = gServer->takeLog();
    EXPECT_EQ(count(log, "\"method\": \"POST\""), 1u) << log;
    EXPECT_NE(log.find("\"body\": \"detect=1\""), std::string::npos);
    EXPECT_NE(log.find("\"version\": \"HTTP/1.0\""), std::string::npos);
    EXPECT_EQ(log.find("\"method\": \"GET\""), std::string::npos);
    EXPECT_EQ(log.find("download.php"), std::string::npos);
}

TEST_F(RouteDetectionTest, AnswersWithoutOkGiveUnknownNetworkProperties)
{
    gServer->fault("detect-no-ok", true);
    const Route result = detection->detect(requestRoute("https://127.0.0.2:443", ALL_CONNECTION_MODI));
    EXPECT_EQ(result.mLastError, hx::sl_UnknownNetworkProperties);
    const std::string log = gServer->takeLog();
    EXPECT_EQ(count(log, "\"event\": \"request\""), 3u) << "HTTPS, POST and GET, once each: " << log;
}

TEST_F(RouteDetectionTest, ProbeAnswersTable)
{
    struct Case {
        const char* fault;
        hx::ErrorID expected;
    } cases[] = {
        {"detect-404", hx::NoError},              // 404 whose body holds "OK" counts
        {"detect-302", hx::NoError},              // the redirect is followed
        {"detect-no-ok", hx::sl_DataContentError},
        {"detect-big", hx::sl_DataContentError},  // the body is capped at 64 KiB
    };
    for (const Case& c : cases) {
        gServer->fault(c.fault, true);
        ProxyProperty direct;
        direct.mBehaviour = NO_PROXY;
        CONNECTION_MODI modes = HTTP_GET;
        EXPECT_EQ(detection->checkForHTTPConnection(Url("http://127.0.0.2"), direct, modes), c.expected) << c.fault;
        gServer->fault(c.fault, false);
    }
    const std::string log = gServer->takeLog();
    EXPECT_NE(log.find("\"moved\": true"), std::string::npos) << "the redirect was followed";
}

// A captive portal sends every page to its login page on another host, whose text may well hold
// "OK": that answer says nothing about the server and must not count as its detect.cgi.
TEST_F(RouteDetectionTest, AnAnswerThatARedirectBroughtFromAnotherHostDoesNotCount)
{
    CannedHttpPeer portal("127.0.0.3", httpAnswer("302 Found", "Location: http://127.0.0.4/login\r\n", ""));
    CannedHttpPeer loginPage("127.0.0.4", httpAnswer("200 OK", "Content-Type: text/html\r\n",
                                                     "<html><body>Press OK to go online.</body></html>"));
    ASSERT_TRUE(portal.ready() && loginPage.ready());
    ProxyProperty direct;
    direct.mBehaviour = NO_PROXY;
    CONNECTION_MODI modes = static_cast<CONNECTION_MODI>(HTTP_POST | HTTP_GET);
    EXPECT_EQ(detection->checkForHTTPConnection(Url("http://127.0.0.3"), direct, modes), hx::sl_DataContentError);
    EXPECT_EQ(modes, HTTP_POST | HTTP_GET) << "no mode is taken as working";
    EXPECT_EQ(portal.answered(), 2) << "POST and GET";
    EXPECT_EQ(loginPage.answered(), 2) << "the redirect was followed each time";
}

// Host names do not depend on case: the server that sends the probe on to itself under its name
// in other letters (here to another port of it) gives the server's own answer.
TEST_F(RouteDetectionTest, AnAnswerThatARedirectBroughtFromTheSameHostInOtherLettersCounts)
{
    // The probe asks port 80 of the name, and ports 80 and 8080 of 127.0.0.1 are sure to be free
    // only in the network of our own, which the run beside the test server does without.
    if (std::getenv("MELKO_TEST_SERVER"))
        GTEST_SKIP() << "127.0.0.1 is shared with the other programs of this computer";
    CannedHttpPeer named("127.0.0.1", httpAnswer("302 Found", "Location: http://LocalHost:8080/detect.cgi\r\n", ""));
    CannedHttpPeer moved("127.0.0.1", httpAnswer("200 OK", "Content-Type: text/plain\r\n", "OK"), 8080);
    ASSERT_TRUE(named.ready() && moved.ready());
    ProxyProperty direct;
    direct.mBehaviour = NO_PROXY;
    CONNECTION_MODI modes = HTTP_GET;
    EXPECT_EQ(detection->checkForHTTPConnection(Url("http://localhost"), direct, modes), hx::NoError);
    EXPECT_EQ(modes, HTTP_GET);
    EXPECT_EQ(moved.answered(), 1) << "the redirect was followed";
}

// A portal that sends the probe back to the page it asked for keeps it going round until its
// time-out, asking as fast as the line allows.
TEST_F(RouteDetectionTest, AProbeSentRoundInACircleGivesUpAfterAFewRedirects)
{
    CannedHttpPeer portal("127.0.0.3", httpAnswer("302 Found", "Location: http://127.0.0.3/detect.cgi\r\n", ""));
    ASSERT_TRUE(portal.ready());
    ProxyProperty direct;
    direct.mBehaviour = NO_PROXY;
    CONNECTION_MODI modes = HTTP_GET;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(detection->checkForHTTPConnection(Url("http://127.0.0.3"), direct, modes), hx::sl_GeneralException);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_LE(portal.answered(), 11);
}

TEST_F(RouteDetectionTest, WithoutCaFileTheHttpsProbeFailsAndChecksStayOn)
{
    test_support::TempFolder blocked;
    CACertStore::setFolder(blocked / "missing/deeper");
    CACertStore::onShutdown(hx::LAYER_RELEASING);
    ProxyProperty direct;
    direct.mBehaviour = NO_PROXY;
    CONNECTION_MODI modes = DIRECT_SSL;
    EXPECT_EQ(detection->checkForHTTPConnection(Url("https://127.0.0.2"), direct, modes),
              hx::sl_InvalidServerCertificate);
    EXPECT_EQ(gServer->takeLog(), "[]") << "no unverified request is made";
    CACertStore::setFolder(gCaFolder->path());
}

TEST_F(RouteDetectionTest, ServerCertificateOfAnotherCaIsRefused)
{
    CACertStore::setOperatorRootCertificateFile("");
    CACertStore::onShutdown(hx::LAYER_RELEASING);
    ProxyProperty direct;
    direct.mBehaviour = NO_PROXY;
    CONNECTION_MODI modes = DIRECT_SSL;
    EXPECT_EQ(detection->checkForHTTPConnection(Url("https://127.0.0.2"), direct, modes),
              hx::sl_InvalidServerCertificate);
    EXPECT_TRUE(direct.hasBehaviour(VALIDATES_SSL));
    CACertStore::setOperatorRootCertificateFile(gServer->caFile());
    CACertStore::onShutdown(hx::LAYER_RELEASING);
}

// The relay answers "OK" and "12345" in two pieces.
TEST_F(RouteDetectionTest, RelayAnswerInTwoPiecesGivesDirectConnection)
{
    const std::string url = "zoz://127.0.0.2:" + std::to_string(gServer->relayPort());
    const Route result = detection->detect(requestRoute(url, ALL_CONNECTION_MODI));
    EXPECT_EQ(result.mLastError, hx::NoError);
    EXPECT_EQ(result.mMode, DIRECT_CONNECTION);
    EXPECT_EQ(result.mUrl.toString(), url + "/");
    EXPECT_EQ(result.mProxy.mBehaviour, UNKNOWN_PROPERTIES);
    const std::string log = gServer->takeLog();
    EXPECT_NE(log.find("\"data\": \"DETECT RELAY\\r\\n\\r\\n\""), std::string::npos) << log;
}

TEST_F(RouteDetectionTest, RelayAnswersThatDoNotProveTheRelayFailFast)
{
    Route route = requestRoute("zoz://127.0.0.2:" + std::to_string(gServer->relayPort()), DIRECT_CONNECTION);
    hx::time::test_clock::freeze(true);
    for (const char* fault : {"relay-close", "relay-trickle", "relay-drip", "relay-ok-only"}) {
        gServer->fault(fault, true);
        std::atomic<bool> finished{false};
        // The drip and "OK" alone are cut by the time cap: let the process clock run ahead, a
        // tenth of a second every real millisecond, until the check has given up.
        std::thread clock([&finished] {
            while (!finished) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                hx::time::test_clock::advance(100000);
            }
        });
        const auto start = std::chrono::steady_clock::now();
        std::string address;
        EXPECT_FALSE(detection->checkForDirectConnection(route, address)) << fault;
        finished = true;
        clock.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << fault;
        gServer->fault(fault, false);
    }
    hx::time::test_clock::freeze(false);
}

// A look-up held on the pool: the detection gives up after five seconds of the process clock.
class HeldResolver : public SocketInterface {
public:
    static std::mutex gLock;
    static std::condition_variable gReleased;
    static bool gRelease;
    static std::atomic<int> gWaiting;
    bool resolveDNSName(const std::string&, std::string& address) override
    {
        ++gWaiting;
        std::unique_lock<std::mutex> hold(gLock);
        gReleased.wait(hold, [] { return gRelease; });
        address = "10.9.8.7";
        return true;
    }
    int connect(int, sockaddr*, int) override { return -1; }
    int select(int, ACE_Handle_Set*, ACE_Handle_Set*, ACE_Handle_Set*, const ACE_Time_Value*) override { return -1; }
    ssize_t send(int, const char*, unsigned long, int) override { return -1; }
    ssize_t recv(int, char*, unsigned long, int) override { return -1; }
    static SmartPtr<SocketInterface> create() { return SmartPtr<SocketInterface>(new HeldResolver); }
};
std::mutex HeldResolver::gLock;
std::condition_variable HeldResolver::gReleased;
bool HeldResolver::gRelease = false;
std::atomic<int> HeldResolver::gWaiting{0};

TEST_F(RouteDetectionTest, SlowLookUpGivesFalseAfterFiveSecondsOfTheClock)
{
    HeldResolver::gRelease = false;
    HeldResolver::gWaiting = 0;
    SocketInterface::pushCreateSocketWrapperMethod(HeldResolver::create);
    SmartPtr<DetectInternetSettings> held(new DetectInternetSettings);
    SocketInterface::popCreateSocketWrapperMethod();
    hx::time::test_clock::freeze(true);
    // The caller may take its deadline only after a first step of the clock, so the clock goes
    // on stepping until the look-up has answered.
    std::atomic<bool> answered{false};
    std::thread clock([&answered] {
        while (!answered) {
            if (HeldResolver::gWaiting != 0)
                hx::time::test_clock::advance(5100000);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::string address = "unchanged";
    EXPECT_FALSE(held->resolveDNSName("server.invalid", address));
    answered = true;
    EXPECT_EQ(address, "unchanged");
    clock.join();
    hx::time::test_clock::freeze(false);
    {
        std::lock_guard<std::mutex> hold(HeldResolver::gLock);
        HeldResolver::gRelease = true;
    }
    HeldResolver::gReleased.notify_all();
    EXPECT_TRUE(detection->resolveDNSName("127.0.0.2", address));
    EXPECT_EQ(address, "127.0.0.2");
}

// A relay that proves itself, with line breaks and terminal controls around its words.
class ForgingRelay : public SocketInterface {
public:
    static constexpr const char cAnswer[] = "OK\r\n2026-01-01 [forged] line\x1b[2J\n12345";
    bool resolveDNSName(const std::string& host, std::string& address) override
    {
        address = host;
        return true;
    }
    int connect(int, sockaddr*, int) override { return 0; }
    int select(int, ACE_Handle_Set*, ACE_Handle_Set*, ACE_Handle_Set*, const ACE_Time_Value*) override { return 1; }
    ssize_t send(int, const char*, unsigned long length, int) override { return static_cast<ssize_t>(length); }
    ssize_t recv(int, char* buffer, unsigned long, int) override
    {
        std::memcpy(buffer, cAnswer, sizeof cAnswer - 1);
        return sizeof cAnswer - 1;
    }
    static SmartPtr<SocketInterface> create() { return SmartPtr<SocketInterface>(new ForgingRelay); }
};

TEST(RouteDetectionRelayLog, TheRelaysBytesAreLoggedEscaped)
{
    SocketInterface::pushCreateSocketWrapperMethod(ForgingRelay::create);
    SmartPtr<DetectInternetSettings> relay(new DetectInternetSettings);
    SocketInterface::popCreateSocketWrapperMethod();
    std::string text;
    {
        test_support::ConsoleLog log(hx::LogProfile);
        std::string address;
        EXPECT_TRUE(relay->checkForDirectConnection(requestRoute("zoz://10.1.2.3:4000", DIRECT_CONNECTION), address));
        text = log.take();
    }
    EXPECT_NE(text.find("OK\\r\\n2026-01-01 [forged] line\\x1b[2J\\n12345"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find("\n2026-01-01 [forged]"), std::string::npos) << "the peer started a log line of its own";
}

TEST_F(RouteDetectionTest, RouteHandedInWithAnErrorComesBackUnchanged)
{
    Route failed = requestRoute("https://127.0.0.2:443", ALL_CONNECTION_MODI);
    failed.mLastError = hx::sl_ConnectionRefused;
    const Route result = detection->detect(failed);
    EXPECT_EQ(result.mLastError, hx::sl_ConnectionRefused);
    EXPECT_EQ(result.mMode, ALL_CONNECTION_MODI);
    EXPECT_EQ(gServer->takeLog(), "[]");
}

struct ProxyCase {
    HttpProxy::Kind kind;
    AUTH_TYPE learned;
    const char* name;
};

class ProxyDetectionTest : public RouteDetectionTest, public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(ProxyDetectionTest, RightLoginGivesProxySslWrongOneIsRefused)
{
    HttpProxy proxy(GetParam().kind, "detector", "s3cr3t-pass");
    ASSERT_TRUE(proxy.ready());
    // Assertions come after the capture, which also takes the test's own output.
    ProxyProperty anonymous = proxyAt(proxy.port, "", "");
    ProxyProperty right = proxyAt(proxy.port, "detector", "s3cr3t-pass");
    right.mAuthType = GetParam().learned;
    ProxyProperty wrong = proxyAt(proxy.port, "detector", "not-the-pass");
    CONNECTION_MODI modes = PROXY_SSL;
    hx::ErrorID anonymousResult;
    Route found, refused;
    std::string text, serverLog;
    {
        test_support::ConsoleLog log(hx::LogProfile | hx::LogError | hx::LogWarning);
        // Without a login the 407 teaches the scheme.
        anonymousResult = detection->checkForHTTPConnection(Url("https://127.0.0.2"), anonymous, modes);
        found = detection->detect(requestRoute("https://127.0.0.2:443", ALL_INDIRECT_MODI, right));
        serverLog = gServer->takeLog();
        refused = detection->detect(requestRoute("https://127.0.0.2:443", ALL_INDIRECT_MODI, wrong));
        text = log.take();
    }
    EXPECT_EQ(anonymousResult, hx::sl_WrongProxyCredentials) << text;
    EXPECT_EQ(anonymous.mAuthType, GetParam().learned);

    EXPECT_EQ(found.mLastError, hx::NoError);
    EXPECT_EQ(found.mMode, PROXY_SSL);
    EXPECT_EQ(found.mProxy.mAddress.mData.mProxyPort, std::to_string(proxy.port));
    EXPECT_EQ(found.mProxy.mBehaviour, HAS_PROXY);
    EXPECT_NE(serverLog.find("\"secure\": true"), std::string::npos) << "HTTPS went by CONNECT";

    EXPECT_EQ(refused.mLastError, hx::sl_WrongProxyCredentials);
    EXPECT_EQ(refused.mMode, ALL_INDIRECT_MODI) << "no HTTP probe after refused credentials";

    EXPECT_NE(text.find("(omitted for security reasons)"), std::string::npos);
    EXPECT_EQ(text.find("s3cr3t-pass"), std::string::npos);
    EXPECT_EQ(text.find("not-the-pass"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(RealProxies, ProxyDetectionTest,
                         ::testing::Values(ProxyCase{HttpProxy::TinyproxyBasic, AUTH_BASIC, "tinyproxy_basic"},
                                           ProxyCase{HttpProxy::SquidBasic, AUTH_BASIC, "squid_basic"},
                                           ProxyCase{HttpProxy::SquidDigest, AUTH_DIGEST, "squid_digest"}),
                         [](const ::testing::TestParamInfo<ProxyCase>& info) { return info.param.name; });

TEST_F(RouteDetectionTest, ProxyFromTheEnvironmentIsFoundInStageThree)
{
    HttpProxy proxy(HttpProxy::TinyproxyBasic, "envuser", "envpass");
    ASSERT_TRUE(proxy.ready());
    setenv("http_proxy", ("http://envuser:envpass@127.0.0.1:" + std::to_string(proxy.port)).c_str(), 1);
    // Only PROXY_SSL allowed: the first two stages have nothing to try.
    const Route result = detection->detect(requestRoute("https://127.0.0.2:443", PROXY_SSL));
    EXPECT_EQ(result.mLastError, hx::NoError);
    EXPECT_EQ(result.mMode, PROXY_SSL);
    EXPECT_EQ(result.mProxy.mBehaviour, HAS_PROXY);
    EXPECT_EQ(result.mProxy.mAddress.mData.mProxyPort, std::to_string(proxy.port));
}

// libcurl reads the proxy login it is given as percent-escaped: a login that holds "%41" must
// still reach the proxy as typed, and not as "A".
TEST_F(RouteDetectionTest, AProxyLoginHoldingAPercentEscapeReachesTheProxyAsTyped)
{
    HttpProxy proxy(HttpProxy::SquidBasic, "detector", "50%41off");
    ASSERT_TRUE(proxy.ready());
    ProxyProperty typed = proxyAt(proxy.port, "detector", "50%41off");
    typed.mAuthType = AUTH_BASIC;
    const Route result = detection->detect(requestRoute("https://127.0.0.2:443", PROXY_SSL, typed));
    EXPECT_EQ(result.mLastError, hx::NoError);
    EXPECT_EQ(result.mMode, PROXY_SSL);
}

// The whole way through a manager of its own: a thread asks it for the detect server and
// collects the answers.
struct ManagerSearch {
    // Waits at most 30 s for the answer.
    bool search(const ProxyProperty& proxy, int strategy, CONNECTION_MODI modes)
    {
        std::unique_lock<std::mutex> hold(lock);
        const size_t expected = results.size() + 1;
        hold.unlock();
        asker.run([&] {
            manager.identifyConnectionSettings(
                [this](const Routes2Server& routes, hx::ErrorID& error) {
                    std::lock_guard<std::mutex> guard(lock);
                    results.emplace_back(error, routes);
                    arrived.notify_all();
                },
                "https://127.0.0.2:443", static_cast<ConnectionSettingsManager::DETECTION_STRATEGY>(strategy), &proxy,
                modes);
        });
        hold.lock();
        return arrived.wait_for(hold, std::chrono::seconds(30), [&] { return results.size() >= expected; });
    }

    struct Started {
        Started() { InitializeSerialization(); }
        ~Started() { ReleaseSerialization(); }
    } started;
    ConnectionSettingsManager manager;
    std::vector<std::pair<hx::ErrorID, Routes2Server>> results; // read once search has returned
    test_support::Worker asker{"asker"};
    std::mutex lock;
    std::condition_variable arrived;
};

// A job with a proxy whose login squid refuses ends with 100236, and the manager keeps that
// proxy, with the login last tried, as its cached proxy.
TEST_F(RouteDetectionTest, ManagerKeepsARefusedProxyAsCachedProxy)
{
    HttpProxy proxy(HttpProxy::SquidBasic, "detector", "s3cr3t-pass");
    ASSERT_TRUE(proxy.ready());
    ManagerSearch searches;
    ASSERT_TRUE(searches.search(proxyAt(proxy.port, "detector", "not-the-pass"), ConnectionSettingsManager::DS_JOB_PROXY,
                                ALL_INDIRECT_MODI));
    EXPECT_EQ(searches.results.at(0).first, hx::sl_WrongProxyCredentials);
    const ProxyProperty cached = searches.manager.getCachedProxy();
    EXPECT_EQ(cached.mAddress.mData.mProxyPort, std::to_string(proxy.port));
    EXPECT_EQ(cached.mLogin.mData.mPassword, "not-the-pass");
    EXPECT_EQ(cached.mAuthType, AUTH_BASIC);
}

// A proxy that once let the client through and now asks for a login: the route found through
// it is cached with the login it had then. The user's new login, saved as the configured
// proxy's and handed in with the next search as the connection does, is the one that search
// answers with, and the proxy lets it through.
TEST_F(RouteDetectionTest, ANewProxyLoginIsNotOverriddenByTheCachedRoute)
{
    test_support::ScriptedProxy proxy({"pass", "407:Basic"}, "detector:typed-pass");
    ASSERT_TRUE(proxy.ready());
    ManagerSearch searches;
    const auto searchWith = [&](const ProxyProperty& configured) {
        searches.manager.setAppWideProxy(configured);
        return searches.search(configured, ConnectionSettingsManager::DS_ALL, PROXY_SSL);
    };
    ASSERT_TRUE(searchWith(proxyAt(proxy.port, "detector", "old-pass")));
    ASSERT_EQ(searches.results[0].first, hx::NoError);
    ASSERT_EQ(searches.results[0].second.mRoutes.at(0).mMode, PROXY_SSL);

    ASSERT_TRUE(searchWith(proxyAt(proxy.port, "detector", "typed-pass")));
    EXPECT_EQ(searches.results[1].first, hx::NoError);
    ASSERT_EQ(searches.results[1].second.mRoutes.size(), 1u);
    const Route& route = searches.results[1].second.mRoutes[0];
    EXPECT_EQ(route.mMode, PROXY_SSL);
    EXPECT_EQ(route.mProxy.mLogin.mData.mPassword, "typed-pass");
    std::map<URL_SCHEME, Route> cached;
    searches.manager.getSchemeSpecificRoutes(&cached);
    EXPECT_EQ(cached[URL_SCHEME_HTTPS].mProxy.mLogin.mData.mPassword, "typed-pass");
    const std::vector<std::string> requests = proxy.requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                            [](const std::string& line) { return line.find(" Basic:detector") != std::string::npos; }))
        << "the proxy judged the new login";
}

// A proxy that takes the probe's connection and never answers would hold the detection for
// the time-outs of its two HTTP requests (10 s each); destroying the manager aborts the
// transfer in progress instead.
TEST_F(RouteDetectionTest, DestroyingTheManagerEndsAProbeHangingOnASilentProxy)
{
    SilentPeer proxy;
    ASSERT_NE(proxy.port, 0);
    bool reached = false;
    std::future_status destroyed = std::future_status::timeout;
    std::vector<hx::ErrorID> results;
    std::string text;
    {
        // Checked after the capture, which would swallow the failure messages.
        test_support::ConsoleLog log(hx::LogProfile);
        InitializeSerialization();
        {
            auto manager = std::make_unique<ConnectionSettingsManager>();
            test_support::Worker asker("asker");
            const ProxyProperty silent(ProxyAddress{"127.0.0.1", std::to_string(proxy.port)}, ProxyLogin());
            asker.run([&] {
                manager->identifyConnectionSettings(
                    [&](const Routes2Server&, hx::ErrorID& error) { results.push_back(error); },
                    "http://127.0.0.2:80", ConnectionSettingsManager::DS_JOB_PROXY, &silent,
                    static_cast<CONNECTION_MODI>(HTTP_POST | HTTP_GET));
            });
            reached = proxy.accepted();
            std::promise<void> done;
            std::thread destroying([&] {
                manager.reset();
                done.set_value();
            });
            // Only a guard against a hang: the cancel ends the transfer within about a second.
            destroyed = done.get_future().wait_for(std::chrono::seconds(10));
            destroying.join();
            asker.run([] {}); // the result posted before the manager went has arrived
        }
        ReleaseSerialization();
        text = log.take();
    }
    EXPECT_TRUE(reached) << "the probe reached the proxy";
    EXPECT_EQ(destroyed, std::future_status::ready) << "the destructor still waited after 10 s";
    EXPECT_EQ(results, std::vector<hx::ErrorID>{hx::hx_UserCanceldAction});
    EXPECT_NE(text.find("Curl perform error: 42 - "), std::string::npos) << "aborted by the progress callback";
    EXPECT_EQ(text.find("Curl perform error: 28 - "), std::string::npos) << "no transfer ran into its time-out";
}

// A proxy that closes its connection after its 407 without saying so, as an HTTP/1.0 proxy
// does, leaves libcurl sending the login on the closed connection: the 407 answered the request
// without the login, and the proxy must still get the login to judge it. Without a login, and
// once it has judged a wrong one, it is asked once: a proxy may lock a login it refused often.
TEST_F(RouteDetectionTest, AProxyThatHangsUpAfterItsRefusalStillGetsTheLoginToJudge)
{
    test_support::ScriptedProxy proxy({"drop407"}, "detector:s3cr3t-pass");
    ASSERT_TRUE(proxy.ready());
    const auto askedFrom = [&](size_t first, const std::string& scheme) {
        const std::vector<std::string> requests = proxy.requests();
        return std::count_if(requests.begin() + static_cast<std::ptrdiff_t>(first), requests.end(),
                             [&](const std::string& line) { return line.size() > scheme.size() &&
                                                                   line.compare(line.size() - scheme.size(),
                                                                                scheme.size(), scheme) == 0; });
    };
    ProxyProperty anonymous = proxyAt(proxy.port, "", "");
    CONNECTION_MODI modes = PROXY_SSL;
    EXPECT_EQ(detection->checkForHTTPConnection(Url("https://127.0.0.2"), anonymous, modes),
              hx::sl_WrongProxyCredentials);
    EXPECT_EQ(anonymous.mAuthType, AUTH_BASIC);
    EXPECT_EQ(askedFrom(0, " -"), 1);
    const Route found = detection->detect(
        requestRoute("https://127.0.0.2:443", PROXY_SSL, proxyAt(proxy.port, "detector", "s3cr3t-pass")));
    EXPECT_EQ(found.mLastError, hx::NoError);
    EXPECT_EQ(found.mMode, PROXY_SSL);
    EXPECT_EQ(found.mProxy.mAuthType, AUTH_BASIC);
    const size_t before = proxy.requests().size();
    const Route refused = detection->detect(
        requestRoute("https://127.0.0.2:443", PROXY_SSL, proxyAt(proxy.port, "detector", "not-the-pass")));
    EXPECT_EQ(refused.mLastError, hx::sl_WrongProxyCredentials);
    EXPECT_EQ(askedFrom(before, " Basic:detector"), 1) << "the wrong login itself is refused, once";
    ProxyProperty learned = proxyAt(proxy.port, "detector", "not-the-pass");
    learned.mAuthType = AUTH_BASIC;
    const size_t later = proxy.requests().size();
    EXPECT_EQ(detection->detect(requestRoute("https://127.0.0.2:443", PROXY_SSL, learned)).mLastError,
              hx::sl_WrongProxyCredentials);
    EXPECT_EQ(askedFrom(later, " Basic:detector"), 1) << "with the scheme known, the wrong login goes once";
}

// A proxy asking for NTLM, whose steps need one connection, that closes after each 407 (as an
// HTTP/1.0 proxy does, or one that announces the close) got from the plain HTTP probe's libcurl
// a new connection with the login's first step again and again, thousands within the probe,
// which then failed as if the network were unknown: it now refuses the login as a proxy that
// keeps its connection does, after no more 407s for each request than a login of any method takes.
TEST_F(RouteDetectionTest, AProxyThatClosesAfterEachNtlmStepIsProbedAFewTimesAndRefusesTheLogin)
{
    for (const char* answer : {"407:NTLM", "drop407:NTLM", "close407:NTLM"}) {
        SCOPED_TRACE(answer);
        test_support::ScriptedProxy proxy({answer});
        ASSERT_TRUE(proxy.ready());
        ProxyProperty login = proxyAt(proxy.port, "detector", "s3cr3t-pass");
        CONNECTION_MODI modes = static_cast<CONNECTION_MODI>(HTTP_POST | HTTP_GET);
        EXPECT_EQ(detection->checkForHTTPConnection(Url("http://127.0.0.2"), login, modes),
                  hx::sl_WrongProxyCredentials);
        EXPECT_EQ(login.mAuthType, AUTH_NTLM);
        // The POST with the login and once more without it, as for NTLM: four 407s each at most.
        EXPECT_LE(proxy.requests().size(), 8u);
    }
}

// Proxies whose answers change between the probe's tries: the verdict is the proxy's last word
// on the login, and a failure after it is no refusal of the login.
TEST_F(RouteDetectionTest, AProxyWhoseAnswersChangeBetweenTriesTable)
{
    struct Case {
        std::vector<std::string> answers;
        hx::ErrorID expected;
        AUTH_TYPE learned;
    } cases[] = {
        {{"407:Basic", "407:NTLM"}, hx::sl_WrongProxyCredentials, AUTH_NTLM}, // the domain is asked for then
        {{"407:Basic", "502"}, hx::sl_UnknownNetworkProperties, AUTH_UNKNOWN},
        {{"close407", "pass"}, hx::NoError, AUTH_BASIC},
        {{"pass", "407:Basic"}, hx::NoError, AUTH_NONE},
    };
    for (const Case& c : cases) {
        test_support::ScriptedProxy proxy(c.answers);
        ASSERT_TRUE(proxy.ready());
        SmartPtr<DetectInternetSettings> probe(new DetectInternetSettings);
        const Route result =
            probe->detect(requestRoute("https://127.0.0.2:443", PROXY_SSL, proxyAt(proxy.port, "detector", "pass")));
        EXPECT_EQ(result.mLastError, c.expected) << c.answers.front() << ", " << c.answers.back();
        EXPECT_EQ(result.mProxy.mAuthType, c.learned) << c.answers.front() << ", " << c.answers.back();
    }
}

} // namespace
