#pragma once
// One end of a framed TCP channel on loopback between two processes: it listens on a free
// port or connects to one, then joins a node to the channel. Used from the test's thread.
// Declare it before the nodes it joins: a node holds the channel's stack until it ends, and the
// stack's socket lives on this end's io service.

#include "support/FramedNodes.h"
#include "support/Worker.h"
#include "transport/Channels/SourceSinkChannelFactory.h"

#include <future>

namespace test_support {

class FramedChannelEnd {
public:
    using AdapterHandle = sl::SourceSinkChannelFactory::AdapterHandle;

    // Listens on a free loopback port for one channel; answers the port.
    int listen();
    void connect(int port);
    // Waits for the channel and joins the node to it; true once it is connected and granted.
    bool join(FramedNode& node);
    // The channel by which the joined node reaches the other process; -1 before.
    int channel() const { return mHandle ? mHandle->getChannelId() : -1; }

private:
    Worker mOwner{"channel owner"};
    SmartPtr<sl::SourceSinkChannelFactory> mFactory;
    std::promise<AdapterHandle> mAdapter;
    AdapterHandle mHandle;
};

} // namespace test_support
