/*
 * Runs an RPC node that takes in each channel a listening factory accepts. The constructor starts
 * the listening on the owner thread and waits for the port; the accept callback joins the channel
 * to the node and keeps its adapter; the destructor undoes this in reverse. The adapter list is
 * reached from more than one thread, so mLock guards every use.
 */
#include "support/ZozPeer.h"

#include "transport/SourceSinkConnector.h"

#include <chrono>
#include <future>

namespace test_support {

ZozPeer::ZozPeer(const std::string& name, const SmartPtr<sl::TypeRepository>& types, const std::string& host,
                 const Builder& builder)
    : mNode(name, types, {}, FramedNode::Pings::Sent)
{
    std::promise<int> listening;
    mOwner.run([&] {
        mFactory = new sl::SourceSinkChannelFactory;
        mFactory->listen(
            sl::Url(host, 0), builder,
            [this](const AdapterHandle& adapter) {
                sl::SourceSinkConnector::connect(*mNode, *adapter);
                std::lock_guard<std::mutex> hold(mLock);
                mAccepted.push_back(adapter);
            },
            [&listening](const sl::Url& at) { listening.set_value(at.getPortAsInt()); }, [](hx::ErrorID) {});
    });
    auto port = listening.get_future();
    // The error callback reports nothing, so a failed listen shows only as this wait running out,
    // with url left unset.
    if (port.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
        url = sl::Url(host, static_cast<unsigned>(port.get()));
}

ZozPeer::~ZozPeer()
{
    {
        std::lock_guard<std::mutex> hold(mLock);
        for (AdapterHandle& adapter : mAccepted) {
            sl::SourceSinkConnector::disconnect(*mNode, *adapter);
            std::promise<void> gone;
            // The handle is reset on the adapter's worker, not here; the wait holds back the
            // release of the factory below meanwhile.
            adapter->post2worker([&adapter, &gone] {
                adapter.reset();
                gone.set_value();
            });
            gone.get_future().wait_for(std::chrono::seconds(10));
        }
    }
    mOwner.run([this] { mFactory.reset(); });
}

size_t ZozPeer::accepted()
{
    std::lock_guard<std::mutex> hold(mLock);
    return mAccepted.size();
}

void ZozPeer::closeAccepted()
{
    std::lock_guard<std::mutex> hold(mLock);
    // Closed adapters stay in the list, so accepted() still counts them.
    for (AdapterHandle& adapter : mAccepted)
        adapter->close(hx::sl_DisconnectByServer);
}

} // namespace test_support
