// The ZOZ hub: framed TCP channels on loopback joined to an RPC server while they are open,
// parted when they close or when the hub exits, and its control-flow trace slots.
#include "transport/ZozHub.h"

#include "ControlFlow.h"
#include "rpc/RPC_Server.h"
#include "support/RemotableTestClasses.h"
#include "support/TransportTestSupport.h"
#include "support/Worker.h"
#include "transport/Channels/SourceSinkChannelFactory.h"

#include <gtest/gtest.h>

#include <boost/thread/mutex.hpp>

#include <future>
#include <vector>

namespace {

using AdapterHandle = sl::SourceSinkChannelFactory::AdapterHandle;
using sl::ZozHub;

// A channel that records its closes and can announce one.
class ClosingChannel : public test_support::RecordingChannel {
public:
    void close(hx::ErrorID reason) override
    {
        reasons.push_back(reason);
        open = false;
    }
    bool isConnected() const override { return open; }
    std::vector<hx::ErrorID> reasons;
    bool open = true;
};

// A listening and a connecting factory on loopback; each accepted stack is handed over.
class LoopbackPair {
public:
    LoopbackPair()
    {
        std::promise<int> port;
        mOwner.run([&] {
            mServer = new sl::SourceSinkChannelFactory;
            mClient = new sl::SourceSinkChannelFactory;
            mServer->listen(
                sl::Url("127.0.0.1", 0), &sl::SourceSinkChannelFactory::createTcpIpStack,
                [this](const AdapterHandle& adapter) { keep(mAccepted, adapter); },
                [&port](const sl::Url& url) { port.set_value(url.getPortAsInt()); }, [](hx::ErrorID) {});
        });
        mPort = port.get_future().get();
    }
    ~LoopbackPair()
    {
        for (auto* list : {&mAccepted, &mEstablished})
            for (AdapterHandle& adapter : *list)
                release(adapter);
        mOwner.run([this] {
            mServer.reset();
            mClient.reset();
        });
    }
    // One connection; the accepted end and the connecting end.
    std::pair<AdapterHandle, AdapterHandle> open()
    {
        const size_t before = count(mAccepted);
        mOwner.run([this] {
            mClient->connect(sl::Url("127.0.0.1", static_cast<unsigned>(mPort)),
                             &sl::SourceSinkChannelFactory::createTcpIpStack,
                             [this](const AdapterHandle& adapter) { keep(mEstablished, adapter); },
                             [](hx::ErrorID) {});
        });
        EXPECT_TRUE(test_support::waitUntil([&] { return count(mAccepted) > before && count(mEstablished) > before; }));
        boost::mutex::scoped_lock lock(mMutex);
        return {mAccepted.back(), mEstablished.back()};
    }

private:
    void keep(std::vector<AdapterHandle>& list, const AdapterHandle& adapter)
    {
        boost::mutex::scoped_lock lock(mMutex);
        list.push_back(adapter);
    }
    size_t count(const std::vector<AdapterHandle>& list)
    {
        boost::mutex::scoped_lock lock(mMutex);
        return list.size();
    }
    static void release(AdapterHandle& adapter)
    {
        std::promise<void> gone;
        adapter->post2worker([&adapter, &gone] {
            adapter.reset();
            gone.set_value();
        });
        gone.get_future().wait();
    }

    test_support::Worker mOwner{"factories"};
    SmartPtr<sl::SourceSinkChannelFactory> mServer, mClient;
    boost::mutex mMutex;
    std::vector<AdapterHandle> mAccepted, mEstablished;
    int mPort = 0;
};

uint32_t traces(int slot)
{
    return hx::debug::gControlFlow[slot].count.load();
}

} // namespace

TEST(ZozHub, AnOpenChannelIsJoinedUntilItClosesOverRealAdapters)
{
    test_support::RecordingServer server("zoz", 0);
    test_support::Worker owner("hub");
    LoopbackPair loopback;
    std::unique_ptr<ZozHub> hub;
    const uint32_t inits = traces(ZozHub::cTraceInit);
    owner.run([&] { hub.reset(new ZozHub(*server.server())); });
    EXPECT_EQ(traces(ZozHub::cTraceInit), inits + 1);
    EXPECT_EQ(hx::debug::gControlFlow[ZozHub::cTraceInit].object.load(), hub.get());

    // Named ends, not a structured binding: the lambdas below take them, which C++17 allows
    // only for variables.
    const std::pair<AdapterHandle, AdapterHandle> opened = loopback.open();
    const AdapterHandle& accepted = opened.first;
    const AdapterHandle& established = opened.second;
    const uint32_t adds = traces(ZozHub::cTraceAdd);
    owner.run([&] {
        hub->add(accepted);
        hub->add(accepted);
    });
    EXPECT_EQ(traces(ZozHub::cTraceAdd), adds + 2);
    owner.run([&] { EXPECT_EQ(hub->attached(), 1u) << "the same channel twice keeps one entry"; });
    const int channel = accepted->getChannelId();
    EXPECT_TRUE(test_support::waitUntil([&] { return server->channelState(channel) >= 2; }));
    // The accepted side learns the server's channel a moment after the server's state moves.
    EXPECT_TRUE(test_support::waitUntil([&] { return bool(accepted->channelEntry(server->getChannelId()).connector); }))
        << "each is the other's sink";

    // The far end goes: the accepted channel closes and the hub lets it go on its own thread.
    const uint32_t removals = traces(ZozHub::cTraceRemoveChannel);
    established->close(hx::sl_ConnectionClosed);
    EXPECT_TRUE(test_support::waitUntil([&] {
        bool empty = false;
        owner.run([&] { empty = hub->attached() == 0; });
        return empty;
    }));
    EXPECT_GT(traces(ZozHub::cTraceRemoveChannel), removals);
    EXPECT_TRUE(test_support::waitUntil([&] { return server->channelState(channel) == 0; }));
    EXPECT_EQ(hx::debug::gControlFlow[ZozHub::cTraceRemoveChannel].thread.load(), owner.info()->GetSystemId());

    const uint32_t ends = traces(ZozHub::cTraceDestructor);
    owner.run([&] { hub.reset(); });
    EXPECT_EQ(traces(ZozHub::cTraceDestructor), ends + 1);
}

TEST(ZozHub, ClosedChannelsAreDroppedAndExitClosesEveryChannelWithQuit)
{
    test_support::RecordingServer server("zoz", 0);
    test_support::Worker owner("hub");
    std::unique_ptr<ZozHub> hub;
    owner.run([&] { hub.reset(new ZozHub(*server.server())); });

    SmartPtr<ClosingChannel> closed(new ClosingChannel);
    closed->open = false;
    owner.run([&] { hub->add(closed); });
    owner.run([&] { EXPECT_EQ(hub->attached(), 0u) << "a closed channel never stays"; });
    EXPECT_EQ(server->channelState(closed->id()), 0);

    std::vector<SmartPtr<ClosingChannel>> channels;
    for (int i = 0; i < 3; ++i)
        channels.emplace_back(new ClosingChannel);
    owner.run([&] {
        for (auto& channel : channels)
            hub->add(channel);
    });
    for (auto& channel : channels)
        EXPECT_NE(server->channelState(channel->id()), 0);
    const uint32_t exits = traces(ZozHub::cTraceExit), closes = traces(ZozHub::cTraceCloseAll);
    owner.run([&] { hub->exit(); });
    EXPECT_EQ(traces(ZozHub::cTraceExit), exits + 1);
    EXPECT_EQ(traces(ZozHub::cTraceCloseAll), closes + 1);
    for (auto& channel : channels) {
        EXPECT_EQ(channel->reasons, (std::vector<hx::ErrorID>{hx::hx_Quit}));
        EXPECT_EQ(server->channelState(channel->id()), 0) << "parted from the server";
    }
    owner.run([&] { EXPECT_EQ(hub->attached(), 0u); });
    channels[0]->getClosedEvent()(channels[0].get());
    owner.run([&] { EXPECT_EQ(hub->attached(), 0u) << "a late close has no effect"; });

    owner.run([&] { hub->add(channels[1]); });
    owner.run([&] { EXPECT_EQ(hub->attached(), 0u) << "closed by the exit, so dropped again"; });
    owner.run([&] { hub.reset(); });
}

// A channel the hub let go while it was still open, as a connection given up at its time-out
// lets its channel go, closes later on another thread and goes before the hub's thread comes to
// that close: the close reaches nothing of the freed channel.
TEST(ZozHub, TheLateCloseOfAChannelLetGoReachesNothingOnceTheChannelHasGone)
{
    test_support::RecordingServer server("zoz", 0);
    test_support::Worker owner("hub");
    std::unique_ptr<ZozHub> hub;
    owner.run([&] { hub.reset(new ZozHub(*server.server())); });
    SmartPtr<ClosingChannel> channel(new ClosingChannel);
    owner.run([&] {
        hub->add(channel);
        hub->remove(channel.get());
    });

    std::promise<void> busy;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto blocked = std::async(std::launch::async, [&] {
        owner.run([&] {
            busy.set_value();
            released.wait();
        });
    });
    busy.get_future().wait();
    channel->getClosedEvent()(channel.get());
    channel.reset();
    release.set_value();
    blocked.wait();
    owner.run([&] { EXPECT_EQ(hub->attached(), 0u); });
    owner.run([&] { hub.reset(); });
}
