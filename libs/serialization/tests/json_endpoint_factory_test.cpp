// JSON stacks built by the endpoint factory on loopback: straight to a socat echo, between two
// factories, through real SOCKS5 proxies (microsocks with a login, OpenSSH's `ssh -D`) and through one
// of the test's own that stalls.
#include "transport/Channels/JSON_EndpointFactory.h"

#include "log/FullLog.h"
#include "support/ConsoleLog.h"
#include "support/DescriptorLimit.h"
#include "support/FilteredCalls.h"
#include "support/FrozenClock.h"
#include "support/LoopbackPeers.h"
#include "support/LoopbackSocket.h"
#include "support/OpenDescriptors.h"
#include "support/TempFolder.h"
#include "support/TestProgramRerun.h"
#include "support/ThreadLimit.h"
#include "support/TransportTestSupport.h"
#include "support/Worker.h"
#include "time/TestClock.h"
#include "transport/Channels/SessionTokenCheckLayer.h"
#include "transport/Channels/Socks5ClientLayer.h"
#include "transport/Channels/TcpIpLayer.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using sl::JSON2TransportLayerAdapter;
using sl::JSON_EndpointFactory;
using sl::Url;
using namespace boost::placeholders;

namespace {

using Adapter = JSON_EndpointFactory::Adapter;

class TestJsonFactory : public JSON_EndpointFactory {
public:
    using TransportEndpointFactoryBase::connector;
    using TransportEndpointFactoryBase::ioService;
    using TransportEndpointFactoryBase::listener;
    using TransportEndpointFactoryBase::stopListen;
};

// The outcome of one connect: the stack or the error, and how often the builder ran.
struct Opening {
    std::promise<Adapter> established;
    std::promise<hx::ErrorID> failed;
    std::atomic<int> builds{0};
    std::atomic<int> outcomes{0};

    JSON_EndpointFactory::StackBuilder counted(const JSON_EndpointFactory::StackBuilder& build)
    {
        return [this, build](Adapter* out, sl::TcpSocket* socket) {
            ++builds;
            build(out, socket);
        };
    }
    JSON_EndpointFactory::EstablishedCallback onEstablished()
    {
        return [this](const Adapter& adapter) {
            if (outcomes++ == 0)
                established.set_value(adapter);
        };
    }
    JSON_EndpointFactory::ErrorCallback onError()
    {
        return [this](hx::ErrorID error) {
            if (outcomes++ == 0)
                failed.set_value(error);
        };
    }
};

// Everything one receiver heard, waited for with a bound.
class Inbox {
public:
    JSON2TransportLayerAdapter::Receiver receiver()
    {
        return [this](hx::ErrorID code, boost::shared_ptr<std::string> text) {
            std::lock_guard<std::mutex> guard(mLock);
            if (text)
                mTexts.push_back(*text);
            else
                mCloses.push_back(code);
            mChanged.notify_all();
        };
    }
    std::vector<std::string> waitForTexts(size_t count, std::chrono::seconds patience = std::chrono::seconds(5))
    {
        std::unique_lock<std::mutex> guard(mLock);
        mChanged.wait_for(guard, patience, [&] { return mTexts.size() >= count; });
        return mTexts;
    }
    std::vector<hx::ErrorID> waitForClose()
    {
        std::unique_lock<std::mutex> guard(mLock);
        mChanged.wait_for(guard, std::chrono::seconds(5), [&] { return !mCloses.empty(); });
        return mCloses;
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::string> mTexts;
    std::vector<hx::ErrorID> mCloses;
};

std::vector<std::string> sampleTexts()
{
    std::string large = "{\"blob\":\"";
    for (int i = 0; large.size() < 200000; ++i)
        large += "chunk " + std::to_string(i) + " {[\\\"]} ";
    large += "\"}";
    return {"{}", "[1,2,3]", R"({"method":"loopback::echo","params":["{ not a brace }"],"id":[0,1]})",
            "[\"\xC3\xA9\\\\\"]", large};
}

// A local listener whose accepted ends read nothing and close only when the test closes them.
struct SilentListener {
    explicit SilentListener(const std::string& at) : path(at)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 2) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~SilentListener() { ::close(fd); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    // The listener's end of the stack connected to it; the factory's stack, or an empty one
    // after five seconds.
    Adapter connect(JSON_EndpointFactory& factory, test_support::Worker& owner, int& peer) const
    {
        Opening opening;
        owner.run([&] { factory.connectLocal(path, opening.onEstablished(), opening.onError()); });
        std::future<Adapter> result = opening.established.get_future();
        if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            return Adapter();
        peer = ::accept(fd, nullptr, nullptr);
        return result.get();
    }

    std::string path;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
};

// Expires when the stack goes: its receiver alone holds the token.
std::weak_ptr<int> lifeOf(const Adapter& stack)
{
    const auto token = std::make_shared<int>(0);
    stack->registerReceiver([token](hx::ErrorID, boost::shared_ptr<std::string>) {});
    return token;
}

class JsonEndpointFactoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        owner.run([this] { factory = new TestJsonFactory; });
    }
    void TearDown() override
    {
        factory->runOnNetworkThread([this] {
            stacks.clear();
            accepted.clear();
        });
        owner.run([this] { factory.reset(); });
    }

    // Listens on a free port of 127.0.0.1; every accepted stack sends each text back. The
    // address bound, or an empty URL after five seconds.
    Url listenEchoing(const JSON_EndpointFactory::StackBuilder& build, const JSON_EndpointFactory::ErrorCallback& onError)
    {
        std::promise<Url> bound;
        owner.run([&] {
            factory->listen(
                Url("127.0.0.1", 0), build,
                [this](const Adapter& adapter) {
                    std::lock_guard<std::mutex> guard(acceptedLock);
                    accepted.push_back(adapter);
                    JSON2TransportLayerAdapter* echoing = adapter.get(); // held by `accepted`
                    adapter->registerReceiver([echoing](hx::ErrorID, boost::shared_ptr<std::string> text) {
                        if (text)
                            echoing->writeJson(text);
                    });
                },
                [&bound](const Url& address) { bound.set_value(address); }, onError);
        });
        std::future<Url> address = bound.get_future();
        return address.wait_for(std::chrono::seconds(5)) == std::future_status::ready ? address.get() : Url();
    }
    // Listens at the path; every accepted stack is kept. False when not listening after five seconds.
    bool listenLocally(const std::string& path)
    {
        return listenCounting(path, localPeers);
    }
    // The same, counting the listen's accepted stacks in peers.
    bool listenCounting(const std::string& path, std::atomic<int>& peers)
    {
        return beginListenCounting(path, peers).wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    }
    // Begins that listen without waiting for it: ready once the factory listens.
    std::future<void> beginListenCounting(const std::string& path, std::atomic<int>& peers)
    {
        const auto listening = std::make_shared<std::promise<void>>();
        owner.run([&] {
            factory->listenLocal(
                path,
                [this, &peers](const Adapter& adapter) {
                    std::lock_guard<std::mutex> guard(acceptedLock);
                    accepted.push_back(adapter);
                    ++peers;
                },
                [listening](const std::string&) { listening->set_value(); }, [](hx::ErrorID) {});
        });
        return listening->get_future();
    }
    size_t acceptedStacks()
    {
        std::lock_guard<std::mutex> guard(acceptedLock);
        return accepted.size();
    }

    // Connects on the owner thread; the stack, or the error, within five seconds.
    Opening& connect(const Url& url, const JSON_EndpointFactory::StackBuilder& build)
    {
        openings.emplace_back(new Opening);
        Opening& opening = *openings.back();
        owner.run([&] { factory->connect(url, opening.counted(build), opening.onEstablished(), opening.onError()); });
        return opening;
    }
    Adapter established(Opening& opening)
    {
        std::future<Adapter> result = opening.established.get_future();
        if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            return Adapter();
        stacks.push_back(result.get());
        return stacks.back();
    }
    hx::ErrorID failure(Opening& opening)
    {
        std::future<hx::ErrorID> result = opening.failed.get_future();
        if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            return hx::NoError;
        return result.get();
    }
    // Writes every text and expects all of them back, byte for byte and in order.
    void expectEcho(const Adapter& adapter, Inbox& inbox)
    {
        const std::vector<std::string> texts = sampleTexts();
        for (const std::string& text : texts)
            adapter->writeJson(boost::make_shared<std::string>(text));
        EXPECT_EQ(inbox.waitForTexts(texts.size()), texts);
    }

    // A receiver's record that outlives every stack of the test.
    Inbox& inbox()
    {
        inboxes.emplace_back(new Inbox);
        return *inboxes.back();
    }

    std::vector<std::unique_ptr<Inbox>> inboxes;
    test_support::Worker owner{"owner"};
    SmartPtr<TestJsonFactory> factory;
    std::vector<std::unique_ptr<Opening>> openings;
    std::vector<Adapter> stacks; // released on the network thread
    std::mutex acceptedLock;
    std::vector<Adapter> accepted; // the listener's, released on the network thread
    std::atomic<int> localPeers{0}; // the stacks of listenLocally's listens
};

JSON_EndpointFactory::StackBuilder overSocks5(const Url& target, const std::string& login, const std::string& password)
{
    return boost::bind(&JSON_EndpointFactory::createTcpIpStackOverSocks5, _1, _2, target, login, password);
}

const JSON_EndpointFactory::StackBuilder kPlain = &JSON_EndpointFactory::createTcpIpStack;

// An adapter over a session-token check over TCP.
JSON_EndpointFactory::StackBuilder withToken(const std::string& token)
{
    return [token](Adapter* out, sl::TcpSocket* socket) {
        *out = JSON2TransportLayerAdapter::create();
        (*out)->append(SmartPtr<sl::TransportLayer>(sl::SessionTokenCheckLayer::create(token)));
        (*out)->append(SmartPtr<sl::TransportLayer>(new sl::TcpIpLayer(socket)));
    };
}

} // namespace

TEST_F(JsonEndpointFactoryTest, AStraightStackEchoesEveryTextAndTwoConnectsShareTheConnector)
{
    test_support::SocatEcho echo;
    ASSERT_TRUE(echo.ready());
    Opening& first = connect(Url("127.0.0.1", echo.port), kPlain);
    const sl::TcpIpConnector* connector = factory->connector();
    Opening& second = connect(Url("127.0.0.1", echo.port), kPlain);
    EXPECT_EQ(factory->connector(), connector);
    const Adapter a = established(first);
    const Adapter b = established(second);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_NE(dynamic_cast<sl::TcpIpLayer*>(a->lowerLayer()), nullptr);
    EXPECT_EQ(a->lowerLayer()->lowerLayer(), nullptr);
    EXPECT_EQ(a->state(), sl::CONNECTED);

    Inbox& inboxA = inbox();
    Inbox& inboxB = inbox();
    a->registerReceiver(inboxA.receiver());
    b->registerReceiver(inboxB.receiver());
    expectEcho(a, inboxA);
    b->writeJson(boost::make_shared<std::string>("[\"b\"]"));
    EXPECT_EQ(inboxB.waitForTexts(1), std::vector<std::string>{"[\"b\"]"});
    EXPECT_EQ(inboxA.waitForTexts(5).size(), 5u) << "nothing of the other stack";
}

// Texts written from several threads at once go straight to the socket or, while others
// wait, behind them: each thread's texts arrive whole and in its order. Some are large, so that
// the socket takes them only in part and the texts after them queue.
TEST_F(JsonEndpointFactoryTest, TextsWrittenFromManyThreadsArriveInEachThreadsOrder)
{
    test_support::SocatEcho echo;
    ASSERT_TRUE(echo.ready());
    const Adapter adapter = established(connect(Url("127.0.0.1", echo.port), kPlain));
    ASSERT_TRUE(adapter);
    Inbox& heard = inbox();
    adapter->registerReceiver(heard.receiver());
    constexpr int cWriters = 4;
    constexpr int cTexts = 400;
    constexpr size_t cLarge = 100000;
    std::vector<std::thread> writers;
    for (int writer = 0; writer < cWriters; ++writer)
        writers.emplace_back([&adapter, writer] {
            for (int i = 0; i < cTexts; ++i) {
                const std::string padding(i % 100 == 99 ? cLarge : 0, 'p');
                adapter->writeJson(boost::make_shared<std::string>("[" + std::to_string(writer) + "," +
                                                                   std::to_string(i) + ",\"" + padding + "\"]"));
            }
        });
    for (std::thread& writer : writers)
        writer.join();
    // Generous: a loaded machine with sanitizers moves these 1.6 MB slowly.
    const std::vector<std::string> texts = heard.waitForTexts(cWriters * cTexts, std::chrono::seconds(120));
    ASSERT_EQ(texts.size(), size_t(cWriters * cTexts));
    std::vector<int> next(cWriters, 0);
    for (const std::string& text : texts) {
        int writer = -1;
        int i = -1;
        ASSERT_EQ(std::sscanf(text.c_str(), "[%d,%d,", &writer, &i), 2) << text.substr(0, 40);
        ASSERT_TRUE(writer >= 0 && writer < cWriters);
        EXPECT_EQ(i, next[writer]++) << "writer " << writer;
        EXPECT_EQ(text.size(), text.find('"') + (i % 100 == 99 ? cLarge : 0) + 3) << "whole";
    }
}

TEST_F(JsonEndpointFactoryTest, ARefusedConnectionReportsWithoutBuildingAStack)
{
    Opening& opening = connect(Url("127.0.0.1", test_support::freeLoopbackPort()), kPlain);
    EXPECT_EQ(failure(opening), hx::sl_ConnectionRefused);
    EXPECT_EQ(opening.builds, 0);
    EXPECT_EQ(opening.outcomes, 1);
}

TEST_F(JsonEndpointFactoryTest, AListenerBuildsAStackPerClientAndCanListenAgainAfterItStops)
{
    std::promise<std::pair<hx::ErrorID, bool>> stopped;
    const Url listening = listenEchoing(kPlain, [&](hx::ErrorID error) {
        stopped.set_value(
            {error, factory->listener() == nullptr && owner.info()->GetSystemId() == hx::threading::GetCurrentThreadId()});
    });
    ASSERT_NE(listening.getPortAsInt(), 0);

    SmartPtr<TestJsonFactory> clients;
    owner.run([&] { clients = new TestJsonFactory; });
    std::vector<Adapter> clientStacks;
    Inbox* clientInboxes[] = {&inbox(), &inbox()};
    for (Inbox* received : clientInboxes) {
        auto opening = std::make_shared<Opening>();
        owner.run([&] { clients->connect(listening, kPlain, opening->onEstablished(), opening->onError()); });
        std::future<Adapter> made = opening->established.get_future();
        ASSERT_EQ(made.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        clientStacks.push_back(made.get());
        clientStacks.back()->registerReceiver(received->receiver());
    }
    expectEcho(clientStacks[0], *clientInboxes[0]);
    clientStacks[1]->writeJson(boost::make_shared<std::string>("{\"second\":2}"));
    EXPECT_EQ(clientInboxes[1]->waitForTexts(1), std::vector<std::string>{"{\"second\":2}"});
    EXPECT_EQ(acceptedStacks(), 2u);

    owner.run([&] { factory->stopListen(); });
    std::future<std::pair<hx::ErrorID, bool>> stop = stopped.get_future();
    ASSERT_EQ(stop.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(stop.get(), std::make_pair(hx::sl_ConnectionClosed, true))
        << "reported on the owner thread after the listener was deleted";
    EXPECT_NE(listenEchoing(kPlain, [](hx::ErrorID) {}).getPortAsInt(), 0) << "listens again";

    clients->runOnNetworkThread([&] { clientStacks.clear(); });
    owner.run([&] { clients.reset(); });
}

// A factory made while no thread could be made (a process limit met for a moment) has no
// network thread: a listen meanwhile fails at once with sl_InsufficientRessources, so that its
// user can try again, and the thread is made at the next listen once threads can be made. The
// limit is the whole process's, so a child plays it.
TEST(JsonEndpointFactoryShortage, AFactoryMadeWithoutItsThreadFailsItsListensUntilTheThreadCanBeMade)
{
    EXPECT_EQ(test_support::rerunTestProgram("JsonEndpointFactoryChild.ListensWithoutANetworkThreadAndThenWithOne",
                                             {{"MELKO_CHILD_NO_NETWORK_THREAD", "1"}}),
              0);
}

class JsonEndpointFactoryChild : public JsonEndpointFactoryTest {};

TEST_F(JsonEndpointFactoryChild, ListensWithoutANetworkThreadAndThenWithOne)
{
    if (!std::getenv("MELKO_CHILD_NO_NETWORK_THREAD"))
        GTEST_SKIP() << "played by a second process of JsonEndpointFactoryShortage";
    ASSERT_TRUE(test_support::bindToTheProcessLimit());
    const test_support::TempFolder folder;
    test_support::NoNewThreads limit;
    ASSERT_TRUE(limit.taken());
    owner.run([this] { factory = new TestJsonFactory; });
    std::promise<hx::ErrorID> failedOverTcp;
    std::promise<hx::ErrorID> failedLocally;
    owner.run([&] {
        factory->listen(
            Url("127.0.0.1", 0), kPlain, [](const Adapter&) {}, [](const Url&) {},
            [&failedOverTcp](hx::ErrorID error) { failedOverTcp.set_value(error); });
        factory->listenLocal(
            folder / "ipc", [](const Adapter&) {}, [](const std::string&) {},
            [&failedLocally](hx::ErrorID error) { failedLocally.set_value(error); });
    });
    for (std::promise<hx::ErrorID>* failed : {&failedOverTcp, &failedLocally}) {
        std::future<hx::ErrorID> error = failed->get_future();
        ASSERT_EQ(error.wait_for(std::chrono::seconds(2)), std::future_status::ready);
        EXPECT_EQ(error.get(), hx::sl_InsufficientRessources);
    }
    limit.lift();
    EXPECT_NE(listenEchoing(kPlain, [](hx::ErrorID) {}).getPortAsInt(), 0);
    EXPECT_TRUE(listenLocally(folder / "ipc"));
}

// Connects the socket to the local listener at the path; connect's result.
int connectLocalPeer(int socket, const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    return ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

// The processor time this process has taken so far, in seconds.
double processorSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A local listener short of descriptors as a peer comes leaves that peer waiting without
// trying its accept again and again meanwhile, which fails at once each time and kept the
// network thread busy, and takes the peer once a descriptor is free.
TEST_F(JsonEndpointFactoryTest, ALocalListenerShortOfDescriptorsWaitsWithoutSpinningAndTakesThePeerLater)
{
    const test_support::TempFolder folder;
    const std::string path = folder / "ipc";
    ASSERT_TRUE(listenLocally(path));
    const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); // made while descriptors are left
    double spent = 0;
    {
        const test_support::NoDescriptorsLeft full;
        ASSERT_EQ(connectLocalPeer(peer, path), 0);
        const double before = processorSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        spent = processorSeconds() - before;
    }
    EXPECT_LT(spent, 0.25) << "processor seconds taken while waiting for a descriptor";
    EXPECT_TRUE(test_support::waitUntil([&] { return acceptedStacks() == 1; }));
    ::close(peer);
}

// The fixture made afresh in a child process, whose threads a fork leaves behind.
class JsonEndpointFactoryInChild : public JsonEndpointFactoryTest {
public:
    JsonEndpointFactoryInChild() { SetUp(); }
    ~JsonEndpointFactoryInChild() override { TearDown(); }
    void TestBody() override {}

    // 0 when the local listener, all of whose accepts are refused while refused holds, took less
    // than a quarter of the processor's time, and took the waiting peer once the refusal ended;
    // else the number of the first check that failed.
    int waitsOutARefusalOfEveryAccept(std::atomic<bool>& refused)
    {
        const test_support::TempFolder folder;
        const std::string path = folder / "ipc";
        if (!listenLocally(path))
            return 1;
        const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool connected = connectLocalPeer(peer, path) == 0;
        const double before = processorSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double spent = processorSeconds() - before;
        refused = false;
        const bool taken = connected && test_support::waitUntil([&] { return acceptedStacks() == 1; });
        ::close(peer);
        return !taken ? 2 : spent >= 0.25 ? 3 : 0;
    }
};

// Every accept refused, as by a filter of the process's calls or a security hook for as long as
// it lasts, keeps the peer in the backlog: the local listener waits between its accepts without
// taking the network thread, and takes the peer once the refusal ends.
TEST(JsonEndpointFactoryAcceptErrors, ARefusalOfEveryLocalAcceptIsWaitedOutWithoutSpinning)
{
    const int code = test_support::exitCodeWithAcceptsRefused([](std::atomic<bool>& refused) {
        return JsonEndpointFactoryInChild().waitsOutARefusalOfEveryAccept(refused);
    });
    if (code == test_support::cNoCallFilter)
        GTEST_SKIP() << "this system lets no process filter its own calls";
    EXPECT_EQ(code, 0) << "2: no peer taken after the refusal, 3: the processor taken";
}

// A listen that replaces a local listener whose next accept waits for a descriptor takes that
// wait from it. The wait knew its acceptor by its address only: an acceptor made later at the
// replaced one's address took the wait for its own, so that it had a second accept with the
// replaced listen's callback, and every second peer went to that listen's owner. The fault shows
// in the latest listener's peers, each of which must reach its own owner: the replaced listener
// may rightly take its own waiting peer, when its wait ends before the next listen.
TEST_F(JsonEndpointFactoryTest, TheAcceptWaitOfAReplacedLocalListenerIsNotTakenByALaterOne)
{
    const test_support::TempFolder folder;
    std::atomic<int> replacedPeers{0};
    std::atomic<int> latestPeers{0};
    // A new acceptor lands at a freed one's address only now and then: each round tries again.
    bool latestTookBoth = true;
    for (int round = 0; round < 20 && latestTookBoth; ++round) {
        const std::string name = std::to_string(round);
        ASSERT_TRUE(listenCounting(folder / ("waiting" + name), replacedPeers));
        const int waiting = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); // made while descriptors are left
        {
            const test_support::NoDescriptorsLeft full;
            EXPECT_EQ(connectLocalPeer(waiting, folder / ("waiting" + name)), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // its accept fails and waits
        }
        ASSERT_TRUE(listenCounting(folder / ("between" + name), replacedPeers));
        ASSERT_TRUE(listenCounting(folder / ("latest" + name), latestPeers));
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * sl::TcpIpListener::cAcceptRetryWaitMs));
        const int before = latestPeers;
        int peers[2];
        for (int& peer : peers) {
            peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            EXPECT_EQ(connectLocalPeer(peer, folder / ("latest" + name)), 0);
        }
        latestTookBoth = test_support::waitUntil([&] { return latestPeers == before + 2; });
        for (int descriptor : {waiting, peers[0], peers[1]})
            ::close(descriptor);
    }
    EXPECT_TRUE(latestTookBoth) << "a peer of the latest listener reached a replaced one's owner (the replaced "
                                << "listeners took " << replacedPeers << " in all)";
}

// Holds the network thread in a call of its own from its start until its release, so that what
// is queued for the thread meanwhile runs after it in the order it was queued.
class NetworkThreadHold {
public:
    explicit NetworkThreadHold(boost::asio::io_service& service)
    {
        boost::asio::post(service, [held = mHeld, released = mReleased->get_future().share()] {
            held->set_value();
            released.wait();
        });
    }
    ~NetworkThreadHold() { release(); }
    bool held() { return mHeld->get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready; }
    void release()
    {
        if (!mWasReleased)
            mReleased->set_value();
        mWasReleased = true;
    }

private:
    const std::shared_ptr<std::promise<void>> mHeld = std::make_shared<std::promise<void>>();
    const std::shared_ptr<std::promise<void>> mReleased = std::make_shared<std::promise<void>>();
    bool mWasReleased = false;
};

// A listen that replaces a local listener while the completion of that listener's accept is on
// its way (an accept the kernel answered at once, with a second peer in the backlog) leaves that
// completion nothing to follow up on. It checked only that an acceptor was there, so it began an
// accept on the latest listen's acceptor with the replaced listen's callback, and every second
// peer of the latest listen went to the replaced listen's owner.
TEST_F(JsonEndpointFactoryTest, AnAcceptOfAReplacedLocalListenerOnItsWayBeginsNoneOnALaterOne)
{
    const test_support::TempFolder folder;
    std::atomic<int> replacedPeers{0};
    std::atomic<int> latestPeers{0};
    ASSERT_TRUE(listenCounting(folder / "replaced", replacedPeers));
    int waiting[2];
    std::future<void> listening;
    {
        NetworkThreadHold first(factory->ioService());
        ASSERT_TRUE(first.held());
        for (int& peer : waiting) {
            peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            EXPECT_EQ(connectLocalPeer(peer, folder / "replaced"), 0);
        }
        // The first peer's readiness is queued behind the second hold, the latest listen behind
        // it: the accept of the second peer, answered in the first one's handler, completes after
        // that listen.
        NetworkThreadHold second(factory->ioService());
        first.release();
        ASSERT_TRUE(second.held());
        listening = beginListenCounting(folder / "latest", latestPeers);
    }
    ASSERT_EQ(listening.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    int peers[2];
    for (int& peer : peers) {
        peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(connectLocalPeer(peer, folder / "latest"), 0);
    }
    EXPECT_TRUE(test_support::waitUntil([&] { return latestPeers == 2; }))
        << "a peer of the latest listener reached the replaced one's owner (which took " << replacedPeers << ")";
    for (int descriptor : {waiting[0], waiting[1], peers[0], peers[1]})
        ::close(descriptor);
}

// A factory's first socket, or first listening socket, also makes the descriptors its network
// thread waits with. In a process out of descriptors that first connect or listen fails as one
// whose socket cannot be made: the caller hears of it (rather than the process ending, or the
// call never being answered), and the factory works once descriptors are free again.
TEST_F(JsonEndpointFactoryTest, AFirstConnectOrListenWithoutADescriptorLeftFailsAndTheFactoryWorksLater)
{
    const test_support::TempFolder folder;
    const std::string path = folder / "ipc";
    const Url refusing("127.0.0.1", test_support::freeLoopbackPort());
    struct Row {
        const char* name;
        std::function<void(TestJsonFactory&, Opening&)> start;
        hx::ErrorID expected;
    };
    const Row rows[] = {
        {"connect over TCP",
         [&](TestJsonFactory& made, Opening& opening) {
             made.connect(refusing, kPlain, opening.onEstablished(), opening.onError());
         },
         hx::sl_InsufficientRessources},
        {"listen over TCP",
         [](TestJsonFactory& made, Opening& opening) {
             made.listen(Url("127.0.0.1", 0), kPlain, opening.onEstablished(), [](const Url&) {}, opening.onError());
         },
         hx::sl_ConnectionRefused},
        {"local connect",
         [&](TestJsonFactory& made, Opening& opening) {
             made.connectLocal(path, opening.onEstablished(), opening.onError());
         },
         hx::sl_ConnectionRefused},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        owner.run([this] { factory = new TestJsonFactory; });
        Opening& opening = *openings.emplace_back(new Opening);
        std::future<hx::ErrorID> failed = opening.failed.get_future();
        {
            const test_support::NoDescriptorsLeft full;
            owner.run([&] { row.start(*factory, opening); });
            ASSERT_EQ(failed.wait_for(std::chrono::seconds(2)), std::future_status::ready);
        }
        EXPECT_EQ(failed.get(), row.expected);
        EXPECT_EQ(opening.outcomes, 1);
    }
    EXPECT_NE(listenEchoing(kPlain, [](hx::ErrorID) {}).getPortAsInt(), 0);
    EXPECT_TRUE(listenLocally(path));
}

// A local socket's path has room for 107 bytes only (a runtime folder with a long name makes
// longer ones): both the listen and the connect fail at once and say why, a listen for good
// (a shorter path will not come by waiting), and the factory goes on serving.
TEST_F(JsonEndpointFactoryTest, APathTooLongForALocalSocketFailsTheListenAndTheConnectAtOnce)
{
    const test_support::TempFolder folder;
    const std::string path = folder / std::string(200 - folder.path().size() - 1, 'x');
    ASSERT_EQ(path.size(), 200u);
    test_support::ConsoleLog log(1);
    Opening& listening = *openings.emplace_back(new Opening);
    Opening& connecting = *openings.emplace_back(new Opening);
    owner.run([&] {
        factory->listenLocal(
            path, listening.onEstablished(), [&listening](const std::string&) { ++listening.outcomes; },
            listening.onError());
        factory->connectLocal(path, connecting.onEstablished(), connecting.onError());
    });
    for (Opening* opening : {&listening, &connecting}) {
        std::future<hx::ErrorID> error = opening->failed.get_future();
        ASSERT_EQ(error.wait_for(std::chrono::seconds(1)), std::future_status::ready);
        EXPECT_EQ(error.get(), hx::sl_ConnectionRefused);
        EXPECT_EQ(opening->outcomes, 1);
    }
    EXPECT_NE(log.stop().find("cannot listen at " + path + ": File name too long"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(listenLocally(folder / "ipc")) << "the factory still listens at a path that fits";
}

// A program this process starts must not inherit its sockets: a listener it held would stay
// bound after this process closed it, and a connection would stay open for the peer.
TEST_F(JsonEndpointFactoryTest, ListenersAndBothEndsOfAConnectionAreClosedOnExec)
{
    test_support::TempFolder folder;
    struct Row {
        const char* kind;
        std::function<Opening&()> listenAndConnect;
    };
    const Row rows[] = {
        {"TCP",
         [&]() -> Opening& {
             const Url listening = listenEchoing(kPlain, [](hx::ErrorID) {});
             return connect(listening, kPlain);
         }},
        {"local",
         [&]() -> Opening& {
             const std::string path = folder / "local.sock";
             EXPECT_TRUE(listenLocally(path));
             openings.emplace_back(new Opening);
             Opening& opening = *openings.back();
             factory->connectLocal(path, opening.onEstablished(), opening.onError());
             return opening;
         }},
    };
    for (const Row& row : rows) {
        const std::set<int> before = tx::test::openDescriptors();
        const size_t acceptedBefore = acceptedStacks();
        ASSERT_TRUE(established(row.listenAndConnect())) << row.kind;
        ASSERT_TRUE(test_support::waitUntil([&] { return acceptedStacks() == acceptedBefore + 1; })) << row.kind;
        const tx::test::OpenedSince opened = tx::test::openedSince(before);
        EXPECT_EQ(opened.sockets, 3) << row.kind << ": the listener, the connecting end and the accepted end";
        EXPECT_EQ(opened.inherited, std::vector<int>()) << row.kind;
    }
}

// Owners may let go of a stack whose close waits for the peer's end: the close keeps it until
// that end comes, and then it goes. So does a stack closed again on its network thread after
// its peer had closed.
TEST_F(JsonEndpointFactoryTest, AStackLetGoWhileClosingGoesWhenItsCloseEnds)
{
    const test_support::TempFolder folder;
    const SilentListener listener(folder / "peer.sock");
    ASSERT_GE(listener.fd, 0);
    for (const bool peerFirst : {false, true}) {
        SCOPED_TRACE(peerFirst ? "closed again after the peer's close" : "the peer's end comes after the close");
        int peer = -1;
        Adapter stack = listener.connect(*factory, owner, peer);
        ASSERT_TRUE(stack);
        ASSERT_GE(peer, 0);
        const std::weak_ptr<int> stackAlive = lifeOf(stack);
        if (peerFirst) {
            ::close(peer);
            ASSERT_TRUE(test_support::waitUntil([&] { return stack->state() == sl::CLOSED; }));
            stack->post2worker([stack] { stack->close(hx::NoError); });
            stack.reset();
        } else {
            const auto closedAt = std::chrono::steady_clock::now();
            stack->close(hx::NoError);
            EXPECT_TRUE(test_support::waitUntil([&] { return stack->state() != sl::CONNECTED; }));
            stack.reset();
            const bool gone = stackAlive.expired();
            // A thread held up past the close's bound lets the close end by itself first.
            const bool withinTheBound =
                std::chrono::steady_clock::now() - closedAt < std::chrono::milliseconds(sl::TcpIpLayer::cLingerMs);
            EXPECT_FALSE(withinTheBound && gone) << "the close did not keep the stack";
            ::close(peer);
        }
        EXPECT_TRUE(test_support::waitUntil([&] { return stackAlive.expired(); })) << "the stack outlived its close";
    }
}

// A stack closed just before its factory goes, its close waiting for the peer's end (the peer
// here never closes), goes with the factory and closes its socket; so does one closed before the
// next stack was built, as at a reconnect. A machine that holds this thread past the close's
// bound of a second lets a close end by itself first: the stack is then CLOSED when the factory
// goes, and must go and close its socket all the same. Neither is an error for the log.
TEST_F(JsonEndpointFactoryTest, StacksStillClosingWhenTheirFactoryGoesAreReleasedWithTheirSockets)
{
    test_support::ConsoleLog log(hx::LogError);
    const test_support::TempFolder folder;
    const SilentListener listener(folder / "silent.sock");
    ASSERT_GE(listener.fd, 0);
    SmartPtr<TestJsonFactory> closing;
    owner.run([&] { closing = new TestJsonFactory; });
    struct Closed {
        int peer;
        std::weak_ptr<int> stackAlive;
    };
    std::vector<Closed> closed;
    for (int stacks = 0; stacks < 2; ++stacks) {
        int peer = -1;
        Adapter stack = listener.connect(*closing, owner, peer);
        ASSERT_TRUE(stack);
        ASSERT_GE(peer, 0);
        closed.push_back({peer, lifeOf(stack)});
        stack->close(hx::NoError);
        EXPECT_TRUE(test_support::waitUntil([&] { return stack->state() != sl::CONNECTED; }));
    }
    owner.run([&] { closing.reset(); });

    for (const Closed& stack : closed) {
        SCOPED_TRACE(&stack == &closed.front() ? "the stack closed before the next was built" : "the last stack");
        EXPECT_TRUE(stack.stackAlive.expired()) << "the closing stack outlived its factory";
        const ssize_t sent = ::send(stack.peer, "x", 1, MSG_NOSIGNAL);
        const int why = errno;
        EXPECT_TRUE(sent == -1 && why == EPIPE) << "the closing stack's socket is still open";
        ::close(stack.peer);
    }
    EXPECT_EQ(log.stop(), "");
}

TEST_F(JsonEndpointFactoryTest, ThroughMicrosocksWithALogin)
{
    test_support::SocatEcho echo;
    test_support::MicrosocksProxy proxy("melko", "s3cret");
    ASSERT_TRUE(echo.ready() && proxy.ready());
    const Url proxyUrl = Url("127.0.0.1", proxy.port);

    Opening& through = connect(proxyUrl, overSocks5(Url("127.0.0.1", echo.port), "melko", "s3cret"));
    const Adapter adapter = established(through);
    ASSERT_TRUE(adapter);
    EXPECT_NE(dynamic_cast<sl::Socks5ClientLayer*>(adapter->lowerLayer()), nullptr);
    Inbox& echoed = inbox();
    adapter->registerReceiver(echoed.receiver());
    expectEcho(adapter, echoed);

    Opening& wrongPassword = connect(proxyUrl, overSocks5(Url("127.0.0.1", echo.port), "melko", "wrong"));
    EXPECT_EQ(failure(wrongPassword), hx::sl_UnsupportedProtocol);

    Opening& unreachable = connect(
        proxyUrl, overSocks5(Url("127.0.0.1", test_support::freeLoopbackPort()), "melko", "s3cret"));
    EXPECT_EQ(failure(unreachable), hx::sl_ConnectionRefused);
    for (Opening* opening : {&through, &wrongPassword, &unreachable})
        EXPECT_EQ(opening->outcomes, 1);
}

namespace {

// A SOCKS5 proxy of the test's own on loopback that takes one client, selects "no login" and
// then stalls: it reads the CONNECT request and never answers it.
class StallingSocks5Proxy {
public:
    StallingSocks5Proxy() : mListener(test_support::listenOnLoopback(1, mAddress)) {}
    ~StallingSocks5Proxy()
    {
        for (int fd : {mClient, mListener})
            if (fd >= 0)
                ::close(fd);
    }
    StallingSocks5Proxy(const StallingSocks5Proxy&) = delete;
    StallingSocks5Proxy& operator=(const StallingSocks5Proxy&) = delete;

    Url url() const { return Url("127.0.0.1", ntohs(mAddress.sin_port)); }
    // Whether a client came within five seconds, got its method and sent its CONNECT request.
    bool takeTheConnectRequest()
    {
        if (!readable(mListener) || (mClient = ::accept(mListener, nullptr, nullptr)) < 0)
            return false;
        const char noLogin[] = {5, 0};
        return received(3) && ::send(mClient, noLogin, sizeof noLogin, MSG_NOSIGNAL) == 2 && received(10);
    }
    // Whether the client ended the connection within five seconds.
    bool endedByTheClient() { return readable(mClient) && ::recv(mClient, mBuffer, sizeof mBuffer, 0) == 0; }

private:
    static bool readable(int fd)
    {
        pollfd watched{fd, POLLIN, 0};
        return ::poll(&watched, 1, 5000) == 1;
    }
    bool received(size_t count)
    {
        for (size_t got = 0; got < count;) {
            const ssize_t part = readable(mClient) ? ::recv(mClient, mBuffer, count - got, 0) : -1;
            if (part <= 0)
                return false;
            got += static_cast<size_t>(part);
        }
        return true;
    }

    sockaddr_in mAddress{};
    int mListener;
    int mClient = -1;
    char mBuffer[16];
};

} // namespace

// The proxy answers the method selection and then stalls: the open, which nothing above bounds
// on this stack, ends with sl_TimeOut once the handshake has taken 15 s of the process clock,
// not before, and the proxy sees its connection end.
TEST_F(JsonEndpointFactoryTest, AProxyThatStallsAfterItsMethodSelectionEndsTheOpenWithATimeOut)
{
    const test_support::FrozenClock frozen;
    StallingSocks5Proxy proxy;
    Opening& stalled = connect(proxy.url(), overSocks5(Url("127.0.0.1", 8123), "", ""));
    ASSERT_TRUE(proxy.takeTheConnectRequest());
    std::future<hx::ErrorID> failed = stalled.failed.get_future();
    hx::time::test_clock::advance(14900 * 1000);
    EXPECT_EQ(failed.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    hx::time::test_clock::advance(200 * 1000);
    ASSERT_EQ(failed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(failed.get(), hx::sl_TimeOut);
    EXPECT_TRUE(proxy.endedByTheClient());
    EXPECT_EQ(stalled.outcomes, 1);
}

TEST_F(JsonEndpointFactoryTest, ThroughOpenSshDynamicForwarding)
{
    test_support::SocatEcho echo;
    test_support::SshDynamicForward forward;
    ASSERT_TRUE(echo.ready());
    ASSERT_TRUE(forward.ready());
    const Url proxyUrl = Url("127.0.0.1", forward.port);

    Opening& through = connect(proxyUrl, overSocks5(Url("127.0.0.1", echo.port), "", ""));
    const Adapter adapter = established(through);
    ASSERT_TRUE(adapter);
    Inbox& echoed = inbox();
    adapter->registerReceiver(echoed.receiver());
    expectEcho(adapter, echoed);

    // An unreachable target ends the connection with 100200: this forwarder closes without a
    // CONNECT reply, so the open fails; one that answers success first closes right after it.
    Opening& unreachable =
        connect(proxyUrl, overSocks5(Url("127.0.0.1", test_support::freeLoopbackPort()), "", ""));
    // Wait on the promises, not on the outcome count: the count rises before the promise is set.
    std::future<hx::ErrorID> failed = unreachable.failed.get_future();
    std::future<Adapter> opened = unreachable.established.get_future();
    const auto ready = [](auto& future) {
        return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    ASSERT_TRUE(test_support::waitUntil([&] { return ready(failed) || ready(opened); }));
    if (ready(failed)) {
        EXPECT_EQ(failed.get(), hx::sl_ConnectionClosed);
    } else {
        stacks.push_back(opened.get());
        const Adapter closing = stacks.back();
        ASSERT_TRUE(closing);
        Inbox& closed = inbox();
        closing->registerReceiver(closed.receiver());
        EXPECT_EQ(closed.waitForClose(), std::vector<hx::ErrorID>{hx::sl_ConnectionClosed});
    }
    EXPECT_EQ(unreachable.outcomes, 1);
}

TEST_F(JsonEndpointFactoryTest, TheSessionTokenIsCheckedBetweenTwoFactories)
{
    const Url listening = listenEchoing(withToken("s3cret"), [](hx::ErrorID) {});
    ASSERT_NE(listening.getPortAsInt(), 0);

    SmartPtr<TestJsonFactory> clients;
    owner.run([&] { clients = new TestJsonFactory; });
    Opening known, unknown;
    owner.run([&] {
        clients->connect(listening, withToken("s3cret"), known.onEstablished(), known.onError());
        clients->connect(listening, withToken("s3creT"), unknown.onEstablished(), unknown.onError());
    });
    std::future<Adapter> made = known.established.get_future();
    ASSERT_EQ(made.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    Adapter stack = made.get();
    Inbox& echoed = inbox();
    stack->registerReceiver(echoed.receiver());
    expectEcho(stack, echoed);

    std::future<hx::ErrorID> refused = unknown.failed.get_future();
    ASSERT_EQ(refused.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(refused.get(), hx::sl_ConnectionRefused) << "the refusal line arrives before the end";
    EXPECT_EQ(known.outcomes + unknown.outcomes, 2);
    EXPECT_EQ(acceptedStacks(), 1u) << "the refused client gets no stack on the accepting side";

    clients->runOnNetworkThread([&] { stack.reset(); });
    owner.run([&] { clients.reset(); });
}
