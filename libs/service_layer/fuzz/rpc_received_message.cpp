// One received text handled by a JSON-RPC endpoint with a typed handler: whatever the bytes,
// nothing but the endpoint's own catch sees them (answers go to a channel that is not
// connected and are dropped).
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "service/LocalConnectionService.h"

#include <boost/scoped_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using service::middleware::Addr;
using service::middleware::JSON_ChannelFactory;
using service::middleware::RpcEndpointOverTransportLayer;

// Never asked for a channel: the endpoint's network is down.
class NoChannels : public JSON_ChannelFactory {
public:
    void operator()(const ChannelCallback&, const FailureCallback&) override {}
    uint32_t connectAttempts() const override { return 0; }
};

class DownNetwork : public service::LocalConnectionService {
public:
    bool isConnected() const override { return false; }
};

void onEcho(const std::string& text, unsigned int count, const sl::ArgDecoder::SuccessCallback& onSuccess,
            const sl::ArgDecoder::FailureCallback&)
{
    if (count < 3)
        onSuccess("[\"" + std::to_string(text.size()) + "\"]");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    SmartPtr<service::NetworkConnectionService> network(new DownNetwork);
    boost::scoped_ptr<JSON_ChannelFactory> factory(new NoChannels);
    SmartPtr<RpcEndpointOverTransportLayer> endpoint(new RpcEndpointOverTransportLayer(network, factory, 0xFFFFFFFF));
    hx::delegate::signal<void(const std::string&, unsigned int, const sl::ArgDecoder::SuccessCallback&,
                              const sl::ArgDecoder::FailureCallback&)>
        echo;
    echo.connect(&onEcho);
    endpoint->receiver().registerReceiver("loopback::echo", echo);
    SmartPtr<sl::JSON2TransportLayerAdapter> channel(sl::JSON2TransportLayerAdapter::create());
    endpoint->processReceivedMsg(text, channel);
    endpoint->onShutdownBegin();
    return 0;
}
