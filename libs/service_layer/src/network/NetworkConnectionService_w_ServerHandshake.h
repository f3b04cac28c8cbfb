#pragma once
// The server connection as the service repository creates it ("NetworkConnectionService"):
// the SSH connection of ConnectionOverServerService followed by a handshake with the server's
// web service through the new SOCKS5 proxy (may this module version connect, which service
// addresses to use). It queues every connect request and answers all waiting ones with the
// attempt's one outcome, in arrival order, always posted; keeps the reconnect pause a server
// demands; and serves the server properties. Every download of the handshake ends after
// cDownloadTimeoutMs at the latest. Lives on its owner thread, the thread of the web access
// service (the Qt event loop).

#include "network/ConnectionOverServerService.h"
#include "network/WebAccessService.h"
#include "startup/VersionInfo.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>

namespace service {

class NetworkConnectionService_w_ServerHandshake : public ConnectionOverServerService {
public:
    enum STATE : int32_t { HS_IDLE = 0, HS_CONNECTING = 1, HS_HANDSHAKING = 2, HS_CONNECTED = 3 };

    static constexpr const char* cCheckUrl = "http://127.0.0.1:8080/alive/check.json";
    static constexpr const char* cServicesUrl = "http://127.0.0.1:8080/services.json";
    static constexpr unsigned long cServicesAgeSeconds = 60;
    static constexpr unsigned int cDownloadTimeoutMs = 15000;
    static constexpr uint64_t cReconnectPauseMs = 10000;
    // The product's web host, where the jump-link function lives until the server names another.
    static constexpr const char* cWebHost = "www.quvenal.com";
    static constexpr const char* cJumpLinkPath = "/fileadmin/scripts/functionurl.php";

    struct PendingConnect {
        PendingConnect(const sl::Url_w_SSH_Auth& server, const SuccessCallback& onSuccess,
                       const FailureCallback& onFailure)
            : server(server), onSuccess(onSuccess), onFailure(onFailure)
        {
        }
        sl::Url_w_SSH_Auth server;
        SuccessCallback onSuccess;
        FailureCallback onFailure;
    };

    // Over the system's SSH network; the service repository creates it so.
    NetworkConnectionService_w_ServerHandshake();
    explicit NetworkConnectionService_w_ServerHandshake(const NetworkFactory& makeNetwork);
    ~NetworkConnectionService_w_ServerHandshake() override;

    void onShutdownBegin() override;

    void connect(const sl::Url_w_SSH_Auth& server, const ProxySettings& proxy, const ProxySettings& alternativeProxy,
                 const SuccessCallback& onSuccess, const FailureCallback& onFailure) override;
    sl::Url getS3BucketUrl() const override;
    std::string getS3BucketName() const override;
    sl::Url getPortalBaseUrl() const override;
    sl::Url getJumpLinkBaseUrl() const override;
    bool isConnected() const override;
    bool isConnecting() const override;
    hx::ErrorID lastError() const override;

    // The named property's value, or an empty text.
    std::string serverProperty(const std::string& name) const;
    STATE handshakeState() const { return mHandshakeState; }
    uint64_t reconnectBlockedUntil() const { return mReconnectBlockedUntil; }
    // The version the server's range is checked against; the running module's by default.
    void setModuleVersion(const melko::VersionInfo& version) { mModuleVersion = version; }
    SmartPtr<WebAccessService> webAccess() const;

private:
    enum class Download { None, Check, Services };

    void setHandshakeState(STATE state);
    void onConnected();
    void onDisconnected(hx::ErrorID error);
    void startDownload(Download what);
    void stopDownloadTimer();
    void onDownloadBody(uint32_t serial, WebAccessService::ByteArrayPtr body);
    void onDownloadError(uint32_t serial, hx::ErrorID error);
    void onDownloadServerState(const std::string& body);
    void onDownloadServerProperties(const std::string& body);
    void onDownloadFailed(hx::ErrorID error);
    void blockReconnectAsServerDemands(const std::string& body);
    bool mayTakeKeptServices() const;
    void handleSucessfullConnect();
    void handleFailedConnect(hx::ErrorID error);

    STATE mHandshakeState = HS_IDLE;
    hx::ErrorID mHandshakeError = hx::NoError;
    sl::Url_w_SSH_Auth mLastServer;
    uint64_t mReconnectBlockedUntil = 0;
    // Until then services.json comes from the network: the web access keeps an unreadable
    // answer as long as a readable one, and every attempt would read it again.
    uint64_t mServicesUncachedUntil = 0;
    // The server whose readable answer the web access keeps, and until when it keeps it.
    sl::Url_w_SSH_Auth mServicesKeptFor;
    uint64_t mServicesKeptUntil = 0;
    bool mServicesAskedOfCache = false; // by the running services.json download
    std::deque<PendingConnect> mPendingConnects;
    std::map<std::string, std::string> mServerProperties;
    melko::VersionInfo mModuleVersion;
    // The running download; answers of an earlier one (timed out) are dropped by their serial.
    Download mDownload = Download::None;
    uint32_t mDownloadSerial = 0;
    long mDownloadTimer = 0;
};

} // namespace service
