#pragma once
// What the rest of the system sees of the server connection: connect and disconnect, whether
// the connection is up (for the server connection, the SSH connection with its local SOCKS5
// proxy) and where that proxy listens, port forwardings through it, and the server's
// properties. Changes are announced through the Observable change signal. The server
// connection service implements it; LocalConnectionService stands for purely local peers.
// Called on the owner thread; every outcome arrives there.

#include "ErrorID.h"
#include "network/ProxySettings.h"
#include "service/Service.h"
#include "transport/Url.h"
#include "transport/Url_w_SSH_Auth.h"

#include <boost/function.hpp>

#include <string>

namespace service {

class NetworkConnectionService : public Service {
public:
    static constexpr const char* cTypeName = "NetworkConnectionService";
    using SuccessCallback = boost::function<void()>;
    using UrlCallback = boost::function<void(const sl::Url&)>;
    using FailureCallback = boost::function<void(hx::ErrorID)>;

    // Connects to the server through the given proxy settings; the outcome arrives through
    // exactly one of the callbacks.
    virtual void connect(const sl::Url_w_SSH_Auth& server, const ProxySettings& proxy,
                         const ProxySettings& alternativeProxy, const SuccessCallback& onSuccess,
                         const FailureCallback& onFailure) = 0;
    virtual void disconnect() = 0;
    // A local port forwarded from the server side to url's host and port; onSuccess gets the
    // forwarding's address.
    virtual void addLocalPortForwarding(const sl::Url& url, const UrlCallback& onSuccess,
                                        const FailureCallback& onFailure) = 0;
    // A port bound on the server at serverAddress, forwarded to url's host and port. onSuccess
    // gets url with that address and the bound port; onFailure may follow a success when the
    // connection ends. Both answer on the owner thread.
    virtual void addRemotePortForwarding(const sl::Url& url, const std::string& serverAddress,
                                         const UrlCallback& onSuccess, const FailureCallback& onFailure) = 0;
    // The servers of the next connection attempt.
    virtual void setSSHServerUrl(const sl::Url_w_SSH_Auth& url) = 0;
    virtual void setHTTPServerUrl(const sl::Url& url) = 0;
    virtual void setHTTPSServerUrl(const sl::Url& url) = 0;
    virtual void clearRoutingCache() = 0;

    // The local SOCKS5 proxy: loopback address and port, with its login when it has one.
    virtual sl::Url localSocks5_IP() const = 0;
    virtual sl::Url getS3BucketUrl() const = 0;
    virtual std::string getS3BucketName() const = 0;
    virtual sl::Url getPortalBaseUrl() const = 0;
    virtual sl::Url getJumpLinkBaseUrl() const = 0;

    virtual bool isConnected() const = 0;
    virtual bool isConnecting() const = 0;
    virtual bool isClosed() const = 0;
    virtual hx::ErrorID lastError() const = 0;
    virtual ProxySettings lastUsedProxy() const = 0;
};

} // namespace service
