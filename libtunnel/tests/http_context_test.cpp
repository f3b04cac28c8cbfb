#include "support/HttpTestServer.h"
#include "support/TunnelTestSupport.h"
#include "tunnel/HttpContext.h"
#include "tunnel/Log.h"

#include <boost/make_shared.hpp>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <unistd.h>

namespace tx {
namespace detail {
extern CURLMcode (*addEasyHandle)(CURLM*, CURL*);
}
namespace {

using test::HttpReply;
using test::HttpRequestSeen;
using test::HttpTestServer;
using test::runUntil;

class HttpContextTest : public ::testing::Test {
protected:
    std::optional<HttpContext::Response> perform(const HttpContext::Request& request)
    {
        std::optional<HttpContext::Response> response;
        http->request(request, [&](const HttpContext::Response& r) { response = r; });
        EXPECT_FALSE(response) << "the callback ran inside request()";
        EXPECT_TRUE(runUntil(context, [&] { return response.has_value(); }));
        return response;
    }

    HttpReply reply{500, "close"};
    Context context;
    std::unique_ptr<HttpContext> http = std::make_unique<HttpContext>(context);
    HttpTestServer server{context, [this](const HttpRequestSeen&) { return reply; }};
};

TEST_F(HttpContextTest, PostsBodyAndSortedHeadersAndReturnsAnyStatusWithoutError)
{
    HttpContext::Request request(server.url() + "/transfer.cgi");
    request.method = 1;
    request.body = boost::make_shared<ByteArray>(ByteArray{'\x01', '\0', 'a'});
    request.headers = {{"Zeta", "last"}, {"Expect", ""}, {"Alpha", "first"}};
    const auto response = perform(request);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->error.code, error::NoError);
    EXPECT_EQ(response->httpCode, 500);
    EXPECT_EQ(std::string(response->body->begin(), response->body->end()), "close");

    const HttpRequestSeen& seen = server.requests().at(0);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, "/transfer.cgi");
    EXPECT_EQ(seen.body, std::string("\x01\0a", 3));
    EXPECT_FALSE(seen.hasHeaderNamed("Expect"));
    const auto alpha = std::find(seen.headerLines.begin(), seen.headerLines.end(), "Alpha:first");
    const auto zeta = std::find(seen.headerLines.begin(), seen.headerLines.end(), "Zeta:last");
    ASSERT_NE(alpha, seen.headerLines.end());
    EXPECT_LT(alpha, zeta);
}

TEST_F(HttpContextTest, EmptyBodyWithPostMethodSendsAnEmptyPost)
{
    HttpContext::Request request(server.url() + "/x");
    request.method = 1;
    request.body = boost::make_shared<ByteArray>();
    reply = {200, ""};
    const auto response = perform(request);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->httpCode, 200);
    ASSERT_NE(response->body, nullptr);
    EXPECT_TRUE(response->body->empty());
    EXPECT_EQ(server.requests().at(0).method, "POST");
    EXPECT_TRUE(server.requests().at(0).hasHeaderLine("Content-Length: 0"));
}

TEST_F(HttpContextTest, UnreachableServerGivesTransferErrorWithLibcurlText)
{
    boost::asio::ip::tcp::acceptor closed(context.ioService(),
                                         {boost::asio::ip::address_v4::loopback(), 0});
    const int port = closed.local_endpoint().port();
    closed.close();
    const auto response = perform(HttpContext::Request("http://127.0.0.1:" + std::to_string(port) + "/"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->error.code, error::HttpTransferError);
    EXPECT_EQ(response->error.text, curl_easy_strerror(CURLE_COULDNT_CONNECT));
    EXPECT_EQ(response->httpCode, 0);
    ASSERT_NE(response->body, nullptr);
}

TEST_F(HttpContextTest, ErrorStatusCountsEvenWhenTheServerHangsUpEarly)
{
    reply = {407, "Proxy Authentication Required", false, true};
    auto response = perform(HttpContext::Request(server.url() + "/connect.cgi"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->error.code, error::NoError);
    EXPECT_EQ(response->httpCode, 407);

    // A cut successful answer may have lost data: that stays a failure.
    reply = {200, "OK 17 and more", false, true};
    response = perform(HttpContext::Request(server.url() + "/transfer.cgi"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->error.code, error::HttpTransferError);
    EXPECT_EQ(response->httpCode, 0);
}

TEST_F(HttpContextTest, AnAnswerBodyBeyondTheLimitFailsTheTransferWhateverItsStatus)
{
    // A peer could otherwise stream without end into one answer's buffer.
    http->largestAnswerBody = 1000;
    for (const int status : {200, 500}) {
        reply = {status, std::string(1001, 'x')};
        const auto response = perform(HttpContext::Request(server.url() + "/transfer.cgi"));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->error.code, error::HttpTransferError) << status;
        EXPECT_EQ(response->error.text, "Answer body larger than 1000 bytes") << status;
        EXPECT_EQ(response->httpCode, 0) << status;
    }
    {
        // Also a body that arrives in pieces each within the limit (libcurl hands on at most its
        // receive buffer of 512 KiB at a time).
        http->largestAnswerBody = 1 << 20;
        reply = {200, std::string(3 << 20, 'x')};
        const auto response = perform(HttpContext::Request(server.url() + "/transfer.cgi"));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->error.text, "Answer body larger than 1048576 bytes");
        http->largestAnswerBody = 1000;
    }
    reply = {200, std::string(1000, 'x')};
    const auto response = perform(HttpContext::Request(server.url() + "/transfer.cgi"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->error.code, error::NoError);
    EXPECT_EQ(response->body->size(), 1000u);
}

TEST_F(HttpContextTest, RequestCutOffOnAPooledConnectionGoesOnceMoreOnAFreshOne)
{
    HttpContext::Request first(server.url() + "/transfer.cgi");
    first.method = 1;
    first.body = boost::make_shared<ByteArray>(ByteArray{'\x01'});
    reply = {200, "first"};
    ASSERT_TRUE(perform(first));

    // A body far larger than the socket buffers is still being sent when the reset comes.
    server.resetNextRequestOnUsedConnection();
    HttpContext::Request second(server.url() + "/transfer.cgi");
    second.method = 1;
    second.body = boost::make_shared<ByteArray>(ByteArray(16 * 1024 * 1024, 'x'));
    second.headers = {{"Expect", ""}}; // as the tunnel sends it: the body follows the head at once
    reply = {200, "second"};
    const auto response = perform(second);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->error.code, error::NoError) << response->error;
    EXPECT_EQ(response->httpCode, 200);
    EXPECT_EQ(std::string(response->body->begin(), response->body->end()), "second");
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].body.size(), second.body->size());
    EXPECT_EQ(server.acceptedConnections(), 2);
}

TEST_F(HttpContextTest, ContextTimeoutAppliesWhenTheRequestSetsNone)
{
    reply.hold = true;
    http->httpTimeout = 100;
    HttpContext::Request request(server.url() + "/slow");
    request.timeout = -5;
    const auto response = perform(request);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->error.text, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
}

TEST_F(HttpContextTest, DestroyingTheContextDropsOpenTransfersWithoutCallbacks)
{
    reply.hold = true;
    bool called = false;
    http->request(HttpContext::Request(server.url() + "/held"), [&](const HttpContext::Response&) { called = true; });
    ASSERT_TRUE(runUntil(context, [&] { return server.heldCount() == 1; }));
    http.reset();
    server.releaseHeld();
    context.run(50);
    EXPECT_FALSE(called);
}

// libcurl closes the socket of an answer that ends its connection before the answer's callback
// runs, so a descriptor opened there gets that number: the loop must keep watching it.
TEST_F(HttpContextTest, ADescriptorOpenedInTheCallbackOfAnAnswerThatEndsItsConnectionWakesTheLoop)
{
    reply = {200, "last", false, false, true};
    bool answered = false;
    bool readable = false;
    int pipeEnds[2] = {-1, -1};
    std::optional<boost::asio::posix::stream_descriptor> readEnd;
    http->request(HttpContext::Request(server.url() + "/last"), [&](const HttpContext::Response& response) {
        answered = true;
        EXPECT_EQ(response.httpCode, 200);
        ASSERT_EQ(::pipe(pipeEnds), 0);
        readEnd.emplace(context.ioService(), pipeEnds[0]);
        readEnd->async_wait(boost::asio::posix::stream_descriptor::wait_read,
                            [&](const boost::system::error_code& error) { readable = !error; });
        ASSERT_EQ(::write(pipeEnds[1], "x", 1), 1);
    });
    ASSERT_TRUE(runUntil(context, [&] { return answered; }));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!readable && context.ioService().run_one_until(deadline) > 0) {
    }
    ::close(pipeEnds[1]);
    EXPECT_TRUE(readable) << "the pipe's read end " << pipeEnds[0] << " never woke the loop";
}

TEST_F(HttpContextTest, TransferThatLibcurlRefusesFailsFromTheLoop)
{
    detail::addEasyHandle = [](CURLM*, CURL*) { return CURLM_OUT_OF_MEMORY; };
    const auto response = perform(HttpContext::Request(server.url() + "/never"));
    detail::addEasyHandle = &curl_multi_add_handle;
    ASSERT_TRUE(response);
    EXPECT_EQ(response->error.code, error::HttpTransferError);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpContextTest, FinishedTransfersAreCountedWithTheHandlesStillRunning)
{
    test::LogCapture log;
    setMinLogLevel(Debug);
    reply = {200, "done"};
    const auto response = perform(HttpContext::Request(server.url() + "/one"));
    setMinLogLevel(Notice);
    ASSERT_TRUE(response);
    EXPECT_TRUE(log.contains("1 transfers finished, still 0 handles, transfers:  0"));
}

TEST_F(HttpContextTest, ProxyLoginIsSentButNeverLogged)
{
    test::LogCapture log;
    setMinLogLevel(Debug);
    reply = {200, "proxied"};
    http->curlDebug = true;
    http->proxySettings.server = "127.0.0.1";
    http->proxySettings.port = std::stoi(server.url().substr(server.url().rfind(':') + 1));
    http->proxySettings.authType = ProxySettings::Basic;
    http->proxySettings.username = "alice";
    http->proxySettings.password = "s3cret";
    const auto response = perform(HttpContext::Request("http://gateway.invalid/connect.cgi"));
    setMinLogLevel(Notice);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->httpCode, 200);
    const HttpRequestSeen& seen = server.requests().at(0);
    EXPECT_EQ(seen.path, "http://gateway.invalid/connect.cgi");
    // alice:s3cret in Base64
    EXPECT_TRUE(seen.hasHeaderLine("Proxy-Authorization: Basic YWxpY2U6czNjcmV0"));
    EXPECT_TRUE(log.contains("Curl : "));
    EXPECT_TRUE(log.contains("Proxy-Authorization: [hidden]"));
    EXPECT_FALSE(log.contains("YWxpY2U6czNjcmV0"));
}

// The trace shows the peer's header lines: a gateway or a proxy between must not put terminal
// controls or a line of its own into the log through them.
TEST_F(HttpContextTest, TheTraceShowsAPeersControlCharactersEscaped)
{
    test::LogCapture log;
    setMinLogLevel(Debug);
    reply = {200, "ok"};
    // U+0080 to U+009F are the C1 controls; U+00A0, a no-break space, is none.
    reply.headerLines = {"X-Note: \x1b[2J\x1b[31mred\\\x9b\rforged\x7f\xc2\x9b\xc3\xa9\xc2\x80\xc2\xa0"};
    http->curlDebug = true;
    const auto response = perform(HttpContext::Request(server.url() + "/connect.cgi"));
    setMinLogLevel(Notice);
    ASSERT_TRUE(response);
    EXPECT_TRUE(log.contains("Curl :  HTTP/1.1 200"));
    EXPECT_TRUE(log.contains(
        "Curl :  X-Note: \\x1b[2J\\x1b[31mred\\\\\x9b\\rforged\\x7f\\xc2\\x9b\xc3\xa9\\xc2\\x80\xc2\xa0\r\n"));
    for (const std::string& line : log.lines()) {
        const std::string body = line.substr(0, line.size() - (!line.empty() && line.back() == '\r'));
        EXPECT_EQ(body.find_first_of("\x1b\r\x7f"), std::string::npos) << line;
    }
}

// An https gateway is reached through the proxy's CONNECT; libcurl then keeps the proxy's
// refusal apart from the (missing) answer of the gateway.
TEST_F(HttpContextTest, AProxyRefusingTheConnectOfAnHttpsGatewayForWantOfALoginAnswers407)
{
    http->proxySettings.server = "127.0.0.1";
    http->proxySettings.port = std::stoi(server.url().substr(server.url().rfind(':') + 1));
    http->proxySettings.authType = ProxySettings::Basic;
    struct Case {
        int proxyStatus;
        error::Error error;
        long httpCode;
    };
    for (const Case& c : {Case{407, error::NoError, 407}, Case{502, error::HttpTransferError, 0}}) {
        reply = {c.proxyStatus, ""};
        const auto response = perform(HttpContext::Request("https://gateway.invalid/connect.cgi"));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->error.code, c.error) << c.proxyStatus;
        EXPECT_EQ(response->httpCode, c.httpCode) << c.proxyStatus;
        EXPECT_EQ(server.requests().back().method, "CONNECT") << c.proxyStatus;
    }
}

// A proxy on the test server that asks for a login: a request without one gets a 407 with the
// challenge, a request with one the given answer.
class LoginProxyTest : public HttpContextTest {
protected:
    LoginProxyTest() { useProxy(); }

    void useProxy()
    {
        http->proxySettings.server = "127.0.0.1";
        http->proxySettings.port = std::stoi(proxy.url().substr(proxy.url().rfind(':') + 1));
        http->proxySettings.username = "alice";
        http->proxySettings.password = "s3cret";
    }

    static HttpContext::Request upload(std::size_t bodySize)
    {
        HttpContext::Request request("http://gateway.invalid/transfer.cgi");
        request.method = 1;
        request.body = boost::make_shared<ByteArray>(ByteArray(bodySize, 'x'));
        request.headers = {{"Expect", ""}}; // as the tunnel sends it
        return request;
    }

    std::string challenge = "Digest realm=\"tunnel\", nonce=\"n0nce\", qop=\"auth\"";
    HttpReply loggedIn{200, "OK"};
    HttpTestServer proxy{context, [this](const HttpRequestSeen& seen) {
                             if (seen.hasHeaderNamed("Proxy-Authorization"))
                                 return loggedIn;
                             HttpReply refusal{407, "login"};
                             refusal.headerLines = {"Proxy-Authenticate: " + challenge};
                             return refusal;
                         }};
};

// Without a method named, libcurl finds the proxy's on every transfer: it sent each body once
// without the login and, after the 407, again, and some proxies never answer the second.
// Once a 407 has named the method, a body goes out only with the login.
TEST_F(LoginProxyTest, OnceAProxyHasNamedItsLoginMethodLaterBodiesGoOutOnlyWithTheLogin)
{
    struct Case {
        const char* challenge;
        const char* later; // how the later requests log in; null: never (Basic is not Auto's)
    };
    for (const Case& c : {Case{"Digest realm=\"tunnel\", nonce=\"n0nce\", qop=\"auth\"", "Proxy-Authorization: Digest"},
                          Case{"NTLM", "Proxy-Authorization: NTLM"}, Case{"Basic realm=\"tunnel\"", nullptr}}) {
        http = std::make_unique<HttpContext>(context);
        useProxy();
        challenge = c.challenge;
        // The first transfer meets the 407 unprepared.
        ASSERT_TRUE(perform(upload(100000))) << c.challenge;
        const std::size_t before = proxy.requests().size();
        for (int transfer = 0; transfer < 2; ++transfer)
            ASSERT_TRUE(perform(upload(100000))) << c.challenge;
        const std::vector<HttpRequestSeen> seen(proxy.requests().begin() + static_cast<long>(before),
                                                proxy.requests().end());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            const bool withLogin = seen[i].hasHeaderNamed("Proxy-Authorization");
            if (c.later)
                EXPECT_TRUE(withLogin || seen[i].body.empty())
                    << c.challenge << ": request " << i << " carried " << seen[i].body.size() << " bytes without the login";
            else
                EXPECT_FALSE(withLogin) << c.challenge << ": request " << i;
        }
        if (c.later) {
            const std::vector<std::string>& last = seen.back().headerLines;
            EXPECT_TRUE(std::any_of(last.begin(), last.end(),
                                    [&](const std::string& line) { return line.rfind(c.later, 0) == 0; }))
                << c.challenge;
        }
    }
}

// A proxy that never answers the request sent again with the login: the transfer timed out,
// which is not the proxy refusing the login.
TEST_F(LoginProxyTest, ATimeOutAfterTheProxysRequestForALoginIsReportedAsTheTimeOut)
{
    loggedIn.hold = true;
    http->httpTimeout = 300;
    const auto response = perform(upload(1000));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->error.code, error::HttpTransferError);
    EXPECT_EQ(response->error.text, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
    EXPECT_EQ(response->httpCode, 0);
}

TEST_F(HttpContextTest, ProxyWithoutLoginSendsNoCredentials)
{
    reply = {200, ""};
    http->proxySettings.server = "127.0.0.1";
    http->proxySettings.port = std::stoi(server.url().substr(server.url().rfind(':') + 1));
    http->proxySettings.authType = ProxySettings::Basic;
    ASSERT_TRUE(perform(HttpContext::Request("http://gateway.invalid/")));
    EXPECT_FALSE(server.requests().at(0).hasHeaderNamed("Proxy-Authorization"));
}

// Sets environment variables for the life of the object and restores what they were.
class EnvironmentSet {
public:
    explicit EnvironmentSet(const std::vector<std::pair<std::string, std::string>>& values)
    {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            found_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~EnvironmentSet()
    {
        for (const auto& [name, old] : found_) {
            if (old)
                ::setenv(name.c_str(), old->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    EnvironmentSet(const EnvironmentSet&) = delete;
    EnvironmentSet& operator=(const EnvironmentSet&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> found_;
};

// Route detection decides on the proxy; libcurl would otherwise take one, or leave one out,
// by the environment.
TEST_F(HttpContextTest, TheEnvironmentsProxyVariablesNeitherAddAProxyNorTakeTheConfiguredOneAway)
{
    boost::asio::ip::tcp::acceptor closed(context.ioService(), {boost::asio::ip::address_v4::loopback(), 0});
    const std::string dead = "http://127.0.0.1:" + std::to_string(closed.local_endpoint().port());
    closed.close();
    reply = {200, "direct"};
    {
        const EnvironmentSet proxies({{"http_proxy", dead}, {"https_proxy", dead}, {"HTTPS_PROXY", dead},
                                      {"ALL_PROXY", dead}, {"all_proxy", dead}});
        const auto response = perform(HttpContext::Request(server.url() + "/connect.cgi"));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->error.code, error::NoError) << response->error.text;
        EXPECT_EQ(response->httpCode, 200);
    }
    http->proxySettings.server = "127.0.0.1";
    http->proxySettings.port = std::stoi(server.url().substr(server.url().rfind(':') + 1));
    {
        const EnvironmentSet exceptions({{"no_proxy", "*"}, {"NO_PROXY", "*"}});
        const auto response = perform(HttpContext::Request("http://gateway.invalid/connect.cgi"));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->httpCode, 200) << response->error.text;
        ASSERT_EQ(server.requests().size(), 2u);
        EXPECT_EQ(server.requests().back().path, "http://gateway.invalid/connect.cgi") << "through the configured proxy";
    }
}

TEST_F(HttpContextTest, SynchronousRequestReturnsTheResponse)
{
    reply = {404, "missing"};
    // The server answers from the loop, so the blocking transfer runs on a thread of its own.
    std::optional<HttpContext::Response> response;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        {
            Context own;
            HttpContext sync(own);
            response = sync.requestSync(HttpContext::Request(server.url() + "/sync"));
        }
        finished = true;
        boost::asio::post(context.ioService(), [] {});
    });
    const bool done = runUntil(context, [&] { return finished.load(); });
    worker.join();
    ASSERT_TRUE(done);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->httpCode, 404);
    EXPECT_EQ(std::string(response->body->begin(), response->body->end()), "missing");
}

} // namespace
} // namespace tx
