#include "remote_access/RemoteAccessClientServiceImpl.h"

#include "remote_access/RemoteAccessEndpoint.h"

namespace service {

boost::shared_ptr<IRemoteAccessEndpoint> RemoteAccessClientServiceImpl::createRemoteAccessEndpoint()
{
    boost::shared_ptr<IRemoteAccessEndpoint> endpoint(new RemoteAccessEndpoint(*repository()));
    mEndpoints.add(endpoint);
    return endpoint;
}

} // namespace service
