#include "transport/Channels/TcpIpConnector.h"

#include "log/FullLog.h"
#include "support/ConsoleLog.h"
#include "support/CpuSeconds.h"
#include "support/DescriptorLimit.h"
#include "support/FilteredCalls.h"
#include "support/TransportTestSupport.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using hx::ErrorID;
using sl::TcpIpListener;
using sl::TcpSocket;
using sl::Url;
using test_support::NoDescriptorsLeft;
using test_support::ready;
using test_support::TestFactory;

namespace {

// A port on 127.0.0.1 that nobody listens on (bound and released again).
unsigned freePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Whether the socket connects to the port of 127.0.0.1.
bool connectsTo(int fd, unsigned port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// Whether a plain client connects to the port of 127.0.0.1.
bool acceptsConnections(unsigned port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const bool connected = connectsTo(fd, port);
    ::close(fd);
    return connected;
}

// What reached the callbacks of one connect or listen, and on which thread.
struct Outcome {
    std::promise<ErrorID> failed;
    std::promise<std::unique_ptr<TcpSocket>> connected;
    pthread_t thread = 0;
};

// A factory owned by a call-queue thread; the listener's callbacks are recorded.
class ConnectorListenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.run([this] { factory = new TestFactory; });
    }
    void TearDown() override
    {
        owner.run([this] { factory.reset(); });
    }

    void connect(const Url& target, Outcome& outcome)
    {
        owner.run([&] {
            factory->tryCreateTcpIpConnector().connect(
                target,
                [&outcome](TcpSocket* socket) {
                    outcome.thread = pthread_self();
                    outcome.connected.set_value(std::unique_ptr<TcpSocket>(socket));
                },
                [&outcome](ErrorID e) {
                    outcome.thread = pthread_self();
                    outcome.failed.set_value(e);
                });
        });
    }

    // Listens with the factory's own wiring; the listening URL arrives on the owner thread.
    std::future<Url> listen(const Url& local)
    {
        auto listening = std::make_shared<std::promise<Url>>();
        owner.run([&] {
            factory->startListening(
                local,
                [this](TcpSocket* socket) {
                    delete socket; // on the network thread, while the io service lives
                    ++acceptedCount;
                },
                [this, listening](const Url& url) {
                    ++listeningCount;
                    listening->set_value(url);
                },
                [this](ErrorID e) {
                    stopOnOwner = pthread_self() == owner.thread().GetSystemId();
                    stops.push_back(e);
                    ++stopCount;
                });
        });
        return listening->get_future();
    }

    test_support::Worker owner{"owner"};
    SmartPtr<TestFactory> factory;
    std::atomic<int> acceptedCount{0};
    std::atomic<int> listeningCount{0};
    std::vector<ErrorID> stops; // on the owner thread
    std::atomic<int> stopCount{0};
    bool stopOnOwner = false;
};

} // namespace

TEST_F(ConnectorListenerTest, ConnectFailuresReachTheFailureCallbackOnTheNetworkThread)
{
    struct Row {
        Url target;
        ErrorID expected;
    };
    const Row rows[] = {
        {Url("127.0.0.1", freePort()), hx::sl_ConnectionRefused},
        {Url("localhost", 80), hx::sl_InvalidServerAddress},
        {Url("127.0.0.1", 70000), hx::sl_InvalidServerAddress},
    };
    for (const Row& row : rows) {
        Outcome outcome;
        connect(row.target, outcome);
        std::future<ErrorID> failed = outcome.failed.get_future();
        ASSERT_TRUE(ready(failed)) << row.target.toString();
        EXPECT_EQ(failed.get(), row.expected) << row.target.toString();
        EXPECT_EQ(outcome.thread, factory->networkThreadInfo()->GetSystemId());
    }
}

// Without a descriptor left the socket cannot be made: that is said as such, not as a server
// that refused, which a listening one would not.
TEST_F(ConnectorListenerTest, AConnectWithoutADescriptorLeftIsNoRefusal)
{
    std::future<Url> listening = listen(Url("127.0.0.1", 0));
    ASSERT_TRUE(ready(listening));
    const Url bound = listening.get();
    // The listener reports its port before its first accept; an accept made without a
    // descriptor left fails even with no client waiting. Once it has taken a client, it waits
    // for the next, and no accept runs while the descriptors are gone.
    Outcome first;
    connect(bound, first);
    std::future<std::unique_ptr<TcpSocket>> taken = first.connected.get_future();
    ASSERT_TRUE(ready(taken));
    std::unique_ptr<TcpSocket> client = taken.get();
    ASSERT_TRUE(test_support::waitUntil([&] { return acceptedCount == 1; }));

    Outcome outcome;
    std::future<ErrorID> failed = outcome.failed.get_future();
    {
        const NoDescriptorsLeft full;
        connect(bound, outcome);
        ASSERT_TRUE(ready(failed));
    }
    EXPECT_EQ(failed.get(), hx::sl_InsufficientRessources);
    EXPECT_EQ(factory->listener()->state(), TcpIpListener::Accepting);
    factory->runOnNetworkThread([&] { client.reset(); });
}

// A listener short of descriptors for a moment, as a client comes, goes on listening: that
// client waits in the backlog and is taken once a descriptor is free again, and so is the next;
// the listener waits between its accepts without taking the processor, and the shortage and its
// end are logged once each, not at every retry.
TEST_F(ConnectorListenerTest, AnAcceptWithoutADescriptorLeftTakesTheClientOnceOneIsFree)
{
    test_support::ConsoleLog log(hx::LogWarning);
    std::future<Url> listening = listen(Url("127.0.0.1", 0));
    ASSERT_TRUE(ready(listening));
    const unsigned port = static_cast<unsigned>(listening.get().getPortAsInt());
    const int client = socket(AF_INET, SOCK_STREAM, 0); // made while descriptors are left
    double spent = 0;
    {
        const NoDescriptorsLeft full;
        ASSERT_TRUE(connectsTo(client, port)); // the system takes it into the backlog
        // Room for the listener to try its accept and fail for want of a descriptor.
        const double before = test_support::processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * TcpIpListener::cAcceptRetryWaitMs));
        spent = test_support::processCpuSeconds() - before;
    }
    EXPECT_LT(spent, 0.25) << "processor seconds taken while waiting for a descriptor";
    EXPECT_TRUE(test_support::waitUntil([&] { return acceptedCount == 1; }));
    ASSERT_EQ(stopCount, 0); // and the factory still holds its listener
    EXPECT_EQ(factory->listener()->state(), TcpIpListener::Accepting);
    EXPECT_TRUE(acceptsConnections(port));
    EXPECT_TRUE(test_support::waitUntil([&] { return acceptedCount == 2; }));
    ::close(client);
    const std::string logged = log.stop();
    for (const std::string said : {"cannot accept for want of descriptors or memory", "accepts again"}) {
        std::size_t times = 0;
        for (std::size_t at = logged.find(said); at != std::string::npos; at = logged.find(said, at + 1))
            ++times;
        EXPECT_EQ(times, 1u) << said << " in " << logged;
    }
}

// The fixture made afresh in a child process, whose threads a fork leaves behind.
class ConnectorListenerInChild : public ConnectorListenerTest {
public:
    ConnectorListenerInChild() { SetUp(); }
    ~ConnectorListenerInChild() override { TearDown(); }
    void TestBody() override {}

    // Whether a client is taken after the listener's first accept failed, and the next too.
    bool takesClientsAfterAFailedAccept()
    {
        std::future<Url> listening = listen(Url("127.0.0.1", 0));
        if (!ready(listening))
            return false;
        const unsigned port = static_cast<unsigned>(listening.get().getPortAsInt());
        const int client = socket(AF_INET, SOCK_STREAM, 0);
        const bool taken = connectsTo(client, port) &&
                           test_support::waitUntil([&] { return acceptedCount == 1 || stopCount > 0; }) &&
                           stopCount == 0 && acceptsConnections(port) &&
                           test_support::waitUntil([&] { return acceptedCount == 2; });
        ::close(client);
        return taken;
    }

    // 0 when the listener, all of whose accepts are refused while refused holds, took less than
    // a quarter of the processor's time and logged the refusal once, and took the waiting client
    // once the refusal ended; else the number of the first check that failed.
    int waitsOutARefusalOfEveryAccept(std::atomic<bool>& refused)
    {
        test_support::ConsoleLog log(hx::LogWarning);
        std::future<Url> listening = listen(Url("127.0.0.1", 0));
        if (!ready(listening))
            return 1;
        const unsigned port = static_cast<unsigned>(listening.get().getPortAsInt());
        const int client = socket(AF_INET, SOCK_STREAM, 0);
        const bool connected = connectsTo(client, port);
        const double before = test_support::processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * TcpIpListener::cAcceptRetryWaitMs));
        const double spent = test_support::processCpuSeconds() - before;
        refused = false;
        const bool taken = connected && test_support::waitUntil([&] { return acceptedCount == 1 || stopCount > 0; }) &&
                           stopCount == 0;
        ::close(client);
        const std::string logged = log.stop();
        if (!taken)
            return 2;
        if (spent >= 0.25)
            return 3;
        const std::string refusal = std::strerror(EPERM);
        const std::size_t first = logged.find(refusal);
        const bool once = first != std::string::npos && logged.find(refusal, first + 1) == std::string::npos;
        return once && logged.find("accepts again") != std::string::npos ? 0 : 4;
    }
};

// An accept that fails for the connection it was to take (an error of the network passed on
// from that connection, which the next accept does not meet) is no end of listening: that
// client is lost, and the next is taken; nor is one that found the system's table of open files
// full or its buffers or memory short, whose client waits in the backlog meanwhile.
TEST(ConnectorListenerAcceptErrors, AnAcceptFailedForItsConnectionOrAShortageTakesTheNextClient)
{
    for (const int error : {ENETDOWN, ENETUNREACH, EHOSTDOWN, EHOSTUNREACH, ENONET, ENOPROTOOPT, EOPNOTSUPP,
                            EPROTO, ECONNABORTED, EPERM, ETIMEDOUT, ENFILE, ENOBUFS, ENOMEM}) {
        SCOPED_TRACE(std::strerror(error));
        test_support::endLibraryThreadsLeftOutsideItsHold(); // the child has none of their threads
        const int code = test_support::exitCodeWhereTheFirstAcceptFails(
            error, [] { return ConnectorListenerInChild().takesClientsAfterAFailedAccept() ? 0 : 1; });
        if (code == test_support::cNoCallFilter)
            GTEST_SKIP() << "this system lets no process filter its own calls";
        EXPECT_EQ(code, 0);
    }
}

// Every accept refused, as by a filter of the process's calls or a security hook for as long as
// it lasts, takes neither the processor nor the log, nor ends listening: the listener tries again
// every cAcceptRetryWaitMs, logs the refusal once, and takes the client that waited once it ends.
TEST(ConnectorListenerAcceptErrors, ARefusalOfEveryAcceptIsWaitedOutWithoutSpinning)
{
    test_support::endLibraryThreadsLeftOutsideItsHold(); // the child's log ends the library
    const int code = test_support::exitCodeWithAcceptsRefused(
        [](std::atomic<bool>& refused) { return ConnectorListenerInChild().waitsOutARefusalOfEveryAccept(refused); });
    if (code == test_support::cNoCallFilter)
        GTEST_SKIP() << "this system lets no process filter its own calls";
    EXPECT_EQ(code, 0) << "2: no client taken after the refusal, 3: the processor taken, 4: not logged once";
}

TEST_F(ConnectorListenerTest, PortZeroReportsThePortBoundAndClientsAreAcceptedInTurn)
{
    std::future<Url> listening = listen(Url("127.0.0.1", 0));
    ASSERT_TRUE(ready(listening));
    const Url bound = listening.get();
    EXPECT_EQ(bound.getServer(), "127.0.0.1");
    EXPECT_GT(bound.getPortAsInt(), 0);
    EXPECT_EQ(factory->listener()->state(), TcpIpListener::Accepting);

    // Two connects of one connector run one after the other, each with its own socket.
    Outcome first, second;
    connect(bound, first);
    connect(bound, second);
    std::future<std::unique_ptr<TcpSocket>> a = first.connected.get_future();
    std::future<std::unique_ptr<TcpSocket>> b = second.connected.get_future();
    ASSERT_TRUE(ready(a) && ready(b));
    std::unique_ptr<TcpSocket> socketA = a.get(), socketB = b.get();
    EXPECT_TRUE(socketA->is_open());
    EXPECT_NE(socketA.get(), socketB.get());
    EXPECT_EQ(first.thread, factory->networkThreadInfo()->GetSystemId());
    EXPECT_TRUE(test_support::waitUntil([&] { return acceptedCount == 2; }));
    factory->runOnNetworkThread([&] {
        socketA.reset();
        socketB.reset();
    });
}

TEST_F(ConnectorListenerTest, ATakenPortMovesToARandomPortThatAccepts)
{
    std::future<Url> taken = listen(Url("127.0.0.1", 0));
    ASSERT_TRUE(ready(taken));
    const Url first = taken.get();

    test_support::Worker otherOwner{"other owner"};
    SmartPtr<TestFactory> other;
    otherOwner.run([&] { other = new TestFactory; });
    std::promise<Url> listening;
    otherOwner.run([&] {
        other->startListening(first, {}, [&](const Url& url) { listening.set_value(url); }, {});
    });
    std::future<Url> moved = listening.get_future();
    ASSERT_TRUE(ready(moved));
    const Url second = moved.get();
    EXPECT_EQ(second.getServer(), "127.0.0.1");
    EXPECT_NE(second.getPortAsInt(), first.getPortAsInt());
    EXPECT_GE(second.getPortAsInt(), 1024);
    EXPECT_LE(second.getPortAsInt(), 65534);
    EXPECT_TRUE(acceptsConnections(static_cast<unsigned>(second.getPortAsInt())));
    otherOwner.run([&] { other.reset(); });
}

TEST_F(ConnectorListenerTest, AListenThatCannotStartEndsInTheStopCallback)
{
    struct Row {
        Url local;
        ErrorID expected;
    };
    const Row rows[] = {
        {Url("192.0.2.1", 0), hx::sl_ConnectionRefused}, // no local address: bind fails at once
        {Url("not-an-address", 0), hx::sl_InvalidServerAddress},
    };
    for (const Row& row : rows) {
        stops.clear();
        stopCount = 0;
        listen(row.local);
        ASSERT_TRUE(test_support::waitUntil([&] { return stopCount == 1; })) << row.local.toString();
        owner.run([&] {
            EXPECT_EQ(stops, (std::vector<ErrorID>{row.expected}));
            EXPECT_EQ(factory->listener(), nullptr); // deleted on the owner thread
        });
        EXPECT_TRUE(stopOnOwner);
        EXPECT_EQ(listeningCount, 0);
    }
}

TEST_F(ConnectorListenerTest, CloseStopsOnceAndANewListenWorksAfterwards)
{
    std::future<Url> listening = listen(Url("127.0.0.1", 0));
    ASSERT_TRUE(ready(listening));
    const unsigned port = static_cast<unsigned>(listening.get().getPortAsInt());
    owner.run([&] { factory->stopListen(); });
    ASSERT_TRUE(test_support::waitUntil([&] { return stopCount == 1; }));
    owner.run([&] {
        EXPECT_EQ(stops, (std::vector<ErrorID>{hx::sl_ConnectionClosed}));
        EXPECT_EQ(factory->listener(), nullptr);
    });
    EXPECT_FALSE(acceptsConnections(port));

    // A listener in state 1 ignores close.
    owner.run([&] {
        factory->createTcpIpListener();
        factory->listener()->close();
        EXPECT_EQ(factory->listener()->state(), TcpIpListener::NotAccepting);
    });
    factory->runOnNetworkThread([] {});

    std::future<Url> again = listen(Url("127.0.0.1", 0));
    ASSERT_TRUE(ready(again));
    EXPECT_TRUE(acceptsConnections(static_cast<unsigned>(again.get().getPortAsInt())));
    EXPECT_EQ(stopCount, 1);
}

TEST_F(ConnectorListenerTest, DestroyingAListeningListenerCallsNothing)
{
    std::future<Url> listening = listen(Url("127.0.0.1", 0));
    ASSERT_TRUE(ready(listening));
    const unsigned port = static_cast<unsigned>(listening.get().getPortAsInt());
    owner.run([&] { factory->deleteTcpIpListener(); });
    EXPECT_FALSE(acceptsConnections(port));
    factory->runOnNetworkThread([] {});
    owner.run([] {});
    EXPECT_EQ(stopCount, 0);
    EXPECT_EQ(acceptedCount, 0);
}

TEST(TcpIpListenerTest, PortHelpers)
{
    const Url url("127.0.0.1", 4000);
    EXPECT_EQ(TcpIpListener::incrementPort(url).getPortAsInt(), 4001);
    for (int i = 0; i < 200; ++i) {
        const int port = TcpIpListener::pickAnotherPortByRandom(url).getPortAsInt();
        ASSERT_GE(port, 1024);
        ASSERT_LE(port, 65534);
    }
}

// The system's table of open files full, or its buffers or memory short, is a shortage as the
// process's own limit is: a listener waits it out instead of stopping for good, and a connect
// that cannot make its socket is no refusal of the server's.
TEST(TcpIpListenerTest, EveryShortageOfDescriptorsOrMemoryIsOne)
{
    for (const int code : {EMFILE, ENFILE, ENOBUFS, ENOMEM})
        EXPECT_EQ(sl::TcpIpConnector::socketOpenError({code, boost::system::system_category()}),
                  hx::sl_InsufficientRessources)
            << code;
    EXPECT_EQ(sl::TcpIpConnector::socketOpenError({EACCES, boost::system::system_category()}),
              hx::hx_UnknownOsNetworkError);
}
