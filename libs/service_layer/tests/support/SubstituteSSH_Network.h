#pragma once
// An SSH network for the server connection's tests: it records every call and keeps the
// callbacks, so that the test reports initialisation, connection, SOCKS5 forwarding, loss and
// exit when and how it likes. Lives on the thread of the service that owns it.

#include "transport/SSH_Net_Interface.h"

#include <string>
#include <vector>

namespace test_support {

class SubstituteSSH_Network : public sl::SSH_Net_Interface {
public:
    struct Connect {
        sl::Url_w_SSH_Auth sshServer;
        sl::Url httpServer;
        sl::Url httpsServer;
        OnSuccess onConnected;
        OnFailure onFailed;
        unsigned int timeoutMs = 0;
    };

    void init(sl::ConnectionSettingsManager& manager, const KeepAlive& keepAlive, const OnFailure& onInitialized) override
    {
        settings = &manager;
        this->keepAlive = keepAlive;
        this->onInitialized = onInitialized;
    }
    void exit(const OnSuccess& done) override
    {
        ++exits;
        if (exitAtOnce)
            done();
    }
    void abandon() override { ++abandons; }
    void connect(const sl::Url_w_SSH_Auth& sshServer, const sl::Url& httpServer, const sl::Url& httpsServer,
                 const OnSuccess& onConnected, const OnFailure& onFailed, unsigned int timeoutMs) override
    {
        connects.push_back({sshServer, httpServer, httpsServer, onConnected, onFailed, timeoutMs});
    }
    // Reported like the real network: the attempt's failure callback receives the user's end.
    void disconnect() override
    {
        ++disconnects;
        if (reportDisconnect && !connects.empty())
            connects.back().onFailed(hx::sl_DisconnectByUser);
    }
    void addLocalPortForwarding(const sl::Url&, const OnForwarding&, const OnFailure&) override {}
    void addRemotePortForwarding(const sl::Url&, const std::string&, const OnForwarding&, const OnFailure&) override {}
    void addDynamicPortForwarding(const OnForwarding& onReady, const OnFailure& onFailure) override
    {
        socksReady = onReady;
        socksFailed = onFailure;
    }
    hx::delegate::signal<void()>& notifyChangeSignal() override { return changed; }
    CONNECTION_STATE state() const override { return DISCONNECTED; }
    bool isConnected() const override { return false; }
    bool isConnecting() const override { return false; }
    bool isDisconnected() const override { return true; }
    hx::ErrorID lastError() const override { return hx::NoError; }

    // The last attempt's SSH connection stands; the SOCKS5 port follows when the service asks.
    void connectAndForward(const std::string& socks5 = "127.0.0.1:15500")
    {
        connects.back().onConnected();
        if (socksReady)
            socksReady(sl::Url(socks5));
    }

    sl::ConnectionSettingsManager* settings = nullptr;
    KeepAlive keepAlive;
    OnFailure onInitialized;
    std::vector<Connect> connects;
    OnForwarding socksReady;
    OnFailure socksFailed;
    hx::delegate::signal<void()> changed;
    int disconnects = 0;
    int exits = 0;
    int abandons = 0;
    bool exitAtOnce = true;
    bool reportDisconnect = true;
};

} // namespace test_support
