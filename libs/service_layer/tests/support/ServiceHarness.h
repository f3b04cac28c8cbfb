#pragma once
// A service repository on a worker thread with an RPC service whose endpoint reaches a test
// peer over loopback TCP, straight or through a SOCKS5 proxy, an OS service with a fixed host name and process id, and the
// services a test adds. Everything is built, used and torn down on the worker, or, for a harness
// put on the main thread before it starts, on the main thread, whose call queue the Qt event loop
// drains (the widgets of a test live there).

#include "middleware/common/ConnectionOverSocks5Factory.h"
#include "middleware/common/LocalConnectionFactory.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "rpc/RpcServiceImpl.h"
#include "service/ServiceRepository.h"
#include "support/Eventually.h"
#include "support/JsonPeer.h"
#include "support/TestNetwork.h"
#include "support/Worker.h"

#include <boost/scoped_ptr.hpp>

#include <functional>
#include <string>

namespace test_support {

class FixedOs : public service::OS_AbstractionService {
public:
    std::string hostName() const override { return "studio.local"; }
    uint32_t currentProcessId() const override { return 1000; }
};
// The home that calls sent under FixedOs carry: its host name and process id (hex).
inline const std::string cHome = "studio.local.$3e8";

class ServiceHarness {
public:
    explicit ServiceHarness(unsigned short peerPort) : mTarget("127.0.0.1", peerPort) {}
    // Through the SOCKS5 proxy at socks5 (with its login when the URL has one).
    ServiceHarness(const sl::Url& target, const sl::Url& socks5) : mTarget(target), mSocks5(socks5), mOverSocks5(true)
    {
    }
    ~ServiceHarness() { stop(); }

    // Registers the OS and RPC services, lets the test register more, then looks up the RPC
    // service, which starts connecting.
    void start(const std::function<void(service::ServiceRepository&)>& registerMore = {})
    {
        run([&] {
            repository = new service::ServiceRepository;
            network = new TestNetwork(true, mSocks5);
            boost::scoped_ptr<service::middleware::JSON_ChannelFactory> factory;
            if (mOverSocks5)
                factory.reset(new service::middleware::ConnectionOverSocks5Factory(mTarget, network));
            else
                factory.reset(new service::middleware::LocalConnectionFactory(mTarget, network));
            endpoint = new service::middleware::RpcEndpointOverTransportLayer(network, factory, 15000);
            const SmartPtr<service::middleware::RpcEndpoint> configured(endpoint);
            repository->registerType<FixedOs>();
            repository->registerType<service::RpcServiceImpl>(
                [configured](service::Service* created) { service::RpcServiceImpl::configure(created, configured, 15000); });
            if (registerMore)
                registerMore(*repository);
            rpc = SmartPtr<service::RpcServiceImpl>(
                static_cast<service::RpcServiceImpl*>(repository->instance("RpcService").get()));
        });
    }
    void stop()
    {
        run([&] {
            rpc.reset();
            endpoint.reset();
            delete repository;
            repository = nullptr;
            network.reset();
        });
    }
    // Runs the work where the services live and waits until it has run.
    void run(const std::function<void()>& work)
    {
        if (onMainThread)
            work();
        else
            worker.run(work);
    }
    bool eventually(const std::function<bool()>& condition)
    {
        return onMainThread ? test_support::eventuallyOnMainThread(condition) : test_support::eventually(worker, condition);
    }

    bool onMainThread = false;

    Worker worker{"services"};
    service::ServiceRepository* repository = nullptr;
    SmartPtr<TestNetwork> network;
    SmartPtr<service::RpcServiceImpl> rpc;
    // The RPC service's endpoint, for what only the endpoint shows (its pending calls).
    SmartPtr<service::middleware::RpcEndpointOverTransportLayer> endpoint;

private:
    sl::Url mTarget;
    sl::Url mSocks5;
    bool mOverSocks5 = false;
};

// A refusal of the time query of that call number: the server clock stays the calendar clock,
// and the question waits for the next connection (one that timed out would be asked again).
inline std::string timeRefusal(unsigned number)
{
    return R"({"error":[100121,"sl_UnknownMethod"],"id":["",)" + std::to_string(number) + "]}\n";
}

// Answers the bring-up on the peer's first connection (the time query with a refusal, the
// binding with success) and waits until the RPC service is connected.
inline bool answerBringUp(JsonPeer& peer, ServiceHarness& services)
{
    if (!peer.waitForLines(0, 2))
        return false;
    peer.send(0, timeRefusal(0) + R"({"result":[],"id":["",1]})" "\n");
    return services.eventually([&] { return services.rpc->isConnected(); });
}

// The call number of a message line: the number in its "id" member.
inline unsigned callNumber(const std::string& line)
{
    const auto end = line.rfind("]}");
    const auto comma = line.rfind(',', end);
    return static_cast<unsigned>(std::stoul(line.substr(comma + 1, end - comma - 1)));
}

} // namespace test_support
