#include "support/FramedChannelEnd.h"

#include "support/TransportTestSupport.h"

namespace test_support {

int FramedChannelEnd::listen()
{
    std::promise<int> port;
    mOwner.run([&] {
        mFactory = new sl::SourceSinkChannelFactory;
        mFactory->listen(
            sl::Url("127.0.0.1", 0), &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression,
            [this](const AdapterHandle& adapter) { mAdapter.set_value(adapter); },
            [&port](const sl::Url& url) { port.set_value(url.getPortAsInt()); }, [](hx::ErrorID) {});
    });
    return port.get_future().get();
}

void FramedChannelEnd::connect(int port)
{
    mOwner.run([&] {
        mFactory = new sl::SourceSinkChannelFactory;
        mFactory->connect(
            sl::Url("127.0.0.1", static_cast<unsigned>(port)), &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression,
            [this](const AdapterHandle& adapter) { mAdapter.set_value(adapter); },
            [this](hx::ErrorID) { mAdapter.set_value(AdapterHandle()); });
    });
}

bool FramedChannelEnd::join(FramedNode& node)
{
    auto adapter = mAdapter.get_future();
    if (adapter.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        return false;
    mHandle = adapter.get();
    if (!mHandle)
        return false;
    sl::SourceSinkConnector::connect(*node, *mHandle);
    return waitUntil([&] { return node->channelState(mHandle->getChannelId()) == 3; });
}

} // namespace test_support
