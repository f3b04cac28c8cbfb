#pragma once
// The server connection as the port redirection sees it, straight over an SSH tunnel to the
// test connection server's sshd: connected while the tunnel stands, with the tunnel's last
// error, remote forwardings as "-R" of the tunnel (counted); the rest as the local connection
// has it. Lives on the services' thread with the tunnel.

#include "service/LocalConnectionService.h"
#include "transport/Url_w_SSH_Auth.h"
#include "transport/private/unix/SSH_Tunnel.h"

namespace test_support {

class TunnelNetwork : public service::LocalConnectionService {
public:
    explicit TunnelNetwork(sl::SSH_Tunnel& tunnel) : mTunnel(tunnel) {}

    void addLocalPortForwarding(const sl::Url& url, const UrlCallback& onSuccess,
                                const FailureCallback& onFailure) override
    {
        mTunnel.addLocalPortForwarding(url, onSuccess, onFailure);
    }
    void addRemotePortForwarding(const sl::Url& url, const std::string& serverAddress, const UrlCallback& onSuccess,
                                 const FailureCallback& onFailure) override
    {
        ++remoteRequests;
        mTunnel.addRemotePortForwarding(url, serverAddress, onSuccess, onFailure, 50);
    }
    bool isConnected() const override { return mTunnel.state() == sl::SSH_Tunnel::CONNECTED; }
    // The code the tunnel ended with, as the server connection reports it after a loss.
    hx::ErrorID lastError() const override { return mTunnel.lastError(); }
    sl::Url localSocks5_IP() const override { return sl::Url(); }

    int remoteRequests = 0;

private:
    sl::SSH_Tunnel& mTunnel;
};

// The address of the test server's sshd with its login, client key and pinned host key.
template <class Server> sl::Url_w_SSH_Auth tunnelTarget(const Server& server)
{
    sl::Url_w_SSH_Auth url(sl::Url::createFromServerAndPort(server.sshHost(), server.sshPort()));
    url.setLogin(server.sshUser());
    url.setClientPrivateKey(server.clientKeyPem());
    url.setServerHostKey(server.sshHost() + " " + server.hostKey());
    return url;
}

} // namespace test_support
