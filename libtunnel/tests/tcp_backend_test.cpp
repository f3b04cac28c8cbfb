#include "support/TestProgramRerun.h"
#include "support/ThreadLimit.h"
#include "support/TunnelTestSupport.h"
#include "tunnel/DnsResolver.h"
#include "tunnel/Log.h"
#include "tunnel/TcpBackend.h"

#include <boost/asio/read.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <cstdlib>
#include <optional>

namespace tx {
namespace {

using boost::asio::ip::tcp;
using test::ConnectResult;
using test::runUntil;

std::optional<ConnectResult> connectThrough(Context& context, TcpBackend& backend)
{
    std::optional<ConnectResult> result;
    backend.connect([&](const ErrorMessage& e, const boost::shared_ptr<Socket>& s) { result = ConnectResult{e, s}; });
    EXPECT_FALSE(result) << "the callback ran inside connect()";
    EXPECT_TRUE(runUntil(context, [&] { return result.has_value(); }));
    // Lets the resolver's own deletion run.
    context.ioService().poll();
    return result;
}

class TcpBackendTest : public ::testing::Test {
protected:
    std::optional<ConnectResult> connectThrough(TcpBackend& backend) { return tx::connectThrough(context, backend); }

    int closedPort()
    {
        tcp::acceptor probe(context.ioService(), {boost::asio::ip::address_v4::loopback(), 0});
        return probe.local_endpoint().port();
    }

    test::ScopedMinLogLevel level{Debug};
    test::LogCapture log;
    Context context;
    tcp::acceptor listener{context.ioService(), {boost::asio::ip::address_v4::loopback(), 0}};
};

TEST_F(TcpBackendTest, NamedDestinationResolvesAndConnects)
{
    TcpBackend backend(context, "127.0.0.1", listener.local_endpoint().port());
    const auto result = connectThrough(backend);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->error.code, error::NoError);
    ASSERT_NE(result->socket, nullptr);
    EXPECT_TRUE(log.contains("] Resolving  127.0.0.1 " + std::to_string(listener.local_endpoint().port()) +
                             " successfull"));
    EXPECT_TRUE(log.contains(" in  127.0.0.1"));
    EXPECT_TRUE(log.contains("After DNS Lookup, connecting to "));

    tcp::socket accepted(context.ioService());
    listener.accept(accepted);
    bool written = false;
    result->socket->write(boost::make_shared<ByteArray>(ByteArray{'h', 'i'}),
                          [&](const ErrorMessage&, std::uint64_t) { written = true; });
    ASSERT_TRUE(runUntil(context, [&] { return written; }));
    char received[2];
    boost::asio::read(accepted, boost::asio::buffer(received));
    EXPECT_EQ(std::string(received, 2), "hi");
}

TEST_F(TcpBackendTest, UnknownNameReportsDnsErrorWithEmptyText)
{
    TcpBackend backend(context, "no-such-host.invalid", 22);
    const auto result = connectThrough(backend);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error.code, error::DnsError);
    EXPECT_EQ(result->error.text, "");
    EXPECT_EQ(result->socket, nullptr);
    EXPECT_TRUE(log.contains("Error resolving no-such-host.invalid 22"));
}

TEST_F(TcpBackendTest, EndpointDestinationSkipsResolutionAndReportsRefusal)
{
    const int port = closedPort();
    TcpBackend backend(context, tcp::endpoint(boost::asio::ip::address_v4::loopback(), port));
    const auto result = connectThrough(backend);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error.code, error::ConnectError);
    EXPECT_FALSE(result->error.text.empty());
    EXPECT_EQ(result->socket, nullptr);
    EXPECT_TRUE(log.contains("Connecting to  127.0.0.1 " + std::to_string(port)));
    EXPECT_FALSE(log.contains("Resolving"));
}

TEST_F(TcpBackendTest, ConnectsCompleteAfterTheBackendIsGone)
{
    int reports = 0;
    {
        TcpBackend backend(context, "127.0.0.1", listener.local_endpoint().port());
        backend.connect([&](const ErrorMessage& e, const boost::shared_ptr<Socket>& s) { reports += s ? 1 : 0; });
        backend.connect([&](const ErrorMessage& e, const boost::shared_ptr<Socket>& s) { reports += s ? 1 : 0; });
    }
    ASSERT_TRUE(runUntil(context, [&] { return reports == 2; }));
    context.ioService().poll();
}

TEST_F(TcpBackendTest, NegativeTimeoutArmsNoTimer)
{
    std::optional<ErrorMessage> result;
    DnsResolver::resolve(context, "localhost", 0, -1,
                         [&](const ErrorMessage& e, const DnsResolver::Results&) { result = e; });
    ASSERT_TRUE(runUntil(context, [&] { return result.has_value(); }));
    context.ioService().poll();
    EXPECT_EQ(result->code, error::NoError);
    EXPECT_TRUE(log.contains("Resolving  localhost 0"));
    EXPECT_FALSE(log.contains("timeout hit"));
}

// Look-ups run on a thread of asio's own, made at the first one. Without a thread for it (a
// process limit met for a moment) the look-up fails as a name that could not be resolved,
// instead of ending the program, and the next look-up, once threads can be made, resolves. The
// limit is the whole process's, so a child plays it.
TEST(TcpBackendShortage, ALookUpWithoutAThreadForItFailsAsADnsErrorAndTheNextResolves)
{
    EXPECT_EQ(test_support::rerunTestProgram("TcpBackendChild.LooksUpWhileNoThreadCanBeMade",
                                             {{"MELKO_CHILD_NO_LOOKUP_THREAD", "1"}}),
              0);
}

// Without the fixture's log capture: its folder, made before the child becomes nobody, would
// outlive the child.
TEST(TcpBackendChild, LooksUpWhileNoThreadCanBeMade)
{
    if (!std::getenv("MELKO_CHILD_NO_LOOKUP_THREAD"))
        GTEST_SKIP() << "played by a second process of TcpBackendShortage";
    ASSERT_TRUE(test_support::bindToTheProcessLimit());
    Context context;
    tcp::acceptor listener{context.ioService(), {boost::asio::ip::address_v4::loopback(), 0}};
    TcpBackend backend(context, "127.0.0.1", listener.local_endpoint().port());
    test_support::NoNewThreads limit;
    ASSERT_TRUE(limit.taken());
    const auto failed = connectThrough(context, backend);
    limit.lift();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error.code, error::DnsError);
    EXPECT_EQ(failed->socket, nullptr);
    const auto connected = connectThrough(context, backend);
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->error.code, error::NoError);
    EXPECT_NE(connected->socket, nullptr);
}

} // namespace
} // namespace tx
