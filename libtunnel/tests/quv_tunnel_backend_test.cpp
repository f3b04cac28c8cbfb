#include "support/HttpTestServer.h"
#include "support/TunnelTestSupport.h"
#include "tunnel/QuvTunnelPostBackend.h"
#include "tunnel/QuvTunnelPostSocket.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

namespace tx {
namespace {

using test::HttpReply;
using test::HttpRequestSeen;
using test::HttpTestServer;
using test::ConnectResult;
using test::runUntil;

std::string bytes(const ByteArray& array)
{
    return std::string(array.begin(), array.end());
}

TEST(QuvTunnelRequests, ConnectRequestNamesTheDestination)
{
    HttpContext::Request request("");
    QuvTunnelPostBackend::formatConnectRequest("https://gw.example:8443/tunnel", "127.0.0.1", 443, &request);
    EXPECT_EQ(request.url, "https://gw.example:8443/tunnel/connect.cgi");
    EXPECT_EQ(request.method, 1);
    EXPECT_TRUE(request.freshConnect);
    EXPECT_EQ(bytes(*request.body), std::string("\x01" "127.0.0.1:443\0", 15));
    const std::map<std::string, std::string> headers{{"Content-Type", "application/octet-stream"}, {"Expect", ""}};
    EXPECT_EQ(request.headers, headers);
}

TEST(QuvTunnelRequests, TransferAndCloseBodiesCarryTheHandleLittleEndian)
{
    HttpContext::Request transfer("");
    QuvTunnelPostBackend::formatTransferRequest("http://gw", 258, &transfer);
    EXPECT_EQ(transfer.url, "http://gw/transfer.cgi");
    EXPECT_FALSE(transfer.freshConnect);
    EXPECT_EQ(bytes(*transfer.body), std::string("\x01\x02\x01\x00\x00\x00", 6));
    EXPECT_EQ(transfer.headers.at("Expect"), "");

    HttpContext::Request close("");
    QuvTunnelPostBackend::formatCloseRequest("http://gw", 1, &close);
    EXPECT_EQ(close.url, "http://gw/close.cgi");
    EXPECT_EQ(bytes(*close.body), std::string("\x01\x01\x00\x00\x00\x00", 6));
    const std::map<std::string, std::string> headers{{"Connection", "Close"}, {"Content-Type", "application/octet-stream"}};
    EXPECT_EQ(close.headers, headers);
}

struct AnswerCase {
    long status;
    std::string body;
    error::Error code;
    std::string text;
    std::uint32_t handle;
};

TEST(QuvTunnelRequests, ConnectAnswersAreJudgedWordByWord)
{
    const AnswerCase cases[] = {
        {200, "OK 17", error::NoError, "", 17},
        {200, "OK 17 and more", error::NoError, "", 17},
        {200, "OK 17\r\n", error::NoError, "", 17},
        {200, "OK -1", error::NoError, "", 4294967295u},
        {200, "OK +4294967295", error::NoError, "", 4294967295u},
        {200, "OK", error::BadTunnelReply, "", 0},
        {200, "ok 17", error::BadTunnelReply, "", 0},
        {200, "", error::BadTunnelReply, "", 0},
        {200, "OK17", error::BadTunnelReply, "", 0},
        {200, "OK  17", error::BadTunnelReply, "Bad tunnel handle", 0},
        {200, "OK 4294967296", error::BadTunnelReply, "Bad tunnel handle", 0},
        {200, "OK 17a", error::BadTunnelReply, "Bad tunnel handle", 0},
        {200, "OK -", error::BadTunnelReply, "Bad tunnel handle", 0},
        {200, "FAILED", error::DestinationUnreachable, "", 0},
        {200, "FAILED refused by host", error::DestinationUnreachable, "refused", 0},
        {407, "OK 17", error::ProxyAuthRequired, "Got bad http result code 407", 0},
        {404, "", error::TunnelHttpError, "Got bad http result code 404", 0},
    };
    for (const AnswerCase& c : cases) {
        HttpContext::Response response;
        response.httpCode = c.status;
        response.body = boost::make_shared<ByteArray>(c.body.begin(), c.body.end());
        std::uint32_t handle = 0;
        const ErrorMessage result = interpretConnectAnswer(response, &handle);
        EXPECT_EQ(result.code, c.code) << c.status << " " << c.body;
        EXPECT_EQ(result.text, c.text) << c.status << " " << c.body;
        EXPECT_EQ(handle, c.handle) << c.status << " " << c.body;
    }
}

TEST(QuvTunnelRequests, FailedTransferBecomesTunnelHttpErrorKeepingTheCause)
{
    HttpContext::Response response;
    response.error = ErrorMessage(error::HttpTransferError, "Couldn't connect to server");
    response.body = boost::make_shared<ByteArray>();
    std::uint32_t handle = 0;
    const ErrorMessage result = interpretConnectAnswer(response, &handle);
    EXPECT_EQ(result.code, error::TunnelHttpError);
    EXPECT_EQ(result.text, "Http Could not connect to tunnel");
    EXPECT_NE(result.details.find("Couldn't connect to server"), std::string::npos);
}

TEST(QuvTunnelRequests, BadProtocolLogsTheWordsOfTheAnswersStart)
{
    test::LogCapture log;
    const auto judge = [](const std::string& body) {
        HttpContext::Response response;
        response.httpCode = 200;
        response.body = boost::make_shared<ByteArray>(body.begin(), body.end());
        std::uint32_t handle = 0;
        interpretConnectAnswer(response, &handle);
    };
    judge("HELLO there");
    EXPECT_TRUE(log.contains("Tunnel send bad protocol"));
    EXPECT_TRUE(log.contains("Got:  2"));
    EXPECT_TRUE(log.contains("] HELLO"));
    EXPECT_TRUE(log.contains("] there"));
    EXPECT_FALSE(log.contains("more bytes"));

    judge("LONG " + std::string(10000, 'x'));
    EXPECT_TRUE(log.contains("] LONG"));
    EXPECT_TRUE(log.contains("and 9749 more bytes"));
    EXPECT_FALSE(log.contains(std::string(252, 'x')));
}

class QuvTunnelBackendTest : public ::testing::Test {
protected:
    QuvTunnelBackendTest()
    {
        backend->setDestination("127.0.0.1", 22);
        backend->setTunnelServer(server.url() + "/gw");
    }

    HttpReply reply{200, "OK 7\r\n"};
    Context context;
    HttpContext http{context};
    HttpTestServer server{context, [this](const HttpRequestSeen&) { return reply; }};
    std::unique_ptr<QuvTunnelPostBackend> backend = std::make_unique<QuvTunnelPostBackend>(context, http);
};

TEST_F(QuvTunnelBackendTest, SuccessfulConnectHandsOutAPollingSocket)
{
    std::optional<ConnectResult> result;
    backend->connect([&](const ErrorMessage& e, const boost::shared_ptr<Socket>& s) { result = ConnectResult{e, s}; });
    ASSERT_TRUE(runUntil(context, [&] { return result.has_value(); }));
    ASSERT_EQ(result->error.code, error::NoError);
    std::ostringstream dump;
    result->socket->dumpDebug(dump);
    EXPECT_EQ(dump.str(), "quvpost (state=1 bufsize rx=0 tx=0 eof=0 tbc=0 ival=10 quvid=7)");
    const HttpRequestSeen& seen = server.requests().at(0);
    EXPECT_EQ(seen.path, "/gw/connect.cgi");
    EXPECT_EQ(seen.body, std::string("\x01" "127.0.0.1:22\0", 14));
    EXPECT_TRUE(seen.hasHeaderLine("Content-Type: application/octet-stream") ||
                seen.hasHeaderLine("Content-Type:application/octet-stream"));
}

TEST_F(QuvTunnelBackendTest, AnswerAfterTheBackendIsGoneCallsNothing)
{
    reply.hold = true;
    bool called = false;
    backend->connect([&](const ErrorMessage&, const boost::shared_ptr<Socket>&) { called = true; });
    ASSERT_TRUE(runUntil(context, [&] { return server.heldCount() == 1; }));
    backend.reset();
    server.releaseHeld();
    context.run(50);
    EXPECT_FALSE(called);
}

TEST_F(QuvTunnelBackendTest, ProxyRefusalIsProxyAuthRequired)
{
    reply = {407, "Proxy Authentication Required"};
    std::optional<ConnectResult> result;
    backend->connect([&](const ErrorMessage& e, const boost::shared_ptr<Socket>& s) { result = ConnectResult{e, s}; });
    ASSERT_TRUE(runUntil(context, [&] { return result.has_value(); }));
    EXPECT_EQ(result->error.code, error::ProxyAuthRequired);
    EXPECT_EQ(result->socket, nullptr);
}

} // namespace
} // namespace tx
