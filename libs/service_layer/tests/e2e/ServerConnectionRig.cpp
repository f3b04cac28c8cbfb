// Before the Qt headers: their "emit" keyword would clash with the services' signals.
#include "e2e/ServerConnectionRig.h"

#include "middleware/common/ConnectionOverSocks5Factory.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "network/WebAccessService.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "rpc/KeepAliveService.h"
#include "rpc/LoopbackService.h"

#include "SerializationLifetime.h"
#include "transport/CACertStore.h"
#include "transport/HTTP_Tunnel.h"
#include "transport/SSH_Network.h"
#include "transport/private/unix/SSH_Tunnel.h"

#include "private/MelkoApplicationBase.h"
#include "support/Eventually.h"

#include "support/CoreApplication.h"

#include <boost/scoped_ptr.hpp>

namespace test_support {

namespace {

// The main thread as the application has it: a call queue drained by the Qt event loop.
void adoptMainThread()
{
    // A test program with a Qt application of its own (widgets) has adopted the thread already.
    if (hx::MelkoApplicationBase::instance())
        return;
    test_support::coreApplication();
    static hx::MelkoApplicationBase base("server_connection");
}

class FixedOs : public service::OS_AbstractionService {
public:
    std::string hostName() const override { return "connect.e2e"; }
    uint32_t currentProcessId() const override { return 2000; }
};

} // namespace

bool pumpUntil(const std::function<bool()>& condition, int seconds)
{
    return eventuallyOnMainThread(condition, seconds);
}

ServerConnectionRig::ServerConnectionRig(const e2e_support::TestServer& server) : mServer(server) {}

ServerConnectionRig::~ServerConnectionRig()
{
    end();
    if (mSerializationStarted) {
        sl::CACertStore::setOperatorRootCertificateFile("");
        sl::ReleaseSerialization();
    }
}

bool ServerConnectionRig::start()
{
    adoptMainThread();
    // As the client starts: the serialization layer with route detection's worker, and the
    // operator's root (the server's CA) handed to detection and, through it, to the HTTPS tunnel.
    sl::InitializeSerialization();
    mSerializationStarted = true;
    sl::CACertStore::setOperatorRootCertificateFile(mServer.caFile());
    mRepository = std::make_unique<service::ServiceRepository>();
    const std::string knownHosts = mFolder / "known_hosts";
    mConnection = SmartPtr<Handshake>(makeConnection([knownHosts] {
        auto ssh = std::make_unique<sl::SSH_Tunnel>();
        ssh->setKnownHostsFile(knownHosts);
        return new sl::SSH_Network(std::move(ssh), std::make_unique<sl::HTTP_Tunnel>());
    }));
    mRepository->registerType<service::WebAccessService>();
    mRepository->registerType<service::KeepAliveService>();
    mRepository->registerType<service::LoopbackService>();
    mRepository->registerType<FixedOs>();
    mRepository->registerType(Handshake::cTypeName, mConnection);
    boost::scoped_ptr<service::middleware::JSON_ChannelFactory> factory(
        new service::middleware::ConnectionOverSocks5Factory(sl::Url("127.0.0.1", 8123), mConnection));
    SmartPtr<service::middleware::RpcEndpoint> endpoint(
        new service::middleware::RpcEndpointOverTransportLayer(mConnection, factory, 15000));
    mRepository->registerType<service::RpcServiceImpl>(
        [endpoint](service::Service* created) { service::RpcServiceImpl::configure(created, endpoint, 15000); });
    mConnection->setRepository(mRepository.get());
    mConnection->onCreationDone();
    return pumpUntil([&] { return mConnection->state() != Handshake::INITIALIZING; })
        && mConnection->state() == Handshake::INITIALIZED;
}

sl::Url_w_SSH_Auth ServerConnectionRig::sshServer(int port) const
{
    sl::Url_w_SSH_Auth url(
        sl::Url("https://" + mServer.sshHost() + ":" + std::to_string(port), mServer.sshUser(), "", ""));
    url.setClientPrivateKey(mServer.clientKeyPem());
    url.setServerHostKey(mServer.sshHost() + " " + mServer.hostKey());
    return url;
}

hx::ErrorID ServerConnectionRig::connect(int port)
{
    struct Outcome {
        bool done = false;
        hx::ErrorID error = hx::NoError;
    };
    auto outcome = std::make_shared<Outcome>();
    mConnection->connect(
        sshServer(port), service::ProxySettings(), service::ProxySettings(), [outcome] { outcome->done = true; },
        [outcome](hx::ErrorID e) {
            outcome->done = true;
            outcome->error = e;
        });
    if (!pumpUntil([&] { return outcome->done; }))
        return hx::sl_TimeOut;
    return outcome->error;
}

SmartPtr<service::RpcServiceImpl> ServerConnectionRig::rpc()
{
    return mRepository->instance<service::RpcServiceImpl>();
}

void ServerConnectionRig::end()
{
    mConnection.reset();
    mRepository.reset(); // shuts the services down, the SSH network with them
}

unsigned int ServerConnectionRig::keepAlivePeriod()
{
    return mRepository->instance<service::KeepAliveService>()->periodMs();
}

} // namespace test_support
