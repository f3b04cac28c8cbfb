#include "remote_process/PsClientService.h"

#include "remote_process/RpcPsEndpoint.h"
#include "rpc/RpcService.h"
#include "service/NetworkConnectionService.h"

namespace service {

boost::shared_ptr<PsEndpoint> PsClientService::get(const std::string& psUid)
{
    if (const boost::shared_ptr<PsEndpoint> live = mEndpoints[psUid].lock())
        return live;
    // Endpoints of gone holders leave the table as new ones are asked for.
    for (auto entry = mEndpoints.begin(); entry != mEndpoints.end();)
        entry = entry->second.expired() && entry->first != psUid ? mEndpoints.erase(entry) : std::next(entry);
    const boost::shared_ptr<PsEndpoint> made = createEndpoint(psUid);
    mEndpoints[psUid] = made;
    return made;
}

boost::shared_ptr<PsEndpoint> PsClientService::get(const std::string& psUid, const sl::Url& url)
{
    const boost::shared_ptr<PsEndpoint> endpoint = get(psUid);
    endpoint->tryReconnect(url);
    return endpoint;
}

boost::shared_ptr<PsEndpoint> PsClientService::createEndpoint(const std::string& psUid)
{
    const SmartPtr<RpcService> rpc = instance<RpcService>();
    return boost::shared_ptr<PsEndpoint>(
        new RpcPsEndpoint(psUid, instance<NetworkConnectionService>(), rpc ? rpc->home() : std::string()));
}

} // namespace service
