#include "remote_access/EndpointFactoryServices.h"

#include "log/FullLog.h"
#include "remote_access/rdp/RdpRemoteAccessEndpoint.h"
#include "remote_access/vnc/VncRemoteAccessEndpoint.h"
#include "remote_access/zoz/ZozRemoteAccessEndpoint.h"

namespace service {

size_t EndpointList::living() const
{
    size_t count = 0;
    for (const auto& endpoint : mEndpoints)
        count += endpoint.expired() ? 0 : 1;
    return count;
}

void EndpointList::logLiving() const
{
    for (size_t i = living(); i > 0; --i)
        hx::FullLog(hx::LogError) << "still have living RemoteAccessEndpoints!";
}

template <class Abstract, class Endpoint, bool ReportsLiving>
boost::shared_ptr<IRemoteAccessEndpoint> ViewerEndpointServiceImpl<Abstract, Endpoint, ReportsLiving>::createRemoteAccessEndpoint()
{
    boost::shared_ptr<IRemoteAccessEndpoint> endpoint(new Endpoint(*this->repository()));
    mEndpoints.add(endpoint);
    return endpoint;
}

template class ViewerEndpointServiceImpl<ZozClientService, ZozRemoteAccessEndpoint, false>;
template class ViewerEndpointServiceImpl<VncClientService, VncRemoteAccessEndpoint, true>;
template class ViewerEndpointServiceImpl<RdpClientService, RdpRemoteAccessEndpoint, true>;

} // namespace service
