/*
 * Exercises the endpoint factory over real loopback sockets: how calls reach its network thread,
 * how exceptions thrown there are contained, and what destruction does to listeners and unfinished
 * connects. An owner thread creates the factory, starts its listens and connects and destroys it,
 * while the test thread posts work to the network thread and waits on futures. Results cross
 * between the threads through promises, or through locals that are read after such a wait.
 */
#include "transport/Channels/TransportEndpointFactoryBase.h"

#include "log/FullLog.h"

#include "support/ConsoleLog.h"
#include "support/TransportTestSupport.h"
#include "support/Worker.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/exception/exception.hpp>
#include <boost/exception/info.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

using hx::ErrorID;
using sl::TcpSocket;
using sl::Url;
using test_support::ready;
using test_support::TestFactory;

namespace {

// Boxes a plain function as the delegate object that the posting calls of the factory and of the
// threads take.
SmartPtr<hx::delegate::Foo_w_ArgsBase> call(const boost::function<void()>& fn)
{
    return hx::delegate::makeFunctorBox(fn);
}

class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.run([this] { factory = new TestFactory; });
    }
    // A test may have destroyed the factory itself; the pointer is then empty and this reset does
    // nothing.
    void TearDown() override
    {
        owner.run([this] { factory.reset(); });
    }

    // Declared before the factory pointer, so that the thread is destroyed after it.
    test_support::Worker owner{"owner"};
    SmartPtr<TestFactory> factory;
};

} // namespace

TEST_F(FactoryTest, TheNetworkThreadRunsPostedCallsInsideTheLoopAfterEarlierCompletions)
{
    std::vector<std::string> order;
    std::promise<void> done;
    bool withinOnNetworkThread = false;
    std::string threadName;
    // Both calls are queued from the network thread itself, so neither can start before this block
    // returns and the order of queuing alone decides which runs first.
    factory->runOnNetworkThread([&] {
        // A completion queued first, then a posted call: they run in that order.
        boost::asio::post(factory->ioService(), [&] { order.push_back("completion"); });
        factory->post2AsioContext(call([&] {
            order.push_back("posted");
            withinOnNetworkThread = factory->withinAsioThread();
            threadName = hx::threading::Thread::currentThread()->GetName();
            // Set last: once the wait on it succeeds, the locals above are written and the test
            // thread may read them.
            done.set_value();
        }));
    });
    std::future<void> ran = done.get_future();
    ASSERT_TRUE(ready(ran));
    EXPECT_EQ(order, (std::vector<std::string>{"completion", "posted"}));
    EXPECT_TRUE(withinOnNetworkThread);
    EXPECT_EQ(threadName, "TransportEndpointFactoryBase");
    owner.run([&] { EXPECT_FALSE(factory->withinAsioThread()); });

    // Calls posted through the thread's identity from another thread take the same road.
    std::promise<bool> viaThreadInfo;
    hx::threading::post2thread(factory->networkThreadInfo(),
                               call([&] { viaThreadInfo.set_value(factory->withinAsioThread()); }));
    std::future<bool> posted = viaThreadInfo.get_future();
    ASSERT_TRUE(ready(posted));
    EXPECT_TRUE(posted.get());
}

// The failing call is lost, but not without a trace: the log says what failed.
TEST_F(FactoryTest, ABoostExceptionFromAHandlerDoesNotEndTheNetworkThread)
{
    // Must be capturing before the first failing call is queued, as the network thread may run
    // that call at once.
    test_support::ConsoleLog log(hx::LogError);
    // Two roads into the network thread are tried: a bare handler of the io service, and below it
    // a call from the factory's own queue. An exception from either must be caught before it
    // leaves the thread's loop.
    boost::asio::post(factory->ioService(), [] {
        throw boost::enable_error_info(std::runtime_error("handler failed"));
    });
    factory->post2AsioContext(call([] { throw boost::enable_error_info(std::runtime_error("queued call failed")); }));
    std::promise<void> later;
    // Runs behind both failing calls, so its completion shows that the thread survived them and
    // that the log can be stopped and read.
    factory->post2AsioContext(call([&] { later.set_value(); }));
    std::future<void> ran = later.get_future();
    ASSERT_TRUE(ready(ran));
    const std::string logged = log.stop();
    for (const std::string failure : {"handler failed", "queued call failed"})
        EXPECT_NE(logged.find("a call on the network thread failed: " + failure), std::string::npos) << logged;
}

TEST_F(FactoryTest, OneConnectorServesEveryConnect)
{
    owner.run([&] {
        sl::TcpIpConnector* first = &factory->tryCreateTcpIpConnector();
        EXPECT_EQ(&factory->tryCreateTcpIpConnector(), first);
        EXPECT_EQ(factory->connector(), first);
        factory->deleteTcpIpConnector();
        EXPECT_EQ(factory->connector(), nullptr);
    });
}

// Destruction drops what is still pending: a connect queued behind a busy network thread
// calls neither of its callbacks.
TEST_F(FactoryTest, DestructionDropsPendingWorkWithoutCallbacks)
{
    std::future<Url> listening;
    std::promise<Url> bound;
    // Port 0 lets the system choose a free port; the callback reports the URL with the port really
    // bound.
    owner.run([&] { factory->startListening(Url("127.0.0.1", 0), {}, [&](const Url& u) { bound.set_value(u); }, {}); });
    listening = bound.get_future();
    ASSERT_TRUE(ready(listening));
    const Url target = listening.get();

    std::promise<void> release;
    // Shared, because the call that captures it must be copyable and a plain future can only be
    // moved.
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> busy;
    factory->post2AsioContext(call([&busy, released] {
        busy.set_value();
        released.wait();
    }));
    // The network thread must be inside the blocking call before the connect is queued, or the
    // connect could run early and call back.
    busy.get_future().wait();
    std::atomic<int> callbacks{0};
    owner.run([&] {
        factory->tryCreateTcpIpConnector().connect(
            target, [&](TcpSocket* socket) { delete socket, ++callbacks; }, [&](ErrorID) { ++callbacks; });
    });
    // The owner destroys the factory while the connect waits behind the busy call.
    std::promise<void> destroyed;
    // Posted rather than run: the destruction waits for the busy call, which ends only after the
    // test thread sets the release below. Waiting here would deadlock.
    owner.thread().post(call([&] {
        factory.reset();
        destroyed.set_value();
    }));
    std::future<void> gone = destroyed.get_future();
    // The time-out is the expected result: destruction must not finish while a call on the network
    // thread is still running.
    EXPECT_EQ(gone.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    release.set_value();
    ASSERT_TRUE(ready(gone));
    EXPECT_EQ(callbacks, 0);
}

TEST_F(FactoryTest, DestroyingTheFactoryClosesItsListeningSocket)
{
    std::promise<Url> bound;
    owner.run([&] { factory->startListening(Url("127.0.0.1", 0), {}, [&](const Url& u) { bound.set_value(u); }, {}); });
    std::future<Url> listening = bound.get_future();
    ASSERT_TRUE(ready(listening));
    const int port = listening.get().getPortAsInt();
    owner.run([&] { factory.reset(); });

    boost::asio::io_service service;
    boost::asio::ip::tcp::socket probe(service);
    boost::system::error_code error;
    // Refusal is the proof wanted here, as it means that nothing listens on the port any more; a
    // socket left open would let the probe connect.
    probe.connect({boost::asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)}, error);
    EXPECT_EQ(error, boost::asio::error::connection_refused);
}

// A connect that the peer never answers (its accept queue is full, so the handshake stalls)
// holds nothing up on the network thread, and destroying the factory ends it without a
// callback and without waiting for the system to give up.
TEST_F(FactoryTest, AStalledConnectBlocksNothingAndEndsSilentlyWithTheFactory)
{
    const int full = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(full, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(full, 0), 0);
    socklen_t length = sizeof address;
    // The bind left the port at zero, so the chosen one is read back for the fillers and for the
    // connect under test.
    getsockname(full, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<int> fillers;
    // Nobody accepts these connections, so they use up the queue. They are non-blocking because a
    // filler that finds the queue full would otherwise hold the test itself.
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }

    std::atomic<int> callbacks{0};
    owner.run([&] {
        factory->tryCreateTcpIpConnector().connect(
            Url("127.0.0.1", ntohs(address.sin_port)), [&](TcpSocket* socket) { delete socket, ++callbacks; },
            [&](ErrorID) { ++callbacks; });
    });
    std::promise<void> ran;
    // Queued after the connect was started: it can run only if the network thread is not waiting
    // inside that connect.
    factory->post2AsioContext(call([&] { ran.set_value(); }));
    std::future<void> posted = ran.get_future();
    EXPECT_TRUE(ready(posted));

    std::promise<void> destroyed;
    owner.thread().post(call([&] {
        factory.reset();
        destroyed.set_value();
    }));
    std::future<void> gone = destroyed.get_future();
    EXPECT_TRUE(ready(gone));
    EXPECT_EQ(callbacks, 0);
    for (int fd : fillers)
        ::close(fd);
    ::close(full);
}
