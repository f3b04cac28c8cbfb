/*
 * Runs RPC servers on worker threads of their own and joins two of them over a real TCP connection
 * on 127.0.0.1. FramedNode hands work to its worker and waits in await(), which keeps calling the
 * test's whileWaiting hook. FramedLink listens, connects, attaches one adapter to each node and
 * takes them off again in part().
 */
#include "support/FramedNodes.h"

#include "support/TransportTestSupport.h"

#include <chrono>
#include <future>
#include <thread>

namespace test_support {

FramedNode::FramedNode(const std::string& name, const SmartPtr<sl::TypeRepository>& types,
                       const WhileWaiting& whileWaiting, Pings pings)
    : mWhileWaiting(whileWaiting), mWorker(name),
      mServer(sl::RPC_Server::Create(name, false, pings == Pings::Sent, false, types,
                                     sl::ChannelAttributes{sl::RPC_SERVER_CONNECTOR, name, mWorker.info()}))
{
}

FramedNode::~FramedNode()
{
    SmartPtr<hx::threading::CountableEvent> done(new hx::threading::CountableEvent(1));
    // Destroy reports its end through the event, so the destructor waits for the count to reach 0,
    // but gives up after ten seconds rather than hang the test run.
    sl::RPC_Server::Destroy(mServer.get(), done);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    await([&] { return done->getCount() <= 0 || std::chrono::steady_clock::now() > deadline; });
}

void FramedNode::runOnWorker(const boost::function<void()>& fn)
{
    SmartPtr<hx::threading::CountableEvent> done(new hx::threading::CountableEvent(1));
    // When the post is refused, fn does not run and nothing would signal the event, so the wait is
    // skipped. The wait itself has no time limit.
    if (mWorker.thread().post(hx::delegate::makeFunctorBox(fn, {}, done)).second)
        await([&] { return done->getCount() <= 0; });
}

void FramedNode::await(const boost::function<bool()>& done) const
{
    while (!done()) {
        // The hook runs on the waiting thread at each pass and may be empty.
        if (mWhileWaiting)
            mWhileWaiting();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

bool FramedNode::eventually(const boost::function<bool()>& condition)
{
    return waitUntil([&] { return run(condition); });
}

FramedLink::FramedLink(FramedNode& a, FramedNode& b) : mA(a), mB(b)
{
    // The callbacks hand their results to this thread through promises. Port 0 lets the system
    // choose a free port, which the listening callback reports.
    std::promise<int> listening;
    std::promise<AdapterHandle> accepted, opened;
    mOwner.run([&] {
        mFactory = new sl::SourceSinkChannelFactory;
        mFactory->listen(
            sl::Url("127.0.0.1", 0), &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression,
            [&accepted](const AdapterHandle& adapter) { accepted.set_value(adapter); },
            [&listening](const sl::Url& url) { listening.set_value(url.getPortAsInt()); }, [](hx::ErrorID) {});
    });
    auto port = listening.get_future();
    if (port.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        return;
    mOwner.run([&] {
        mFactory->connect(
            sl::Url("127.0.0.1", static_cast<unsigned>(port.get())),
            &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression,
            [&opened](const AdapterHandle& adapter) { opened.set_value(adapter); },
            [&opened](hx::ErrorID) { opened.set_value(AdapterHandle()); });
    });
    auto connected = opened.get_future();
    auto incoming = accepted.get_future();
    if (connected.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        return;
    mAdapterB = connected.get();
    if (!mAdapterB || incoming.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        return;
    mAdapterA = incoming.get();
    sl::SourceSinkConnector::connect(*mA, *mAdapterA);
    sl::SourceSinkConnector::connect(*mB, *mAdapterB);
    // Both ends are asked, since one side may reach the state before the other. An early return
    // above skips this, and mJoined is not set from here.
    mJoined = waitUntil([&] { return mA->channelState(channelOfA()) == 3 && mB->channelState(channelOfB()) == 3; });
}

FramedLink::~FramedLink()
{
    part();
    // The factory was created on mOwner and is released there, after both adapters are gone.
    mOwner.run([this] { mFactory.reset(); });
}

void FramedLink::part()
{
    part(mA, mAdapterA);
    part(mB, mAdapterB);
}

void FramedLink::part(FramedNode& node, AdapterHandle& adapter)
{
    // An adapter already taken off is empty, so parting by hand and again in the destructor does
    // no harm.
    if (!adapter)
        return;
    sl::SourceSinkConnector::disconnect(*node, *adapter);
    // The adapter goes on its own worker, where its socket callbacks run.
    std::promise<void> gone;
    // Capturing by reference works because this function stays in await() until gone is set, which
    // happens after the reset.
    adapter->post2worker([&adapter, &gone] {
        adapter.reset();
        gone.set_value();
    });
    std::future<void> goneNow = gone.get_future();
    node.await([&] { return goneNow.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
}

} // namespace test_support
