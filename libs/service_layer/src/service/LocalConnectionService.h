#pragma once
// The network connection of purely local peers: always up, with no SOCKS5 proxy and no server
// properties. Endpoints that reach a loopback peer directly are given one. A connect succeeds
// (posted); there is no server to forward ports through: forwardings fail (posted) with
// sl_NotConnectedToServer.

#include "service/NetworkConnectionService.h"
#include "threading/Posting.h"

namespace service {

class LocalConnectionService : public NetworkConnectionService {
public:
    void connect(const sl::Url_w_SSH_Auth&, const ProxySettings&, const ProxySettings&,
                 const SuccessCallback& onSuccess, const FailureCallback&) override
    {
        hx::threading::post2current(hx::delegate::makeFunctorBox([onSuccess] {
            if (onSuccess)
                onSuccess();
        }));
    }
    void disconnect() override {}
    void addLocalPortForwarding(const sl::Url&, const UrlCallback&, const FailureCallback& onFailure) override
    {
        refuse(onFailure);
    }
    void addRemotePortForwarding(const sl::Url&, const std::string&, const UrlCallback&,
                                 const FailureCallback& onFailure) override
    {
        refuse(onFailure);
    }
    void setSSHServerUrl(const sl::Url_w_SSH_Auth&) override {}
    void setHTTPServerUrl(const sl::Url&) override {}
    void setHTTPSServerUrl(const sl::Url&) override {}
    void clearRoutingCache() override {}

    sl::Url localSocks5_IP() const override { return sl::Url(); }
    sl::Url getS3BucketUrl() const override { return sl::Url(); }
    std::string getS3BucketName() const override { return std::string(); }
    sl::Url getPortalBaseUrl() const override { return sl::Url(); }
    sl::Url getJumpLinkBaseUrl() const override { return sl::Url(); }

    bool isConnected() const override { return true; }
    bool isConnecting() const override { return false; }
    bool isClosed() const override { return !isConnected(); }
    hx::ErrorID lastError() const override { return hx::NoError; }
    ProxySettings lastUsedProxy() const override { return ProxySettings(); }

private:
    static void refuse(const FailureCallback& onFailure)
    {
        hx::threading::post2current(hx::delegate::makeFunctorBox([onFailure] {
            if (onFailure)
                onFailure(hx::sl_NotConnectedToServer);
        }));
    }
};

} // namespace service
