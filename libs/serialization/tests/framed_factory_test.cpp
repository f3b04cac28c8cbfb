// Two framed channel factories on loopback: the stacks each builder makes, messages of every
// priority with appendices through hubs both ways, the two framings meeting, and the
// failures of connect and listen.

#include "transport/Channels/SourceSinkChannelFactory.h"

#include "presentation/AddressLabel.h"
#include "support/FramedTestSupport.h"
#include "support/LoopbackPeers.h"
#include "support/TransportTestSupport.h"
#include "support/Worker.h"
#include "transport/Channels/SessionTokenCheckLayer.h"
#include "transport/Channels/Socks5ClientLayer.h"
#include "transport/Channels/TcpIpLayer.h"

#include <boost/bind/bind.hpp>

#include <gtest/gtest.h>

#include <boost/thread/mutex.hpp>

#include <future>
#include <memory>
#include <string>
#include <vector>

using sl::SourceSinkChannelFactory;
using sl::Url;
using test_support::bytesOf;
using test_support::messageOf;
using test_support::ready;
using test_support::textOf;
using test_support::waitUntil;
using Adapter = sl::SourceSink2TransportLayerAdapter;
using AdapterHandle = SourceSinkChannelFactory::AdapterHandle;

namespace {

// A hub that keeps the text and appendix of what reaches it; deliveries run on the thread
// that fires them (the network thread of the adapter's factory).
class Hub : public sl::SourceSinkConnector {
public:
    Hub() : SourceSinkConnector(sl::ChannelAttributes{sl::RPC_SERVER_CONNECTOR, "hub", {}}) {}
    ~Hub() override { disconnect_all(); }
    unsigned getPendingBytes(sl::PriorityLevel) const override { return 0; }
    void logProfile(sl::PriorityLevel) override {}

    std::vector<std::string> received() const
    {
        boost::mutex::scoped_lock lock(mMutex);
        return mReceived;
    }
    // Sends the message to the channel with that id.
    unsigned send(int channel, const SmartPtr<sl::SerialScatterGather>& message)
    {
        return getWriteEvent()(sl::AddressLabel(channel), message, gEmptyEvent);
    }

protected:
    void onAddedConnector(int) override {}
    void onRemovedConnector(int, const std::string&) override {}
    void onWriteEvent(SmartPtr<sl::SerialScatterGather>& package) override
    {
        boost::mutex::scoped_lock lock(mMutex);
        mReceived.push_back(bytesOf(package->textPart()) + "|" + bytesOf(package->binaryPart()));
    }

private:
    mutable boost::mutex mMutex;
    std::vector<std::string> mReceived;
};

// One of the nine messages: a text long enough to be compressed, an appendix, a priority.
SmartPtr<sl::SerialScatterGather> prioritised(int priority, const std::string& from)
{
    return messageOf(from + " at " + std::to_string(priority) + ": " + textOf(40 + 300 * priority),
                     "appendix " + std::to_string(priority) + textOf(priority * 1000, 'k'), priority);
}

using Builder = SourceSinkChannelFactory::StackBuilder;
const std::string kToken = "session-" + textOf(24);

Builder withToken(const std::string& token)
{
    using namespace boost::placeholders;
    return boost::bind(&SourceSinkChannelFactory::createTcpIpStackWithSessionToken, _1, _2, token);
}

Builder overSocks5(const Url& target)
{
    using namespace boost::placeholders;
    return boost::bind(&SourceSinkChannelFactory::createTcpIpStackOverSocks5, _1, _2, target, "", "");
}

Builder overSocks5WithToken(const Url& target, const std::string& token)
{
    using namespace boost::placeholders;
    return boost::bind(&SourceSinkChannelFactory::createTcpIpStackOverSocks5WithSessionToken, _1, _2, target, "", "",
                       token);
}

std::string expectedText(int priority, const std::string& from)
{
    auto m = prioritised(priority, from);
    return bytesOf(m->textPart()) + "|" + bytesOf(m->binaryPart());
}

// A server and a client factory, made and destroyed on their owner thread.
class FramedFactoryTest : public testing::Test {
protected:
    FramedFactoryTest()
    {
        owner.run([this] {
            server = new SourceSinkChannelFactory;
            client = new SourceSinkChannelFactory;
        });
    }
    ~FramedFactoryTest() override
    {
        for (AdapterHandle* adapter : {&accepted, &established})
            release(*adapter);
        owner.run([this] {
            server.reset();
            client.reset();
        });
    }

    // Listens on a free loopback port with the builder; the port.
    int listen(const SourceSinkChannelFactory::StackBuilder& builder)
    {
        std::promise<int> port;
        owner.run([&] {
            server->listen(
                Url("127.0.0.1", 0), builder, [this](const AdapterHandle& adapter) { onAccepted(adapter); },
                [&port](const Url& url) { port.set_value(url.getPortAsInt()); }, [](hx::ErrorID) {});
        });
        return port.get_future().get();
    }
    void connect(int port, const Builder& builder) { connect(Url("127.0.0.1", static_cast<unsigned>(port)), builder); }
    void connect(const Url& url, const Builder& builder)
    {
        owner.run([&] {
            client->connect(
                url, builder,
                [this](const AdapterHandle& adapter) { onEstablished(adapter); },
                [this](hx::ErrorID error) { onFailure(error); });
        });
    }
    // Connects the two builders and joins each end to a hub. A fatal failure inside returns
    // from the helper only: callers wrap it in ASSERT_NO_FATAL_FAILURE so that the test stops.
    void connectPair(const Builder& listening, const Builder& connecting)
    {
        connect(listen(listening), connecting);
        ASSERT_NO_FATAL_FAILURE(joinHubs());
    }
    // Connects through the SOCKS5 port of OpenSSH's dynamic forwarding to a listener of the
    // builder, with the connecting builder made for the listener's URL.
    void connectThroughSsh(const Builder& listening, const boost::function<Builder(const Url&)>& connecting)
    {
        const Url target("127.0.0.1", static_cast<unsigned>(listen(listening)));
        forward = std::make_unique<test_support::SshDynamicForward>();
        ASSERT_TRUE(forward->ready());
        connect(Url("127.0.0.1", forward->port), connecting(target));
        ASSERT_NO_FATAL_FAILURE(joinHubs());
    }
    // Stops (fatally) when the two ends have not both opened.
    void joinHubs()
    {
        ASSERT_TRUE(waitUntil([this] { return hasBoth(); })) << "the two ends did not both open";
        sl::SourceSinkConnector::connect(serverHub, *accepted);
        sl::SourceSinkConnector::connect(clientHub, *established);
        // A second sink on each hub, which no label of the exchange selects.
        sl::SourceSinkConnector::connect(serverHub, serverBystander);
        sl::SourceSinkConnector::connect(clientHub, clientBystander);
    }

    void onAccepted(const AdapterHandle& adapter)
    {
        boost::mutex::scoped_lock lock(mMutex);
        accepted = adapter;
        ++mAcceptedCount;
    }
    int acceptedCount()
    {
        boost::mutex::scoped_lock lock(mMutex);
        return mAcceptedCount;
    }
    void onEstablished(const AdapterHandle& adapter)
    {
        boost::mutex::scoped_lock lock(mMutex);
        established = adapter;
    }
    void onFailure(hx::ErrorID error)
    {
        boost::mutex::scoped_lock lock(mMutex);
        mFailures.push_back(error);
    }
    std::vector<hx::ErrorID> failures()
    {
        boost::mutex::scoped_lock lock(mMutex);
        return mFailures;
    }
    bool hasBoth()
    {
        boost::mutex::scoped_lock lock(mMutex);
        return accepted && established;
    }
    // Parts the adapter from its hub and lets it go on its own thread.
    void release(AdapterHandle& adapter)
    {
        if (!adapter)
            return;
        sl::SourceSinkConnector::disconnect(serverHub, *adapter);
        sl::SourceSinkConnector::disconnect(clientHub, *adapter);
        std::promise<void> gone;
        adapter->post2worker([&adapter, &gone] {
            adapter.reset();
            gone.set_value();
        });
        gone.get_future().wait();
    }

    // Every priority from each side, labelled for the hub's adapter; each side's hub gets the
    // other's nine in order, the bystander sinks nothing.
    void exchangeAllPriorities()
    {
        for (int priority = 0; priority <= 8; ++priority) {
            EXPECT_EQ(clientHub.send(established->getChannelId(), prioritised(priority, "client")), 1u);
            EXPECT_EQ(serverHub.send(accepted->getChannelId(), prioritised(priority, "server")), 1u);
        }
        ASSERT_TRUE(waitUntil([this] { return serverHub.received().size() == 9 && clientHub.received().size() == 9; }));
        for (int priority = 0; priority <= 8; ++priority) {
            EXPECT_EQ(serverHub.received()[priority], expectedText(priority, "client"));
            EXPECT_EQ(clientHub.received()[priority], expectedText(priority, "server"));
        }
        EXPECT_TRUE(serverBystander.received().empty());
        EXPECT_TRUE(clientBystander.received().empty());
    }

    test_support::Worker owner{"owner"};
    std::unique_ptr<test_support::SshDynamicForward> forward;
    SmartPtr<SourceSinkChannelFactory> server, client;
    Hub serverHub, clientHub;
    Hub serverBystander, clientBystander;
    boost::mutex mMutex;
    AdapterHandle accepted, established;
    std::vector<hx::ErrorID> mFailures;
    int mAcceptedCount = 0;
};

} // namespace

TEST_F(FramedFactoryTest, CompressedVersion1StacksCarryEveryPriority)
{
    ASSERT_NO_FATAL_FAILURE(
        connectPair(&SourceSinkChannelFactory::createTcpIpStack, &SourceSinkChannelFactory::createTcpIpStack));
    exchangeAllPriorities();
    EXPECT_TRUE(waitUntil([this] { return established->getPendingBytes(8) == 0; }));
}

TEST_F(FramedFactoryTest, SessionTokenStacksCarryEveryPriority)
{
    ASSERT_NO_FATAL_FAILURE(connectPair(withToken(kToken), withToken(kToken)));
    exchangeAllPriorities();
}

TEST_F(FramedFactoryTest, Socks5StacksCarryEveryPriorityThroughOpenSsh)
{
    ASSERT_NO_FATAL_FAILURE(connectThroughSsh(&SourceSinkChannelFactory::createTcpIpStack, &overSocks5));
    exchangeAllPriorities();
}

TEST_F(FramedFactoryTest, Socks5StacksWithSessionTokenCarryEveryPriorityThroughOpenSsh)
{
    ASSERT_NO_FATAL_FAILURE(connectThroughSsh(
        withToken(kToken), [](const Url& target) { return overSocks5WithToken(target, kToken); }));
    exchangeAllPriorities();
}

TEST_F(FramedFactoryTest, AWrongSessionTokenOpensNeitherEnd)
{
    connect(listen(withToken(kToken)), withToken("another-token"));
    ASSERT_TRUE(waitUntil([this] { return !failures().empty(); }));
    EXPECT_EQ(failures(), std::vector<hx::ErrorID>{hx::sl_ConnectionRefused});
    owner.run([] {});
    EXPECT_FALSE(hasBoth());
}

TEST_F(FramedFactoryTest, PlainVersion0StacksCarryEveryPriority)
{
    ASSERT_NO_FATAL_FAILURE(connectPair(&SourceSinkChannelFactory::createTcpIpStackwoCompression,
                                        &SourceSinkChannelFactory::createTcpIpStackwoCompression));
    exchangeAllPriorities();
}

TEST_F(FramedFactoryTest, Version0MeetsVersion1WithTheSameCompression)
{
    const SourceSinkChannelFactory::StackBuilder compressedVersion0 = [](AdapterHandle* handle, sl::TcpSocket* socket) {
        *handle = Adapter::create_wCompression(sl::NETWORK_CHANNEL_CONNECTOR, 7, 0);
        (*handle)->append(SmartPtr<sl::TransportLayer>(new sl::TcpIpLayer(socket)));
    };
    ASSERT_NO_FATAL_FAILURE(connectPair(compressedVersion0, &SourceSinkChannelFactory::createTcpIpStack));
    EXPECT_EQ(accepted->protocolVersion(), 0);
    EXPECT_EQ(established->protocolVersion(), 1);
    exchangeAllPriorities();
}

TEST_F(FramedFactoryTest, EveryBuilderMakesItsStack)
{
    struct Case {
        const char* builder;
        Builder build;
        int version;
        int level;
        std::vector<std::string> layers; // below the adapter, top to bottom
    };
    const Url target("127.0.0.1", 4711);
    const Case cases[] = {
        {"createTcpIpStack", &SourceSinkChannelFactory::createTcpIpStack, 1, 7, {"tcp"}},
        {"createTcpIpStackwoCompression", &SourceSinkChannelFactory::createTcpIpStackwoCompression, 0, 0, {"tcp"}},
        {"createTcpIpStackWithSessionToken", withToken(kToken), 1, 7, {"token", "tcp"}},
        {"createTcpIpStackOverSocks5", overSocks5(target), 1, 7, {"socks5", "tcp"}},
        {"createTcpIpStackOverSocks5WithSessionToken", overSocks5WithToken(target, kToken), 1, 7,
         {"token", "socks5", "tcp"}},
    };
    test_support::TestFactory network;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.builder);
        network.runOnNetworkThread([&] {
            AdapterHandle adapter;
            c.build(&adapter, new sl::TcpSocket(network.ioService()));
            ASSERT_TRUE(adapter);
            EXPECT_EQ(adapter->protocolVersion(), c.version);
            EXPECT_EQ(adapter->compressionEnabled(), c.level != 0);
            EXPECT_EQ(adapter->compressionLevel(), c.level);
            EXPECT_EQ(adapter->getBehaviour(), sl::NETWORK_CHANNEL_CONNECTOR);
            std::vector<std::string> layers;
            for (sl::TransportLayer* layer = adapter->lowerLayer(); layer; layer = layer->lowerLayer())
                layers.push_back(dynamic_cast<sl::TcpIpLayer*>(layer)                ? "tcp"
                                 : dynamic_cast<sl::Socks5ClientLayer*>(layer)       ? "socks5"
                                 : dynamic_cast<sl::SessionTokenCheckLayer*>(layer) ? "token"
                                                                                     : "other");
            EXPECT_EQ(layers, c.layers);
        });
    }
}

TEST_F(FramedFactoryTest, TwoConnectsGiveTwoIndependentStacks)
{
    const int port = listen(&SourceSinkChannelFactory::createTcpIpStack);
    std::vector<AdapterHandle> made;
    boost::mutex madeMutex;
    owner.run([&] {
        for (int i = 0; i < 2; ++i)
            client->connect(
                Url("127.0.0.1", static_cast<unsigned>(port)), &SourceSinkChannelFactory::createTcpIpStack,
                [&](const AdapterHandle& adapter) {
                    boost::mutex::scoped_lock lock(madeMutex);
                    made.push_back(adapter);
                },
                {});
    });
    ASSERT_TRUE(waitUntil([&] {
        boost::mutex::scoped_lock lock(madeMutex);
        return made.size() == 2;
    }));
    // The server's ends too: one accepted later would outlive the factory that made it.
    ASSERT_TRUE(waitUntil([this] { return acceptedCount() == 2; }));
    EXPECT_NE(made[0]->getChannelId(), made[1]->getChannelId());
    for (AdapterHandle& adapter : made)
        release(adapter);
}

TEST_F(FramedFactoryTest, AConnectToAPortWithoutListenerFailsOnce)
{
    int port = 0;
    {
        boost::asio::io_service service;
        boost::asio::ip::tcp::acceptor probe(service, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
        port = probe.local_endpoint().port();
    }
    connect(port, &SourceSinkChannelFactory::createTcpIpStack);
    ASSERT_TRUE(waitUntil([this] { return !failures().empty(); }));
    owner.run([] {}); // a second report would have come by now
    EXPECT_EQ(failures(), std::vector<hx::ErrorID>{hx::sl_ConnectionRefused});
    EXPECT_FALSE(established);
}

TEST_F(FramedFactoryTest, AListenerFailureReachesTheOwnerThread)
{
    std::promise<std::pair<hx::ErrorID, bool>> stopped;
    owner.run([&] {
        server->listen(
            Url("no-address", 4000), &SourceSinkChannelFactory::createTcpIpStack, {}, {},
            [&](hx::ErrorID error) { stopped.set_value({error, owner.thread().GetThreadInfo()->GetSystemId() == pthread_self()}); });
    });
    auto result = stopped.get_future();
    ASSERT_TRUE(ready(result));
    EXPECT_EQ(result.get(), std::make_pair(hx::sl_InvalidServerAddress, true));
}

TEST_F(FramedFactoryTest, ASecondListenReplacesTheFirst)
{
    const int first = listen(&SourceSinkChannelFactory::createTcpIpStack);
    const int second = listen(&SourceSinkChannelFactory::createTcpIpStack);
    connect(first, &SourceSinkChannelFactory::createTcpIpStack);
    ASSERT_TRUE(waitUntil([this] { return !failures().empty(); }));
    EXPECT_EQ(failures(), std::vector<hx::ErrorID>{hx::sl_ConnectionRefused});
    connect(second, &SourceSinkChannelFactory::createTcpIpStack);
    EXPECT_TRUE(waitUntil([this] { return hasBoth(); }));
}

// The stop of a listener that failed is still on its way to the owner thread when the owner
// listens again: it ends the failed listen only, and the new listener accepts.
TEST_F(FramedFactoryTest, TheLateStopOfAFailedListenerLeavesTheNextListenerListening)
{
    std::promise<hx::ErrorID> firstStopped;
    std::promise<int> secondPort;
    std::vector<hx::ErrorID> secondStops;
    owner.run([&] {
        server->listen(
            Url("no-address", 4000), &SourceSinkChannelFactory::createTcpIpStack, {}, {},
            [&](hx::ErrorID error) { firstStopped.set_value(error); });
        // The owner is busy meanwhile: the failure waits in its queue.
        EXPECT_TRUE(waitUntil([this] { return owner.thread().GetFuncQueueSize() > 0; }));
        server->listen(
            Url("127.0.0.1", 0), &SourceSinkChannelFactory::createTcpIpStack,
            [this](const AdapterHandle& adapter) { onAccepted(adapter); },
            [&](const Url& url) { secondPort.set_value(url.getPortAsInt()); },
            [&](hx::ErrorID error) { secondStops.push_back(error); });
    });
    auto stopped = firstStopped.get_future();
    ASSERT_TRUE(ready(stopped));
    EXPECT_EQ(stopped.get(), hx::sl_InvalidServerAddress);
    auto port = secondPort.get_future();
    ASSERT_TRUE(ready(port));
    connect(port.get(), &SourceSinkChannelFactory::createTcpIpStack);
    EXPECT_TRUE(waitUntil([this] { return hasBoth(); }));
    EXPECT_TRUE(failures().empty());
    owner.run([&] { EXPECT_TRUE(secondStops.empty()); });
}
