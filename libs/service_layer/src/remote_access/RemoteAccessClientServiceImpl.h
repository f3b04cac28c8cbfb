#pragma once
// The remote-access client service: each request gets a new facade over the ZOZ and VNC
// endpoints (RemoteAccessEndpoint), made with this service's registry; a weak reference to
// each is kept while the service lives.

#include "remote_access/EndpointFactoryServices.h"
#include "remote_access/RemoteAccessClientService.h"

namespace service {

class RemoteAccessClientServiceImpl : public RemoteAccessClientService {
public:
    boost::shared_ptr<IRemoteAccessEndpoint> createRemoteAccessEndpoint() override;
    const EndpointList& endpoints() const { return mEndpoints; }

private:
    EndpointList mEndpoints;
};

} // namespace service
