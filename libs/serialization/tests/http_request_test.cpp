// HTTP requests through a real SOCKS5 proxy (ssh -D, microsocks) to the detect server on
// 127.0.0.2:80, inside a network namespace of the test process's own; file requests without one.

#include "support/ConsoleLog.h"
#include "support/DetectPeers.h"
#include "support/LoopbackPeers.h"
#include "support/TempFolder.h"
#include "support/TransportTestSupport.h"

#include "SerializationLifetime.h"
#include "log/LogTiming.h"
#include "time/TestClock.h"
#include "transport/CurlWrapper.h"
#include "transport/HTTPRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <set>
#include <thread>
#include <unistd.h>

using namespace sl;
using test_support::DetectServer;

namespace {

const bool gInPrivateNetwork = test_support::enterPrivateNetwork();

struct Delivery {
    int writes = 0;
    std::string body;
    std::vector<std::pair<double, double>> progress;
};

size_t collectBody(const void* data, size_t size, size_t count, void* user)
{
    auto* delivery = static_cast<Delivery*>(user);
    ++delivery->writes;
    EXPECT_EQ(count, 1u);
    delivery->body.append(static_cast<const char*>(data), size * count);
    return size * count;
}

int recordProgress(double total, double done, void* user)
{
    static_cast<Delivery*>(user)->progress.emplace_back(total, done);
    return 0;
}

// Records every option a request sets, then sets it.
std::set<CURLoption> gOptions;
class RecordingCurl : public CurlWrapper {
public:
    CURLcode CURL_EASY_SETOPT(CURLoption option, const void* value) override
    {
        gOptions.insert(option);
        return CurlWrapper::CURL_EASY_SETOPT(option, value);
    }
    static SmartPtr<CurlInterface> create() { return SmartPtr<CurlInterface>(new RecordingCurl); }
};

class HttpRequestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gServer = new DetectServer; }
    static void TearDownTestSuite() { delete gServer; }
    void SetUp() override
    {
        ASSERT_TRUE(gInPrivateNetwork) << "no private network namespace";
        ASSERT_TRUE(gServer->ready());
        InitializeSerialization();
    }
    void TearDown() override
    {
        gServer->fault("detect-hang", false);
        gServer->fault("detect-404", false);
        gServer->fault("detect-trickle", false);
        ReleaseSerialization();
    }
    static Url socksAt(unsigned short port) { return Url::createFromServerAndPort("127.0.0.1", port); }
    // The requests the server got since the last call (counted from its log, which this takes).
    static size_t newRequests()
    {
        const std::string log = gServer->takeLog();
        const std::string request = "\"event\": \"request\"";
        size_t seen = 0;
        for (size_t at = log.find(request); at != std::string::npos; at = log.find(request, at + 1))
            ++seen;
        return seen;
    }
    // Whether the server gets n more requests.
    static bool serverSawRequests(size_t n)
    {
        size_t seen = 0;
        return test_support::waitUntil([&] { return (seen += newRequests()) >= n; });
    }

    static DetectServer* gServer;
};

DetectServer* HttpRequestTest::gServer = nullptr;

TEST_F(HttpRequestTest, BodyArrivesOnceAfterTheTransferThroughSshAndMicrosocks)
{
    test_support::SshDynamicForward ssh;
    test_support::MicrosocksProxy microsocks;
    ASSERT_TRUE(ssh.ready());
    ASSERT_TRUE(microsocks.ready());
    CurlInterface::pushCreateCurlWrapperMethod(2, RecordingCurl::create);
    for (unsigned short port : {ssh.port, microsocks.port}) {
        gOptions.clear();
        Delivery delivery;
        SmartPtr<HTTPRequest> request(new HTTPRequest("probe", 2, socksAt(port)));
        EXPECT_EQ(request->setURL("http://127.0.0.2/detect.cgi"), hx::NoError);
        request->setWriteCallback(collectBody);
        request->setWriteUser(&delivery);
        request->setProgressCallback(recordProgress);
        request->setProgressUser(&delivery);
        EXPECT_EQ(request->doRequest(), hx::NoError) << port;
        EXPECT_EQ(delivery.writes, 1);
        EXPECT_EQ(delivery.body, "OK");
        ASSERT_FALSE(delivery.progress.empty());
        EXPECT_EQ(delivery.progress.back(), std::make_pair(2.0, 2.0));
        EXPECT_EQ(gOptions.count(CURLOPT_PROXYUSERPWD), 0u) << "no built-in SOCKS5 login";
    }
    CurlInterface::popCreateCurlWrapperMethod(2);
}

TEST_F(HttpRequestTest, NotFoundGivesInvalidServerAddressWithoutBody)
{
    test_support::MicrosocksProxy microsocks;
    ASSERT_TRUE(microsocks.ready());
    gServer->fault("detect-404", true);
    Delivery delivery;
    SmartPtr<HTTPRequest> request(new HTTPRequest("probe", 2, socksAt(microsocks.port)));
    request->setURL("http://127.0.0.2/detect.cgi");
    request->setWriteCallback(collectBody);
    request->setWriteUser(&delivery);
    EXPECT_EQ(request->doRequest(), hx::sl_InvalidServerAddress);
    EXPECT_EQ(delivery.writes, 0);
}

// A peer that sends the request back to the page it asked for would keep it going round until
// its time-out, asking as fast as the line allows.
TEST_F(HttpRequestTest, ARequestSentRoundInACircleGivesUpAfterAFewRedirects)
{
    test_support::MicrosocksProxy microsocks;
    test_support::CannedHttpPeer circle(
        "127.0.0.3", test_support::httpAnswer("302 Found", "Location: http://127.0.0.3/detect.cgi\r\n", ""));
    ASSERT_TRUE(microsocks.ready() && circle.ready());
    Delivery delivery;
    SmartPtr<HTTPRequest> request(new HTTPRequest("probe", 2, socksAt(microsocks.port)));
    request->setURL("http://127.0.0.3/detect.cgi");
    request->setWriteCallback(collectBody);
    request->setWriteUser(&delivery);
    request->setPollingTimeoutSeconds(3);
    EXPECT_EQ(request->doRequest(), hx::sl_ConnectionRefused);
    EXPECT_EQ(delivery.writes, 0);
    EXPECT_LE(circle.answered(), 11) << "the first answer and ten redirects";
}

TEST_F(HttpRequestTest, StalledTransferIsAbortedAfterPollingTimeOutPlusFiveSeconds)
{
    test_support::MicrosocksProxy microsocks;
    ASSERT_TRUE(microsocks.ready());
    gServer->fault("detect-hang", true);
    SmartPtr<HTTPRequest> request(new HTTPRequest("probe", 2, socksAt(microsocks.port)));
    request->setURL("http://127.0.0.2/detect.cgi");
    request->setPollingTimeoutSeconds(7);
    gServer->takeLog();
    hx::time::test_clock::freeze(true);
    std::atomic<bool> finished{false};
    std::atomic<int> advancedMs{0};
    std::thread clock([&] {
        // Once the request has reached the server (the transfer waits for the answer), 500 ms
        // of the process clock every 2 ms of real time, until the transfer has ended.
        while (!finished && newRequests() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (!finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            hx::time::test_clock::advance(500000);
            advancedMs += 500;
        }
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(request->doRequest(), hx::sl_DisconnectByUser);
    finished = true;
    clock.join();
    hx::time::test_clock::freeze(false);
    EXPECT_GT(advancedMs, 12000) << "not before 12000 ms of the clock";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6)) << "before curl's own 7 s";
}

TEST_F(HttpRequestTest, BodyOfUnknownLengthThatKeepsComingIsNotTakenForAStall)
{
    // Without a length the progress reports name no total; the bytes still arrive, one every
    // 50 ms of real time, which is 2.5 s of the process clock here: never 20 s without any.
    test_support::MicrosocksProxy microsocks;
    ASSERT_TRUE(microsocks.ready());
    gServer->fault("detect-trickle", true);
    Delivery delivery;
    SmartPtr<HTTPRequest> request(new HTTPRequest("probe", 2, socksAt(microsocks.port)));
    request->setURL("http://127.0.0.2/detect.cgi");
    request->setPollingTimeoutSeconds(0);
    request->setWriteCallback(collectBody);
    request->setWriteUser(&delivery);
    request->setProgressCallback(recordProgress);
    request->setProgressUser(&delivery);
    hx::time::test_clock::freeze(true);
    std::atomic<bool> finished{false};
    std::thread clock([&] {
        while (!finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            hx::time::test_clock::advance(100000);
        }
    });
    const hx::ErrorID result = request->doRequest();
    finished = true;
    clock.join();
    hx::time::test_clock::freeze(false);
    EXPECT_EQ(result, hx::NoError);
    EXPECT_EQ(delivery.body, std::string(30, 'x'));
}

TEST_F(HttpRequestTest, CancelAllRequestsEndsEveryRunningRequest)
{
    test_support::MicrosocksProxy microsocks;
    ASSERT_TRUE(microsocks.ready());
    gServer->fault("detect-hang", true);
    gServer->takeLog();
    std::vector<hx::ErrorID> results(2, hx::NoError);
    std::vector<std::thread> runs;
    for (size_t i = 0; i < results.size(); ++i)
        runs.emplace_back([&, i] {
            SmartPtr<HTTPRequest> request(new HTTPRequest("probe", 2, socksAt(microsocks.port)));
            request->setURL("http://127.0.0.2/detect.cgi");
            results[i] = request->doRequest();
        });
    ASSERT_TRUE(serverSawRequests(2)) << "both transfers are under way";
    HTTPRequest::cancelAllRequests();
    for (std::thread& run : runs)
        run.join();
    EXPECT_EQ(results, (std::vector<hx::ErrorID>{hx::sl_DisconnectByUser, hx::sl_DisconnectByUser}));
}

// A request cancelled by itself (a connection setting's probe that is no longer needed) ends
// while it waits for its answer, as a cancel of all requests ends it.
TEST_F(HttpRequestTest, ACancelledRequestEndsWhileItWaitsForItsAnswer)
{
    test_support::MicrosocksProxy microsocks;
    ASSERT_TRUE(microsocks.ready());
    gServer->fault("detect-hang", true);
    gServer->takeLog();
    SmartPtr<HTTPRequest> request(new HTTPRequest("probe", 2, socksAt(microsocks.port)));
    request->setURL("http://127.0.0.2/detect.cgi");
    hx::ErrorID result = hx::NoError;
    std::thread run([&] { result = request->doRequest(); });
    const bool underWay = serverSawRequests(1);
    request->cancelRequest(hx::sl_DisconnectByUser);
    run.join();
    ASSERT_TRUE(underWay) << "the transfer was under way";
    EXPECT_EQ(result, hx::sl_DisconnectByUser);
}

TEST_F(HttpRequestTest, WaitForPendingRequestsGivesUpWithALogLine)
{
    std::string text;
    bool withOne = true, withNone = false;
    {
        test_support::ConsoleLog log(hx::LogProfile);
        {
            SmartPtr<HTTPRequest> living(new HTTPRequest("living", 2, Url()));
            withOne = HTTPRequest::waitForPendingRequests(0);
        }
        withNone = HTTPRequest::waitForPendingRequests(0);
        text = log.take();
    }
    EXPECT_FALSE(withOne);
    EXPECT_TRUE(withNone);
    EXPECT_NE(text.find("Waited more than 0 for 1 pending http requests, giving up!"), std::string::npos) << text;
}

TEST_F(HttpRequestTest, WithoutSocksAddressNothingIsSent)
{
    SmartPtr<HTTPRequest> request(new HTTPRequest("probe", 2, Url()));
    request->setURL("http://127.0.0.2/detect.cgi");
    EXPECT_TRUE(request->isMissingSshNetwork()) << "answered before any request";
    gServer->takeLog();
    EXPECT_EQ(request->doRequest(), hx::sl_SshNetworkNotRunning);
    EXPECT_EQ(gServer->takeLog(), "[]");
}

// The request belongs to the server connection: an exception for its host in the environment
// must not send it off on a route of its own.
TEST_F(HttpRequestTest, AHostTheEnvironmentExemptsFromProxiesIsStillReachedThroughTheSshNetworkOnly)
{
    test_support::EnvGuard lower("no_proxy"), upper("NO_PROXY");
    ::setenv("no_proxy", "*", 1);
    ::setenv("NO_PROXY", "*", 1);
    // Nothing listens on port 1 in the test's own network.
    SmartPtr<HTTPRequest> request(new HTTPRequest("probe", 2, socksAt(1)));
    request->setURL("http://127.0.0.2/detect.cgi");
    gServer->takeLog();
    EXPECT_NE(request->doRequest(), hx::NoError) << "the SSH network's SOCKS5 port is closed";
    EXPECT_EQ(gServer->takeLog(), "[]");
}

TEST_F(HttpRequestTest, FileRequestsNeedNoProxyAndAreCapped)
{
    test_support::TempFolder folder;
    test_support::writeFile(folder / "small.txt", "file body");
    Delivery delivery;
    SmartPtr<HTTPRequest> request(new HTTPRequest("file", 2, Url()));
    EXPECT_EQ(request->setURL("file://" + folder.path() + "/sub/../small.txt"), hx::NoError);
    EXPECT_EQ(request->url().toString().find(".."), std::string::npos);
    request->setWriteCallback(collectBody);
    request->setWriteUser(&delivery);
    EXPECT_FALSE(request->isMissingSshNetwork());
    EXPECT_EQ(request->doRequest(), hx::NoError);
    EXPECT_EQ(delivery.body, "file body");

    const std::string big = folder / "big.bin";
    const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_EQ(::ftruncate(fd, off_t(HTTPRequest::cMaxBody) + 1), 0);
    ::close(fd);
    request->setURL("file://" + big);
    EXPECT_EQ(request->doRequest(), hx::sl_DataContentError);
}

// A log reader finds the request's marks under the site name every other mark uses:
// "sl::HTTPRequest::doRequest (Line n) - ...".
TEST(HttpRequestFormTest, TimingMarksNameTheRequestBySiteAndLine)
{
    struct SerializationRun {
        SerializationRun() { InitializeSerialization(); }
        ~SerializationRun() { ReleaseSerialization(); }
    } running;
    test_support::TempFolder folder;
    test_support::writeFile(folder / "marked.txt", "x");
    hx::ResetTiming(hx::START_UP_FLASH, "");
    SmartPtr<HTTPRequest> request(new HTTPRequest("marks", 2, Url()));
    request->setURL("file://" + folder.path() + "/marked.txt");
    ASSERT_EQ(request->doRequest(), hx::NoError);

    std::vector<std::string> texts;
    {
        hx::threading::LockableGuard guard(&hx::gLogTiming);
        for (const auto& [key, marks] : hx::gLogTiming)
            if (key.first == "HTTPRequest" || key.first == hx::START_UP_FLASH)
                for (const hx::LogTimingMark& mark : marks)
                    texts.push_back(mark.text);
    }
    ASSERT_GE(texts.size(), 3u);
    const std::string site = "sl::HTTPRequest::doRequest (Line ";
    for (const std::string& text : texts) {
        const size_t start = text.find_first_not_of(' ');
        EXPECT_EQ(text.compare(start, site.size(), site), 0) << text;
        EXPECT_NE(text.find(") - "), std::string::npos) << text;
    }
}

TEST(HttpRequestFormTest, UrlsAndHeaderLines)
{
    HTTPRequest request("form", 2, Url());
    EXPECT_EQ(request.setURL("http://h/dir/"), hx::hx_IsNoFile);
    EXPECT_EQ(request.url().getServer(), "h");
    EXPECT_EQ(request.setURL("http://h/dir\\"), hx::hx_IsNoFile);
    EXPECT_EQ(request.setURL(""), hx::NoError);

    const std::pair<const char*, std::list<std::string>> cases[] = {
        {"A: 1\r\n\r\nB: 2\r\n", {"A: 1", "B: 2"}},
        {"", {""}},
        {"\r\nA: 1", {"", "A: 1"}},
        {"A: 1\nB: 2", {"A: 1", "B: 2"}},
    };
    for (const auto& c : cases) {
        request.clearHeaders();
        request.addRequestHeader(c.first);
        EXPECT_EQ(request.headers(), c.second) << c.first;
    }
    EXPECT_EQ(HTTPRequest::curl2HxErrorCode(CURLE_COULDNT_RESOLVE_HOST), hx::sl_InvalidServerAddress);
    EXPECT_EQ(HTTPRequest::curl2HxErrorCode(CURLE_COULDNT_CONNECT), hx::sl_CouldntConnectSshNetworkOrTargetUrl);
    EXPECT_EQ(HTTPRequest::curl2HxErrorCode(CURLE_ABORTED_BY_CALLBACK), hx::sl_DisconnectByUser);
    EXPECT_EQ(HTTPRequest::curl2HxErrorCode(CURLE_OPERATION_TIMEDOUT), hx::sl_ConnectionRefused);
}

} // namespace
