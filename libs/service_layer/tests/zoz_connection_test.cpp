// The viewer's logical ZOZ connection against a peer RPC server over loopback: callers sharing
// one transport, answers only through the owner thread's queue, the close reported to every
// caller in order, the final closed state, refused addresses, exit, the direct and the SOCKS5
// road with its session token, the connect time-out on the test clock, and a close while the
// transport is being made.
#include "presentation/TypeRepository.h"
#include "remote_access/zoz/ZozConnection.h"

#include "service/ServiceRepository.h"
#include "support/ConsoleLog.h"
#include "support/FramedNodes.h"
#include "support/LoopbackPeers.h"
#include "support/LoopbackSocket.h"
#include "support/TestNetwork.h"
#include "support/TransportTestSupport.h"
#include "support/Worker.h"
#include "support/ZozPeer.h"
#include "time/TestClock.h"
#include "transport/SourceSinkConnector.h"
#include "transport/ZozHub.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/bind/bind.hpp>

#include <future>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using service::ZozConnection;
using AdapterHandle = sl::SourceSinkChannelFactory::AdapterHandle;
using Builder = sl::SourceSinkChannelFactory::StackBuilder;

SmartPtr<sl::TypeRepository> noTypes()
{
    return SmartPtr<sl::TypeRepository>(new sl::TypeRepository);
}

// The peer: an RPC server that joins every channel accepted on its listening address.
class ZozPeer : public test_support::ZozPeer {
public:
    ZozPeer(const std::string& host, const Builder& builder) : test_support::ZozPeer("home", noTypes(), host, builder)
    {
    }
};

// A connection that tells on which thread it ended.
class EndsOn : public ZozConnection {
public:
    EndsOn(service::ServiceRepository& services, sl::RPC_Server& server, sl::ZozHub& hub,
           std::promise<pthread_t>* where)
        : ZozConnection(services, server, hub), mWhere(where)
    {
    }
    ~EndsOn() override { mWhere->set_value(pthread_self()); }

private:
    std::promise<pthread_t>* mWhere;
};

// The viewer's side: its RPC server, hub, services and one connection, all on the viewer's
// thread, with the answers the callers got in the order they arrived.
class ZozViewer {
public:
    explicit ZozViewer(const sl::Url& socks5 = sl::Url())
    {
        mNode.run([&] {
            mRepository.reset(new service::ServiceRepository);
            mRepository->registerType(service::NetworkConnectionService::cTypeName,
                                      SmartPtr<service::Service>(new test_support::TestNetwork(true, socks5)));
            mHub.reset(new sl::ZozHub(*mNode));
            connection = new ZozConnection(*mRepository, *mNode, *mHub);
        });
    }
    ~ZozViewer()
    {
        // The channels go before the connection's factory, on whose thread their sockets live.
        mNode.run([&] {
            mHub->closeAndRemoveAll(hx::hx_Quit);
            if (connection)
                connection->exit();
            connection.reset();
            mHub.reset();
            mRepository.reset();
        });
    }

    // Connects as the named caller; answers how many answers had arrived right after the call.
    size_t connect(const std::string& caller, const sl::Url& url)
    {
        return mNode.run([&] { return connectHere(caller, url); });
    }
    // The same on the viewer's thread.
    size_t connectHere(const std::string& caller, const sl::Url& url)
    {
        connection->connect(
            url, [this, caller](int id) { mAnswers.push_back(caller + " up " + std::to_string(id)); },
            [this, caller](hx::ErrorID error) {
                mAnswers.push_back(caller + " down " + std::to_string(static_cast<int>(error)));
            });
        return mAnswers.size();
    }
    // Another connection of this viewer, made on its thread, that tells where it ended.
    SmartPtr<ZozConnection> another(std::promise<pthread_t>* endedOn)
    {
        return mNode.run([&] { return SmartPtr<ZozConnection>(new EndsOn(*mRepository, *mNode, *mHub, endedOn)); });
    }
    template <class Fn> auto run(Fn fn) { return mNode.run(fn); }
    bool eventually(const boost::function<bool()>& condition) { return mNode.eventually(condition); }
    bool awaitAnswers(size_t count)
    {
        return eventually([&] { return mAnswers.size() >= count; });
    }
    std::vector<std::string> answers()
    {
        return mNode.run([&] { return mAnswers; });
    }
    int connectorId()
    {
        return mNode.run([&] { return connection->getConnectorId(); });
    }
    bool is(ZozConnection::State state)
    {
        return mNode.run([&] { return connection->is(state); });
    }
    // Lets the connection go, as its endpoint does once it has closed; the hub stays.
    void letGo()
    {
        mNode.run([&] { connection.reset(); });
    }
    // On the viewer's thread.
    const sl::ZozHub& hub() const { return *mHub; }

    SmartPtr<ZozConnection> connection;

private:
    test_support::FramedNode mNode{"viewer", noTypes()};
    std::unique_ptr<service::ServiceRepository> mRepository;
    std::unique_ptr<sl::ZozHub> mHub;
    std::vector<std::string> mAnswers;
};

std::string code(hx::ErrorID error)
{
    return std::to_string(static_cast<int>(error));
}

} // namespace

TEST(ZozConnection, CallersShareOneTransportAndHearOfTheCloseInOrder)
{
    ZozPeer peer("127.0.0.1", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression);
    ASSERT_TRUE(peer.url.isValidAddress());
    ZozViewer viewer;
    EXPECT_EQ(viewer.connectorId(), ZozConnection::cNoConnector);

    viewer.run([&] {
        viewer.connectHere("A", peer.url);
        EXPECT_TRUE(viewer.connection->is(ZozConnection::RAW_CONNECTING));
        // Closed while being made, then wanted again before it came up.
        viewer.connection->close();
        viewer.connectHere("bad", sl::Url("127.0.0.1", 0));
        EXPECT_EQ(viewer.connectHere("B", sl::Url("localhost", peer.url.getPortAsInt())), 0u)
            << "answered later, never inside connect";
        // A route granted for another connector concerns nobody here.
        (*viewer.connection->rpcServer().getOnChangedRouteEvent())(12345, "other", sl::CHANNEL_GRANTED);
    });

    ASSERT_TRUE(viewer.awaitAnswers(3)) << ::testing::PrintToString(viewer.answers());
    const int id = viewer.connectorId();
    ASSERT_GE(id, 0);
    const std::string up = " up " + std::to_string(id);
    EXPECT_EQ(viewer.answers(), (std::vector<std::string>{"bad down " + code(hx::sl_InvalidServerAddress), "A" + up,
                                                          "B" + up}));
    EXPECT_TRUE(viewer.is(ZozConnection::LOGICAL_CONNECTED));

    EXPECT_EQ(viewer.connect("C", peer.url), 3u) << "up already, still answered through the queue";
    ASSERT_TRUE(viewer.awaitAnswers(4));
    EXPECT_EQ(viewer.answers().back(), "C" + up);
    EXPECT_EQ(peer.accepted(), 1u) << "one transport for every caller";

    viewer.run([&] { viewer.connection->close(); });
    ASSERT_TRUE(viewer.awaitAnswers(7));
    const std::string down = " down " + code(hx::sl_DisconnectByUser);
    const std::vector<std::string> answers = viewer.answers();
    EXPECT_EQ(std::vector<std::string>(answers.begin() + 4, answers.end()),
              (std::vector<std::string>{"A" + down, "B" + down, "C" + down}));
    EXPECT_TRUE(viewer.is(ZozConnection::CLOSED));
    EXPECT_EQ(viewer.connectorId(), ZozConnection::cNoConnector);

    viewer.connect("D", peer.url);
    ASSERT_TRUE(viewer.awaitAnswers(8));
    EXPECT_EQ(viewer.answers().back(), "D down " + code(hx::sl_WrongState)) << "closed is final";
    EXPECT_EQ(peer.accepted(), 1u);
}

// Every route event is logged with the connection's address in the head, and the channel's name,
// which the route's other end chose, escaped.
TEST(ZozConnection, EveryRouteEventIsLoggedUnderTheConnectionsHead)
{
    ZozViewer viewer;
    test_support::ConsoleLog log;
    viewer.run([&] {
        (*viewer.connection->rpcServer().getOnChangedRouteEvent())(12345, "x\nforged", sl::CHANNEL_GRANTED);
    });
    viewer.run([] {}); // after the route event's queued call
    const std::string written = log.stop();
    static const std::regex head(
        R"re(libs/service_layer/src/remoteAccess/zoz/private/ZozConnection\([0-9]+\): P-T: \$[0-9a-f]+-\$(0x)?[0-9a-f]+)re"
        R"re(, this: \$(0x)?[0-9a-f]+ : onLogicalConnect\( 12345, x\\nforged, [0-9]+\n)re");
    EXPECT_TRUE(std::regex_search(written, head)) << written;
}

// "localhost" is reached directly as 127.0.0.1 is, also by the caller who makes the transport:
// the connector takes numbers only, and the name may first resolve to ::1, where the peer does
// not listen.
TEST(ZozConnection, AFirstCallerNamingLocalhostReachesThePeerOnTheLoopback)
{
    ZozPeer peer("127.0.0.1", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression);
    ASSERT_TRUE(peer.url.isValidAddress());
    ZozViewer viewer;
    viewer.connect("A", sl::Url("localhost", peer.url.getPortAsInt()));
    ASSERT_TRUE(viewer.awaitAnswers(1));
    EXPECT_EQ(viewer.answers(), (std::vector<std::string>{"A up " + std::to_string(viewer.connectorId())}));
    EXPECT_EQ(peer.accepted(), 1u);
}

// Left while its transport was still being made, a connection goes as that transport comes
// up; asked for again before, it stays (the case above).
TEST(ZozConnection, AClosedConnectionStillBeingMadeClosesAsItComesUp)
{
    ZozPeer peer("127.0.0.1", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression);
    ASSERT_TRUE(peer.url.isValidAddress());
    ZozViewer viewer;
    viewer.run([&] {
        viewer.connectHere("A", peer.url);
        viewer.connection->close();
    });
    ASSERT_TRUE(viewer.awaitAnswers(1));
    EXPECT_EQ(viewer.answers(), (std::vector<std::string>{"A down " + code(hx::sl_DisconnectByUser)}));
    EXPECT_TRUE(viewer.is(ZozConnection::CLOSED));
    EXPECT_EQ(viewer.connectorId(), ZozConnection::cNoConnector);
    // The peer's listener counts the accept on a thread of its own, maybe after the viewer's
    // side has come up and closed.
    EXPECT_TRUE(test_support::waitUntil([&] { return peer.accepted() == 1; })) << "it had come up";
}

TEST(ZozConnection, AfterExitEveryQueuedCallerIsToldItIsFinishing)
{
    ZozPeer peer("127.0.0.1", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression);
    ZozViewer viewer;
    viewer.run([&] {
        viewer.connection->exit();
        viewer.connection->awaitClose({peer.url, {}, [](hx::ErrorID) {}});
    });
    viewer.connect("A", peer.url);
    viewer.connect("B", peer.url);
    ASSERT_TRUE(viewer.awaitAnswers(2));
    const std::string finishing = " down " + code(hx::sl_ObjectIsFinishing);
    EXPECT_EQ(viewer.answers(), (std::vector<std::string>{"A" + finishing, "B" + finishing}));
    EXPECT_EQ(peer.accepted(), 0u);
}

TEST(ZozConnection, OtherHostsAreReachedThroughTheSocks5ProxyWithTheUrlsPassphraseAsToken)
{
    test_support::MicrosocksProxy proxy("melko", "s3cret");
    ASSERT_TRUE(proxy.ready());
    sl::Url socks5("127.0.0.1", proxy.port);
    socks5.setLogin("melko");
    socks5.setPassphrase("s3cret");
    const struct {
        const char* what;
        const char* peerToken;
        const char* urlPassphrase;
        std::string answer;
    } cases[] = {
        {"the passphrase as token", "tok-1", "tok-1", "A up "},
        {"another token", "tok-1", "tok-2", "A down " + code(hx::sl_ConnectionRefused)},
        // The token layer stays in the stack, and an empty token never passes it.
        {"no passphrase, an empty token", "", "", "A down " + code(hx::sl_UnsupportedProtocol)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string token = c.peerToken;
        ZozPeer peer("127.0.0.2", boost::bind(&sl::SourceSinkChannelFactory::createTcpIpStackWithSessionToken,
                                              boost::placeholders::_1, boost::placeholders::_2, token));
        ASSERT_TRUE(peer.url.isValidAddress());
        sl::Url target = peer.url;
        target.setPassphrase(c.urlPassphrase);
        ZozViewer viewer(socks5);
        viewer.connect("A", target);
        ASSERT_TRUE(viewer.awaitAnswers(1));
        EXPECT_EQ(viewer.answers()[0].rfind(c.answer, 0), 0u) << viewer.answers()[0];
    }

    // Without a proxy the transport fails and the connection closes.
    ZozPeer peer("127.0.0.2", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression);
    ZozViewer viewer;
    viewer.connect("A", peer.url);
    ASSERT_TRUE(viewer.awaitAnswers(1));
    EXPECT_EQ(viewer.answers()[0].rfind("A down ", 0), 0u) << viewer.answers()[0];
    EXPECT_TRUE(viewer.is(ZozConnection::CLOSED));
    EXPECT_EQ(peer.accepted(), 0u);
}

TEST(ZozConnection, ALastReferenceLetGoOnAnotherThreadEndsItOnItsOwnThread)
{
    // A failed connect's delivery can hold the last reference and let it go on the network
    // thread: the connection's end ends that thread's factory, which its own thread must not do.
    sockaddr_in address;
    const int refusing = test_support::listenOnLoopback(1, address);
    ASSERT_GE(refusing, 0);
    ::close(refusing);
    ZozViewer viewer;
    std::promise<pthread_t> endedOn;
    SmartPtr<ZozConnection> connection = viewer.another(&endedOn);
    const pthread_t owner = viewer.run([] { return pthread_self(); });
    bool answered = false;
    viewer.run([&] {
        connection->connect(
            sl::Url("127.0.0.1", ntohs(address.sin_port)), [&answered](int) { answered = true; },
            [&answered](hx::ErrorID) { answered = true; });
    });
    ASSERT_TRUE(viewer.eventually([&] { return answered; }));
    test_support::Worker elsewhere{"elsewhere"};
    elsewhere.run([&] { connection.reset(); });
    std::future<pthread_t> ended = endedOn.get_future();
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(pthread_equal(ended.get(), owner));
}

TEST(ZozConnection, APeerThatNeverAnswersIsGivenUpAfterTenSeconds)
{
    // A listening socket nobody accepts on: the TCP connect succeeds, the greeting never comes.
    sockaddr_in address;
    const int mute = test_support::listenOnLoopback(4, address);
    ASSERT_GE(mute, 0);

    ZozViewer viewer;
    hx::time::test_clock::freeze(true);
    viewer.connect("A", sl::Url("127.0.0.1", ntohs(address.sin_port)));
    hx::time::test_clock::advance(9000 * 1000);
    EXPECT_TRUE(viewer.answers().empty());
    hx::time::test_clock::advance(1100 * 1000);
    EXPECT_TRUE(viewer.awaitAnswers(1));
    hx::time::test_clock::freeze(false);
    EXPECT_EQ(viewer.answers(), (std::vector<std::string>{"A down " + code(hx::sl_TimeOut)}));
    EXPECT_TRUE(viewer.is(ZozConnection::CLOSED));
    // Let go, the connection takes its channel along: nothing of it stays in the hub once the
    // factory whose thread ran its socket has gone.
    viewer.letGo();
    EXPECT_TRUE(viewer.eventually([&] { return viewer.hub().attached() == 0; })) << "the hub still holds the channel";
    ::close(mute);
}
