#pragma once
// The server connection as the system builds it, for the end-to-end tests and the benchmark
// run under the test connection server: a service repository on the adopted main thread (its
// call queue drained by the Qt event loop) with the web access, keep-alive, loopback and RPC
// services and the server connection over the real SSH network, whose ssh trusts the server's
// published host key through a known-hosts file of its own; route detection runs on its real
// worker and trusts the server's CA as the operator's root, and so does the HTTPS tunnel.

#include "network/NetworkConnectionService_w_ServerHandshake.h"
#include "rpc/RpcServiceImpl.h"
#include "service/ServiceRepository.h"

#include "e2e_support.h"
#include "support/TempFolder.h"

#include <chrono>
#include <functional>
#include <memory>

namespace test_support {

class ServerConnectionRig {
public:
    using Handshake = service::NetworkConnectionService_w_ServerHandshake;

    explicit ServerConnectionRig(const e2e_support::TestServer& server);
    ~ServerConnectionRig();

    // Creates the services; true once the SSH network is initialised.
    bool start();
    // The sshd of the test server at that port, as a connect request names it.
    sl::Url_w_SSH_Auth sshServer(int port) const;
    // Connects and waits for the one answer: 0 or the failure's code (sl_TimeOut when none came).
    hx::ErrorID connect(int port);
    // The RPC service, created (it starts connecting through the SOCKS5 port) on first use.
    SmartPtr<service::RpcServiceImpl> rpc();
    unsigned int keepAlivePeriod();
    // Ends as the client does: the services shut down in the repository's order, the SSH
    // network among them.
    void end();

    Handshake& connection() { return *mConnection; }
    service::ServiceRepository* services() { return mRepository.get(); }

    // Makes the server connection over the network factory; a test may put a derived one here.
    std::function<Handshake*(const Handshake::NetworkFactory&)> makeConnection = [](const Handshake::NetworkFactory& f) {
        return new Handshake(f);
    };

private:
    const e2e_support::TestServer& mServer;
    TempFolder mFolder;
    std::unique_ptr<service::ServiceRepository> mRepository;
    SmartPtr<Handshake> mConnection;
    bool mSerializationStarted = false;
};

// Runs the main thread's Qt events and queued calls until the condition holds; false after
// the given time.
bool pumpUntil(const std::function<bool()>& condition, int seconds = e2e_support::kWaitSeconds);

} // namespace test_support
