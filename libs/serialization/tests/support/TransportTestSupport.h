#pragma once
// Helpers of the transport tests: an endpoint factory whose protected operations the tests
// call, a top layer that records what reaches it, and bounded waits for loopback I/O.

#include "transport/Channels/TcpIpLayer.h"
#include "transport/Channels/TransportEndpointFactoryBase.h"

#include <boost/function.hpp>

#include <future>
#include <string>
#include <vector>

namespace test_support {

// Waits up to five seconds for the future; false when it is not ready by then.
template <class T> bool ready(std::future<T>& future)
{
    return future.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

// Polls the condition, on the calling thread, for up to twenty seconds.
bool waitUntil(const boost::function<bool()>& condition);
// The same, running the calling thread's queued calls one at a time between the polls: the
// call that makes the condition hold is the last one run, and what it queued stays queued.
bool runQueueUntil(const boost::function<bool()>& condition);

// The factory base with its operations opened to the tests.
class TestFactory : public sl::TransportEndpointFactoryBase {
public:
    using TransportEndpointFactoryBase::connector;
    using TransportEndpointFactoryBase::createTcpIpListener;
    using TransportEndpointFactoryBase::deleteTcpIpConnector;
    using TransportEndpointFactoryBase::deleteTcpIpListener;
    using TransportEndpointFactoryBase::ioService;
    using TransportEndpointFactoryBase::listen;
    using TransportEndpointFactoryBase::listener;
    using TransportEndpointFactoryBase::startListening;
    using TransportEndpointFactoryBase::stopListen;
    using TransportEndpointFactoryBase::tryCreateTcpIpConnector;
};

// A top layer that records its events and, at each onReadable, how many bytes the TCP layer
// below has buffered. Lives on the network thread.
class RecordingTop : public sl::TransportLayer {
public:
    void onReadable() override;
    void onClose(hx::ErrorID reason) override;

    // The sizes of the chunks that each raised one onReadable (read nothing meanwhile).
    std::vector<uint32_t> chunks;
    std::vector<hx::ErrorID> closeReasons;
    std::promise<hx::ErrorID> closed;

private:
    uint32_t mSeen = 0;
};

// A connected pair on the factory's io service: a TCP layer under a recording top on one
// end, the raw peer socket on the other (a SOCK_SEQPACKET pair keeps each send as one record).
struct LayerOverPeer {
    SmartPtr<RecordingTop> top;
    sl::TcpIpLayer* layer = nullptr;
    int peer = -1;
};
// Built on the network thread; the layer is not opened.
LayerOverPeer makeLayerOverSeqPacketPeer(TestFactory& factory);
// The same over a TCP connection on 127.0.0.1, the peer being the connecting end.
LayerOverPeer makeLayerOverTcpPeer(TestFactory& factory);
// The records waiting at the peer, each as its length; reads until none is waiting.
std::vector<size_t> drainRecords(int peer);

} // namespace test_support
