#pragma once
// The endpoint kind for a remote screen offered over RDP. It goes only as far as reaching the RDP
// server: a local port forwarding through the server connection to the URL's host and port
// (3389 when an "rdp" URL names none), with the outcome in the log. This system has no RDP
// client: the endpoint shows no picture, sends no input, records nothing and exchanges no
// clipboard, and it never connects to the forwarding. Owner thread only.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "remote_access/UnrecordedRemoteAccessEndpoint.h"
#include "transport/Url.h"

#include <boost/function.hpp>

namespace service {

class ServiceRepository;

class RdpRemoteAccessEndpoint : public UnrecordedRemoteAccessEndpoint, public hx::delegate::CallBack {
public:
    explicit RdpRemoteAccessEndpoint(ServiceRepository& repository);
    ~RdpRemoteAccessEndpoint() override;

    boost::shared_ptr<QImage> image() const override { return {}; }
    void connectAppsharing(const sl::Url& appSharing, const sl::Url& remoteControl) override;
    void connectClipboard(const sl::Url&) override {}
    void connectPointerMouse(const sl::Url&) override {}
    // Nothing to end: the forwarding and the remembered URL stay.
    void disconnectAll() override { disconnect(); }

    // Asks for the forwarding unless the URL equals the remembered one, then remembers it.
    virtual void connect(const sl::Url& url);
    virtual void disconnect() {}

    void connect(const sl::Url& url, const boost::function<void()>& onSuccess,
                 const boost::function<void(hx::ErrorID)>& onFailure);
    void onLocalPortForwarding(const sl::Url& localUrl, const boost::function<void()>& onSuccess);
    void onSuc();
    void onFail(hx::ErrorID error);

private:
    ServiceRepository& mRepository;
    sl::Url mUrl;
};

} // namespace service
