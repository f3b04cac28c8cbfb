#pragma once
// The server connection over one SSH connection: creates the SSH network and its own
// connection-settings manager when the service is created, turns a connect request into an
// SSH connection (direct or through a tunnel the SSH network chooses) plus a SOCKS5 dynamic
// forwarding on a free loopback port, passes port forwardings through, pushes the user's proxy
// settings into the manager and announces every change of its state. At most one connect
// request waits at a time. Lives on its owner thread (the thread that creates it), where all
// its handlers run; it owns the SSH network and the manager until its shutdown.

#include "service/NetworkConnectionService.h"

#include "delegate/Signals.h"
#include "threading/Threads.h"

#include <boost/function.hpp>

#include <cstdint>
#include <memory>

namespace sl {
class ConnectionSettingsManager;
class SSH_Net_Interface;
} // namespace sl

namespace service {

class ConnectionOverServerService : public NetworkConnectionService {
public:
    enum STATE : int32_t { NOT_INITIALIZED = 0, INITIALIZING = 1, INITIALIZED = 2, CONNECTING = 3, CONNECTED = 4 };

    static constexpr unsigned int cConnectTimeoutMs = 120000;
    // Longest wait for the SSH network to initialise or to exit at shutdown.
    static constexpr unsigned int cShutdownWaitMs = 15000;
    static constexpr const char* cDefaultPort = "443";
    static constexpr const char* cDefaultUser = "deploy";

    // Makes the SSH network when the service is created; tests hand in a substitute. An empty
    // one stands for the system's SSH network.
    using NetworkFactory = boost::function<sl::SSH_Net_Interface*()>;

    // Over the system's SSH network.
    ConnectionOverServerService();
    explicit ConnectionOverServerService(const NetworkFactory& makeNetwork);
    ~ConnectionOverServerService() override;

    void onCreationDone() override;
    void onShutdownBegin() override;

    void connect(const sl::Url_w_SSH_Auth& server, const ProxySettings& proxy, const ProxySettings& alternativeProxy,
                 const SuccessCallback& onSuccess, const FailureCallback& onFailure) override;
    void disconnect() override;
    void addLocalPortForwarding(const sl::Url& url, const UrlCallback& onSuccess,
                                const FailureCallback& onFailure) override;
    void addRemotePortForwarding(const sl::Url& url, const std::string& serverAddress, const UrlCallback& onSuccess,
                                 const FailureCallback& onFailure) override;
    void setSSHServerUrl(const sl::Url_w_SSH_Auth& url) override { mSSH_ServerUrl = url; }
    void setHTTPServerUrl(const sl::Url& url) override { mHTTP_ServerUrl = url; }
    void setHTTPSServerUrl(const sl::Url& url) override { mHTTPS_ServerUrl = url; }
    void clearRoutingCache() override;

    sl::Url localSocks5_IP() const override { return mSocks5; }
    // The server's values come with the handshake; here they are empty.
    sl::Url getS3BucketUrl() const override { return sl::Url(); }
    std::string getS3BucketName() const override { return std::string(); }
    sl::Url getPortalBaseUrl() const override { return sl::Url(); }
    sl::Url getJumpLinkBaseUrl() const override { return sl::Url(); }

    // Not while a disconnect of the standing connection runs.
    bool isConnected() const override { return mState == CONNECTED && !mDisconnecting; }
    bool isConnecting() const override { return mState == CONNECTING; }
    bool isClosed() const override { return mState <= INITIALIZED; }
    hx::ErrorID lastError() const override { return mLastError; }
    ProxySettings lastUsedProxy() const override { return mLastUsedProxy; }

    STATE state() const { return mState; }
    bool hasPendingConnect() const { return mPending; }
    void clearPendingConnect() { mPending = false; }
    void processPendingConnect();
    void reportSuccess();
    void reportFailure();

    sl::SSH_Net_Interface* getSSH_Network() const { return mNetwork.get(); }
    sl::ConnectionSettingsManager* getSettingsManager() const { return mSettings.get(); }
    void set(sl::SSH_Net_Interface* network);
    void set(sl::ConnectionSettingsManager* settings);
    // Applies proxy settings to the connection-settings manager without connecting.
    void set(const ProxySettings& proxy, const ProxySettings& alternativeProxy);

    // The URLs of the next attempt, derived from a connect request's server.
    static sl::Url_w_SSH_Auth sshServerFor(const sl::Url_w_SSH_Auth& server);
    static sl::Url httpServerFor(const sl::Url_w_SSH_Auth& server);
    static sl::Url httpsServerFor(const sl::Url_w_SSH_Auth& server);

protected:
    // Changes state, last error and last used proxy; announces only a real change.
    void set(STATE state, hx::ErrorID error, const ProxySettings& proxy);
    // Posts a call to the owner thread.
    void postToOwner(const boost::function<void()>& call) const;
    // A member call delivered on the owner thread, skipped once the service cut its connections.
    template <class T, class... A> boost::function<void(A...)> onOwner(T* receiver, void (T::*member)(A...)) const
    {
        hx::delegate::signal<void(A...)> call;
        call.connect(receiver, member, mOwner);
        return call;
    }

private:
    void createSSH_Network();
    void destroySSH_Network();
    // Runs the owner thread's queued calls in 1 ms sleeps while the condition holds, at most
    // cShutdownWaitMs; false when time ran out.
    bool waitWhile(const boost::function<bool()>& condition);
    void setKeepAliveMs(unsigned int periodMs);
    void onSSH_NetworkInitialized(hx::ErrorID error);
    void setPendingConnect(const sl::Url_w_SSH_Auth& server, const ProxySettings& proxy,
                           const ProxySettings& alternativeProxy, const SuccessCallback& onSuccess,
                           const FailureCallback& onFailure);
    void connectSSH_Network();
    void onSSH_Connected();
    void onSSH_FinallyFailed(hx::ErrorID error);
    void onSOCKS5PortSuccess(const sl::Url& url);
    void onSOCKS5PortFailure(hx::ErrorID error);
    void onFailure(hx::ErrorID error);

    ProxySettings queryConfiguredConnectionSettings() const;
    ProxySettings queryLastUsedProxy() const;
    void setProxyAddress(const ProxySettings::Addr& address, const ProxySettings::Behaviour& behaviour,
                         bool autodetect, const ProxySettings& alternativeProxy);
    void setProxyLogin(const ProxySettings::Login& login);
    // Writes the settings into the manager's configured proxy and allowed modes, then tells it.
    void writeConfiguration(const ProxySettings& settings);

    NetworkFactory mMakeNetwork;
    SmartPtr<hx::threading::ThreadInfo> mOwner;

    hx::ErrorID mLastError = hx::NoError;
    ProxySettings mLastUsedProxy;
    std::unique_ptr<sl::SSH_Net_Interface> mNetwork;
    std::unique_ptr<sl::ConnectionSettingsManager> mSettings;
    sl::Url mSocks5;
    sl::Url_w_SSH_Auth mSSH_ServerUrl;
    sl::Url mHTTP_ServerUrl;
    sl::Url mHTTPS_ServerUrl;
    ProxySettings mPendingProxy;
    ProxySettings mPendingAlternativeProxy;
    SuccessCallback mPendingSuccess;
    FailureCallback mPendingFailure;
    bool mPending = false;
    // The code of a SOCKS5 port that could not be made, for the network's end report that follows.
    hx::ErrorID mSocks5Failure = hx::NoError;
    // A disconnect of the standing connection runs: a connect asked for meanwhile waits for
    // the network's report of the end and then makes a new connection.
    bool mDisconnecting = false;
    STATE mState = NOT_INITIALIZED;
};

} // namespace service
