#include "support/CpuSeconds.h"
#include "support/DescriptorLimit.h"
#include "support/FilteredCalls.h"
#include "support/OpenDescriptors.h"
#include "support/TunnelTestSupport.h"
#include "tunnel/AsioTcpSocketWrapper.h"
#include "tunnel/Log.h"
#include "tunnel/TcpBackend.h"
#include "tunnel/TcpServer.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

namespace tx {
namespace {

using boost::asio::ip::tcp;
using test::LogCapture;
using test::runUntil;

class TcpServerTest : public ::testing::Test {
protected:
    ErrorMessage listenHere(const std::string& address = "127.0.0.1", int port = 0)
    {
        return server->listen(address, port, [this](const ErrorMessage& e) { reports.push_back(e); });
    }

    // A client connected to the server; the connect completes from the listen queue.
    std::unique_ptr<tcp::socket> connectClient()
    {
        auto client = std::make_unique<tcp::socket>(context.ioService());
        client->connect(tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), server->port()));
        return client;
    }

    // Takes the accepted connection and echoes one message of the client through the wrapper.
    void serveOneEcho(tcp::socket& client, const std::string& message)
    {
        AsioTcpSocketWrapper served(server->nextPendingConnection());
        boost::asio::write(client, boost::asio::buffer(message));
        bool echoed = false;
        served.read(-1, [&](const ErrorMessage& e, const boost::shared_ptr<ByteArray>& bytes) {
            ASSERT_EQ(e.code, error::NoError);
            served.write(bytes, [&](const ErrorMessage& w, std::uint64_t) { echoed = w.code == error::NoError; });
        });
        ASSERT_TRUE(runUntil(context, [&] { return echoed; }));
        std::string answer(message.size(), '\0');
        boost::asio::read(client, boost::asio::buffer(answer));
        EXPECT_EQ(answer, message);
    }

    // The server's accepts, bind failures and closing are logged at Debug level.
    test::ScopedMinLogLevel level{Debug};
    LogCapture log;
    Context context;
    std::unique_ptr<TcpServer> server = std::make_unique<TcpServer>(context);
    std::vector<ErrorMessage> reports;
};

TEST_F(TcpServerTest, ListensOnAChosenPortAndServesTwoClientsOneAfterTheOther)
{
    ASSERT_EQ(listenHere().code, error::NoError);
    EXPECT_GT(server->port(), 0);
    EXPECT_EQ(server->address(), "127.0.0.1");

    auto first = connectClient();
    ASSERT_TRUE(runUntil(context, [&] { return reports.size() == 1; }));
    EXPECT_EQ(reports[0].code, error::NoError);
    serveOneEcho(*first, "first client");

    auto second = connectClient();
    ASSERT_TRUE(runUntil(context, [&] { return reports.size() == 2; }));
    EXPECT_EQ(reports[1].code, error::NoError);
    serveOneEcho(*second, "second client");
    EXPECT_TRUE(log.contains("[ Debug][TcpServer.cpp:"));
    EXPECT_TRUE(log.contains("accepted a new connection"));
}

TEST_F(TcpServerTest, SecondClientWaitsUntilTheFirstIsTaken)
{
    ASSERT_EQ(listenHere().code, error::NoError);
    auto first = connectClient();
    auto second = connectClient();
    ASSERT_TRUE(runUntil(context, [&] { return reports.size() == 1; }));
    context.ioService().poll();
    EXPECT_EQ(reports.size(), 1u);

    auto taken = server->nextPendingConnection();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(server->nextPendingConnection(), nullptr) << "the second accept is still running";
    ASSERT_TRUE(runUntil(context, [&] { return reports.size() == 2; }));
    auto secondTaken = server->nextPendingConnection();
    ASSERT_NE(secondTaken, nullptr);
    EXPECT_EQ(taken->remote_endpoint(), first->local_endpoint());
    EXPECT_EQ(secondTaken->remote_endpoint(), second->local_endpoint());
}

// A server short of descriptors for a moment, as a client comes, goes on accepting: that client
// waits in the backlog and is taken once a descriptor is free again, and so is the next; the
// server waits between its accepts without taking the processor, the shortage and its end are
// logged once each, and the tunnel hears of no failed accept.
TEST_F(TcpServerTest, AnAcceptWithoutADescriptorLeftTakesTheClientOnceOneIsFree)
{
    ASSERT_EQ(listenHere().code, error::NoError);
    const tcp::endpoint at(boost::asio::ip::address_v4::loopback(), server->port());
    tcp::socket first(context.ioService());
    first.open(tcp::v4()); // made while descriptors are left
    double spent = 0;
    {
        const test_support::NoDescriptorsLeft full;
        first.connect(at); // the system takes it into the backlog
        const double before = test_support::processCpuSeconds();
        context.run(5 * TcpServer::cAcceptRetryWaitMs); // room for accepts that fail
        spent = test_support::processCpuSeconds() - before;
    }
    EXPECT_LT(spent, 0.25) << "processor seconds taken while waiting for a descriptor";
    ASSERT_TRUE(runUntil(context, [&] { return reports.size() == 1; }));
    EXPECT_EQ(reports[0].code, error::NoError) << reports[0].text;
    ASSERT_NE(server->nextPendingConnection(), nullptr);
    auto second = connectClient();
    ASSERT_TRUE(runUntil(context, [&] { return reports.size() == 2; }));
    EXPECT_EQ(reports[1].code, error::NoError) << reports[1].text;
    const std::vector<std::string> lines = log.lines();
    for (const std::string said : {"cannot accept for want of descriptors or memory", "accepts again"})
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.find(said) != std::string::npos; }),
                  1)
            << said;
}

// The fixture made afresh in a child process, whose socket service is not the parent's.
class TcpServerInChild : public TcpServerTest {
public:
    void TestBody() override {}

    // Whether a client is taken after the server's first accept failed, and the next too, with
    // no failure reported to the tunnel.
    bool takesClientsAfterAFailedAccept()
    {
        if (listenHere().code != error::NoError)
            return false;
        auto first = connectClient();
        if (!runUntil(context, [&] { return !reports.empty(); }) || reports.back().code != error::NoError ||
            !server->nextPendingConnection())
            return false;
        auto second = connectClient();
        return runUntil(context, [&] { return reports.size() == 2; }) && reports.back().code == error::NoError;
    }

    // 0 when the server, all of whose accepts are refused while refused holds, took less than a
    // quarter of the processor's time and logged the refusal once, and took the waiting client
    // once the refusal ended; else the number of the first check that failed.
    int waitsOutARefusalOfEveryAccept(std::atomic<bool>& refused)
    {
        if (listenHere().code != error::NoError)
            return 1;
        auto client = connectClient();
        const double before = test_support::processCpuSeconds();
        context.run(5 * TcpServer::cAcceptRetryWaitMs);
        const double spent = test_support::processCpuSeconds() - before;
        refused = false;
        if (!runUntil(context, [&] { return !reports.empty(); }) || reports[0].code != error::NoError ||
            !server->nextPendingConnection())
            return 2;
        if (spent >= 0.25)
            return 3;
        const std::vector<std::string> lines = log.lines();
        const auto refusals = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find(std::strerror(EPERM)) != std::string::npos;
        });
        return refusals == 1 && log.contains("accepts again") ? 0 : 4;
    }
};

// An accept that fails for the connection it was to take (an error of the network passed on
// from that connection, which the next accept does not meet) is no end of accepting: that
// client is lost, and the next is taken; nor is one that found the system's table of open files
// full or its buffers or memory short, whose client waits in the backlog meanwhile.
TEST(TcpServerAcceptErrors, AnAcceptFailedForItsConnectionOrAShortageTakesTheNextClient)
{
    for (const int error : {ENETDOWN, ENETUNREACH, EHOSTDOWN, EHOSTUNREACH, ENONET, ENOPROTOOPT, EOPNOTSUPP,
                            EPROTO, ECONNABORTED, EPERM, ETIMEDOUT, ENFILE, ENOBUFS, ENOMEM}) {
        SCOPED_TRACE(std::strerror(error));
        const int code = test_support::exitCodeWhereTheFirstAcceptFails(
            error, [] { return TcpServerInChild().takesClientsAfterAFailedAccept() ? 0 : 1; });
        if (code == test_support::cNoCallFilter)
            GTEST_SKIP() << "this system lets no process filter its own calls";
        EXPECT_EQ(code, 0);
    }
}

// Every accept refused, as by a filter of the process's calls or a security hook for as long as
// it lasts, takes neither the processor nor the log: the server tries again every
// cAcceptRetryWaitMs, logs the refusal once, and takes the client that waited once it ends.
TEST(TcpServerAcceptErrors, ARefusalOfEveryAcceptIsWaitedOutWithoutSpinning)
{
    const int code = test_support::exitCodeWithAcceptsRefused(
        [](std::atomic<bool>& refused) { return TcpServerInChild().waitsOutARefusalOfEveryAccept(refused); });
    if (code == test_support::cNoCallFilter)
        GTEST_SKIP() << "this system lets no process filter its own calls";
    EXPECT_EQ(code, 0) << "2: no client taken after the refusal, 3: the processor taken, 4: not logged once";
}

// A run of failed accepts is logged as it begins, again where its kind of failure changes (a
// refusal after a shortage, which tells why clients are now lost), and once as it ends.
TEST(TcpServerAcceptErrors, ARunOfFailedAcceptsIsLoggedAsItBeginsAsItsKindChangesAndAsItEnds)
{
    AcceptStreak streak("the server");
    EXPECT_EQ(streak.accepted(), "");
    const std::string shortage = std::strerror(EMFILE);
    const std::string refusal = std::strerror(EPERM);
    EXPECT_NE(streak.failed(AcceptFailure::Shortage, shortage).find(shortage), std::string::npos);
    EXPECT_EQ(streak.failed(AcceptFailure::Shortage, shortage), "");
    EXPECT_NE(streak.failed(AcceptFailure::ForItsConnection, refusal).find(refusal), std::string::npos);
    EXPECT_EQ(streak.failed(AcceptFailure::ForItsConnection, refusal), "");
    EXPECT_EQ(streak.accepted(), "the server accepts again");
    EXPECT_EQ(streak.accepted(), "");
}

// A close while an accept waits out a shortage ends the wait, so that a listen right after it
// runs one accept: a second client waits until the first is taken, and no accepted connection
// is dropped for the next one.
TEST_F(TcpServerTest, ACloseDuringTheWaitOfAShortageLeavesALaterListenOneAccept)
{
    ASSERT_EQ(listenHere().code, error::NoError);
    const tcp::endpoint at(boost::asio::ip::address_v4::loopback(), server->port());
    tcp::socket early(context.ioService());
    early.open(tcp::v4()); // made while descriptors are left
    {
        const test_support::NoDescriptorsLeft full;
        early.connect(at);
        context.run(TcpServer::cAcceptRetryWaitMs / 2); // the accept failed, its next one waits
    }
    ASSERT_TRUE(log.contains("cannot accept for want of descriptors or memory"));
    EXPECT_EQ(server->close().code, error::NoError);
    ASSERT_EQ(listenHere().code, error::NoError);
    auto first = connectClient();
    auto second = connectClient();
    ASSERT_TRUE(runUntil(context, [&] { return reports.size() == 1; }));
    context.run(2 * TcpServer::cAcceptRetryWaitMs); // past the end of the wait
    EXPECT_EQ(reports.size(), 1u) << "the second client waits until the first is taken";
}

TEST_F(TcpServerTest, OnlyNumericIpv4AddressesAndRealPorts)
{
    for (const std::string address : {"localhost", "::1", "127.0.0.256", ""}) {
        const ErrorMessage result = listenHere(address);
        EXPECT_EQ(result.code, error::ListenError) << address;
        EXPECT_EQ(result.text, std::strerror(EINVAL)) << address;
    }
    const ErrorMessage tooHigh = listenHere("127.0.0.1", 65536);
    EXPECT_EQ(tooHigh.code, error::ListenError);
    EXPECT_EQ(tooHigh.text, std::strerror(EINVAL));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(TcpServerTest, PortInUseFailsAtBindAndALaterListenWorks)
{
    tcp::acceptor holder(context.ioService(), tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    server->setEnableReuse(false);
    const ErrorMessage result = listenHere("127.0.0.1", holder.local_endpoint().port());
    EXPECT_EQ(result.code, error::ListenError);
    EXPECT_EQ(result.text, std::string("bind: ") + std::strerror(EADDRINUSE));
    EXPECT_TRUE(log.contains(std::string("] Could not listen bind: ") + std::strerror(EADDRINUSE)));

    ASSERT_EQ(listenHere().code, error::NoError);
    auto client = connectClient();
    ASSERT_TRUE(runUntil(context, [&] { return reports.size() == 1; }));
}

TEST_F(TcpServerTest, CloseStopsListeningWithoutReportingTheCancelledAccept)
{
    EXPECT_EQ(server->close().text, "Had not accepted");
    EXPECT_EQ(server->close().code, error::AcceptError);

    ASSERT_EQ(listenHere().code, error::NoError);
    const int port = server->port();
    EXPECT_EQ(server->close().code, error::NoError);
    EXPECT_EQ(server->port(), 0);
    EXPECT_EQ(server->address(), "");
    EXPECT_TRUE(log.contains("Closing, was on port " + std::to_string(port)));
    context.ioService().restart();
    context.ioService().poll();
    EXPECT_TRUE(reports.empty());

    tcp::socket client(context.ioService());
    boost::system::error_code refused;
    client.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), port), refused);
    EXPECT_EQ(refused, boost::asio::error::connection_refused);
}

// A program this process starts (ssh through the tunnel port) must not inherit the tunnel's
// sockets: the port would stay bound, and a connection stay open for its peer, while it runs.
TEST_F(TcpServerTest, TheListenerAndBothEndsOfAConnectionAreClosedOnExec)
{
    const std::set<int> before = test::openDescriptors();
    ASSERT_EQ(listenHere().code, error::NoError);
    TcpBackend backend(context, tcp::endpoint(boost::asio::ip::address_v4::loopback(), server->port()));
    boost::shared_ptr<Socket> connected;
    backend.connect([&](const ErrorMessage&, const boost::shared_ptr<Socket>& socket) { connected = socket; });
    ASSERT_TRUE(runUntil(context, [&] { return connected && !reports.empty(); }));
    const auto accepted = server->nextPendingConnection();
    ASSERT_NE(accepted, nullptr);

    const test::OpenedSince opened = test::openedSince(before);
    EXPECT_EQ(opened.sockets, 3) << "the listener, the connecting end and the accepted end";
    EXPECT_EQ(opened.inherited, std::vector<int>());
}

// The accept that taking a connection starts completes at once when the next client already
// waits, and its completion is queued: a close before it runs must still leave no report and no
// connection behind, and a later listen serves its own clients only.
TEST_F(TcpServerTest, AnAcceptCompletedJustBeforeACloseIsNotReportedAfterIt)
{
    ASSERT_EQ(listenHere().code, error::NoError);
    auto first = connectClient();
    auto waiting = connectClient();
    ASSERT_TRUE(runUntil(context, [&] { return reports.size() == 1; }));
    ASSERT_NE(server->nextPendingConnection(), nullptr);
    EXPECT_EQ(server->close().code, error::NoError);
    context.ioService().restart();
    context.ioService().poll();
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(server->nextPendingConnection(), nullptr);

    ASSERT_EQ(listenHere().code, error::NoError);
    auto later = connectClient();
    ASSERT_TRUE(runUntil(context, [&] { return reports.size() == 2; }));
    auto taken = server->nextPendingConnection();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->remote_endpoint(), later->local_endpoint());
    context.ioService().poll();
    EXPECT_EQ(reports.size(), 2u) << "one accept runs at a time";
}

// A connection accepted before a close and taken only after the next listen is the old
// socket's: the new listen runs its own accept already, so taking it must start none beside it,
// or two clients would be accepted at once and the second would push the first one out.
TEST_F(TcpServerTest, AConnectionTakenAfterTheNextListenStartsNoSecondAccept)
{
    ASSERT_EQ(listenHere().code, error::NoError);
    auto before = connectClient();
    ASSERT_TRUE(runUntil(context, [&] { return reports.size() == 1; }));
    EXPECT_EQ(server->close().code, error::NoError);
    context.ioService().restart();
    context.ioService().poll();

    ASSERT_EQ(listenHere().code, error::NoError);
    auto old = server->nextPendingConnection();
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->remote_endpoint(), before->local_endpoint());
    auto first = connectClient();
    auto second = connectClient();
    ASSERT_TRUE(runUntil(context, [&] { return reports.size() == 2; }));
    context.ioService().poll();
    EXPECT_EQ(reports.size(), 2u) << "one accept runs at a time";
    for (const auto* client : {&first, &second}) {
        ASSERT_TRUE(runUntil(context, [&] { return reports.size() == 2u + (client == &second); }));
        auto taken = server->nextPendingConnection();
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(taken->remote_endpoint(), (*client)->local_endpoint());
    }
}

TEST_F(TcpServerTest, DestroyedServerReportsNothingMore)
{
    ASSERT_EQ(listenHere().code, error::NoError);
    auto waiting = connectClient();
    ASSERT_TRUE(runUntil(context, [&] { return reports.size() == 1; }));
    auto late = connectClient();
    server.reset(); // one accepted connection not taken, one accept running
    context.ioService().restart();
    context.ioService().poll();
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_TRUE(context.ioService().stopped()) << "nothing of the server is left on the loop";
}

} // namespace
} // namespace tx
