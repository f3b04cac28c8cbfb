#include "remote_access/rdp/RdpRemoteAccessEndpoint.h"

#include "delegate/Signals.h"
#include "log/FullLog.h"
#include "service/NetworkConnectionService.h"
#include "service/ServiceRepository.h"
#include "threading/Posting.h"

namespace service {

RdpRemoteAccessEndpoint::RdpRemoteAccessEndpoint(ServiceRepository& repository) : mRepository(repository) {}

RdpRemoteAccessEndpoint::~RdpRemoteAccessEndpoint()
{
    disconnect_all();
}

void RdpRemoteAccessEndpoint::connectAppsharing(const sl::Url& appSharing, const sl::Url&)
{
    connect(appSharing);
}

void RdpRemoteAccessEndpoint::connect(const sl::Url& url)
{
    if (url.equals(mUrl))
        return;
    connect(url, hx::delegate::guardedCall(this, &RdpRemoteAccessEndpoint::onSuc),
            hx::delegate::guardedCall(this, &RdpRemoteAccessEndpoint::onFail));
    mUrl = url;
}

void RdpRemoteAccessEndpoint::connect(const sl::Url& url, const boost::function<void()>& onSuccess,
                                      const boost::function<void(hx::ErrorID)>& onFailure)
{
    // The forwarding's answer comes to the owner thread whichever thread reports it.
    hx::delegate::signal<void(const sl::Url&, const boost::function<void()>&)> forwarded;
    forwarded.connect(this, &RdpRemoteAccessEndpoint::onLocalPortForwarding, hx::threading::currentThreadInfo());
    const SmartPtr<NetworkConnectionService> network = mRepository.instance<NetworkConnectionService>();
    if (!network) {
        if (onFailure)
            onFailure(hx::sl_NotConnectedToServer);
        return;
    }
    network->addLocalPortForwarding(
        url, [forwarded, onSuccess](const sl::Url& localUrl) { forwarded(localUrl, onSuccess); }, onFailure);
}

void RdpRemoteAccessEndpoint::onLocalPortForwarding(const sl::Url& localUrl, const boost::function<void()>& onSuccess)
{
    hx::FullLog(hx::LogProfile) << "connection to rpd-server etablished: " << localUrl.toStringAsIP();
    if (onSuccess)
        onSuccess();
}

void RdpRemoteAccessEndpoint::onSuc()
{
    hx::FullLog(hx::LogProfile) << "Connection to server " << mUrl.toString() << " established";
}

void RdpRemoteAccessEndpoint::onFail(hx::ErrorID error)
{
    hx::FullLog(hx::LogProfile) << "Connection to address " << mUrl.toString() << " failed due to " << error;
}

} // namespace service
