#include "support/HttpTestServer.h"
#include "support/TunnelTestSupport.h"
#include "tunnel/TunnelClientApp.h"

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>
#include <sstream>

namespace tx {
namespace {

using boost::asio::ip::tcp;
using test::HttpReply;
using test::HttpRequestSeen;
using test::HttpTestServer;

TEST(TunnelClientAppSetup, InvalidOptionsStopRunAtOnce)
{
    test::LogCapture log;
    TunnelClientApp app;
    const ErrorMessage result = app.initConfiguration({"--listen", "127.0.0.1:0"});
    EXPECT_EQ(result.code, error::ConfigurationError);
    EXPECT_EQ(result.text, "Invalid configuration");
    bool listened = false;
    EXPECT_EQ(app.run([&] { listened = true; }), TunnelClientApp::ExitSetupFailed);
    EXPECT_FALSE(listened);
}

TEST(TunnelClientAppSetup, OptionsFromStandardInput)
{
    test::LogCapture log;
    struct Case {
        std::string line;
        error::Error code;
        int runResult;
        bool helpPrinted;
    };
    const Case cases[] = {
        {"--help\n--ignored", error::NoError, TunnelClientApp::ExitOk, true},
        {"", error::ConfigurationError, TunnelClientApp::ExitSetupFailed, false},
        {"--dest 'a b:1' \\q", error::ConfigurationError, TunnelClientApp::ExitSetupFailed, false},
        // The line cannot send the reader to the input again: its other options would be lost.
        {"--listen 127.0.0.1:0 --cstdin", error::ConfigurationError, TunnelClientApp::ExitSetupFailed, false},
    };
    for (const Case& c : cases) {
        TunnelClientApp app;
        std::istringstream input(c.line);
        const char* argv[] = {"tunnelclient", "--cstdin"};
        testing::internal::CaptureStdout();
        const ErrorMessage result = app.initConfiguration(2, const_cast<char**>(argv), input);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result.code, c.code) << c.line;
        EXPECT_EQ(printed.find("--gateway") != std::string::npos, c.helpPrinted) << c.line;
        EXPECT_EQ(app.run({}), c.runResult) << c.line;
    }
}

// A log file that cannot be opened is named on one line, its line breaks and terminal controls
// escaped.
TEST(TunnelClientAppSetup, ALogFileThatCannotBeOpenedIsNamedOnOneLine)
{
    test::LogCapture log;
    const test::TempFolder folder;
    TunnelClientApp app;
    const std::string file = folder.file("missing\n\x1b[2J/log.txt");
    ASSERT_EQ(app.initConfiguration({"--dest", "127.0.0.1:22", "--backend", "Tcp", "--logFile", file}).code,
              error::NoError);
    testing::internal::CaptureStderr();
    EXPECT_EQ(app.run({}), TunnelClientApp::ExitSetupFailed);
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("Could not set log file " + folder.file("missing\\n\\x1b[2J/log.txt") + "\n"),
              std::string::npos)
        << shown;
}

TEST(TunnelClientAppSetup, BusyPortIsAListenFailure)
{
    test::LogCapture log;
    Context other;
    tcp::acceptor taken(other.ioService(), {boost::asio::ip::address_v4::loopback(), 0});
    TunnelClientApp app;
    app.initConfiguration({"--listen", "127.0.0.1:" + std::to_string(taken.local_endpoint().port()), "--portReuse",
                           "0", "--dest", "127.0.0.1:22", "--backend", "Tcp"});
    EXPECT_EQ(app.run({}), TunnelClientApp::ExitListenFailed);
    EXPECT_TRUE(log.contains("Could not listen on address/port "));
}

// One local connection through a gateway that answers every connect request the same way; the
// test stops the client itself (ExitStoppedByUser) once the local connection has been closed.
int runOneConnection(const std::vector<std::string>& flags, const HttpReply& reply, test::LogCapture& log)
{
    TunnelClientApp app;
    HttpTestServer gateway(app.context(), [&](const HttpRequestSeen&) { return reply; });
    std::vector<std::string> args{"--listen", "127.0.0.1:0", "--dest", "127.0.0.1:22", "--backend", "QuvPost",
                                  "--gateway", gateway.url(), "--logLevel", "1"};
    args.insert(args.end(), flags.begin(), flags.end());
    EXPECT_EQ(app.initConfiguration(args).code, error::NoError);
    tcp::socket client(app.context().ioService());
    char byte = 0;
    int listened = 0;
    const int result = app.run([&] {
        ++listened;
        EXPECT_TRUE(log.contains("Listening on 127.0.0.1 " + std::to_string(app.server().port())));
        EXPECT_TRUE(log.contains("No forwarded connections"));
        client.async_connect({boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(app.server().port())},
                             [&](const boost::system::error_code&) {
                                 client.async_read_some(boost::asio::buffer(&byte, 1),
                                                        [&](const boost::system::error_code&, std::size_t) {
                                                            app.stop(TunnelClientApp::ExitStoppedByUser);
                                                        });
                             });
    });
    EXPECT_EQ(listened, 1);
    return result;
}

TEST(TunnelClientAppRun, ConnectFailuresStopTheClientAsItsOptionsSay)
{
    struct Case {
        std::vector<std::string> flags;
        HttpReply reply;
        int expected;
    };
    const Case cases[] = {
        {{"--dtuncon"}, {407, ""}, TunnelClientApp::ExitProxyAuthFailed},
        {{"--dtuncon"}, {404, ""}, TunnelClientApp::ExitTunnelConnectFailed},
        {{"--dtuncon"}, {200, "FAILED"}, TunnelClientApp::ExitStoppedByUser},
        {{"--dtundestcon"}, {407, ""}, TunnelClientApp::ExitStoppedByUser},
        {{"--dtundestcon"}, {200, "FAILED refused"}, TunnelClientApp::ExitDestinationUnreachable},
        {{"--dtuncon", "--dtundestcon"}, {200, "FAILED"}, TunnelClientApp::ExitDestinationUnreachable},
        {{}, {407, ""}, TunnelClientApp::ExitStoppedByUser},
    };
    for (const Case& c : cases) {
        test::LogCapture log;
        EXPECT_EQ(runOneConnection(c.flags, c.reply, log), c.expected) << c.reply.status << " " << c.reply.body;
        const bool stoppedItself = c.expected != TunnelClientApp::ExitStoppedByUser;
        EXPECT_EQ(log.contains("Could not connect, will exit now"), stoppedItself);
    }
}

TEST(TunnelClientAppRun, StopsWithALiveTunnelConnection)
{
    test::LogCapture log;
    TunnelClientApp app;
    HttpTestServer gateway(app.context(), [&](const HttpRequestSeen& request) {
        if (request.path == "/transfer.cgi") // the connection is up and polling
            app.stop(TunnelClientApp::ExitStoppedByUser);
        return HttpReply{200, request.path == "/connect.cgi" ? "OK 9" : ""};
    });
    app.initConfiguration({"--dest", "127.0.0.1:22", "--backend", "QuvPost", "--gateway", gateway.url()});
    tcp::socket client(app.context().ioService());
    const int result = app.run([&] {
        client.async_connect({boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(app.server().port())},
                             [](const boost::system::error_code&) {});
    });
    EXPECT_EQ(result, TunnelClientApp::ExitStoppedByUser);
    EXPECT_EQ(gateway.requests().size(), 2u);
}

TEST(TunnelClientAppRun, FirstStopReasonWins)
{
    test::LogCapture log;
    TunnelClientApp app;
    app.initConfiguration({"--dest", "127.0.0.1:22", "--backend", "Tcp"});
    const int result = app.run([&] {
        boost::asio::post(app.context().ioService(), [&] {
            app.stop(TunnelClientApp::ExitTunnelConnectFailed);
            app.stop(TunnelClientApp::ExitStoppedByUser);
        });
    });
    EXPECT_EQ(result, TunnelClientApp::ExitTunnelConnectFailed);
}

} // namespace
} // namespace tx
