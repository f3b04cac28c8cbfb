#pragma once
// The far side of a ZOZ viewer's connection, for tests and benchmarks: an RPC server on a
// thread of its own that joins every framed channel accepted on its listening address
// ("127.0.0.1" or another loopback address, with the stack the caller names: plain, or with
// a session token). It pings its channels, as the system's servers do. Used from the test's
// thread.

#include "support/FramedNodes.h"
#include "support/Worker.h"
#include "transport/Channels/SourceSinkChannelFactory.h"
#include "transport/Url.h"

#include <mutex>
#include <string>
#include <vector>

namespace test_support {

class ZozPeer {
public:
    using AdapterHandle = sl::SourceSinkChannelFactory::AdapterHandle;
    using Builder = sl::SourceSinkChannelFactory::StackBuilder;

    // Listens on a free port of `host`; `url` stays invalid when listening failed.
    ZozPeer(const std::string& name, const SmartPtr<sl::TypeRepository>& types, const std::string& host,
            const Builder& builder);
    // The accepted channels go on the factory's network thread, where their sockets live,
    // before the factory.
    ~ZozPeer();
    ZozPeer(const ZozPeer&) = delete;
    ZozPeer& operator=(const ZozPeer&) = delete;

    size_t accepted();
    // Closes every channel accepted so far from this side, as a computer that ends its viewers'
    // connections does; the channels stay held until the peer goes.
    void closeAccepted();
    FramedNode& node() { return mNode; }
    const FramedNode& node() const { return mNode; }

    // host and listening port.
    sl::Url url;

private:
    FramedNode mNode;
    Worker mOwner{"peer listener"};
    SmartPtr<sl::SourceSinkChannelFactory> mFactory;
    std::mutex mLock;
    std::vector<AdapterHandle> mAccepted;
};

} // namespace test_support
