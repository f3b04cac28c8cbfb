#pragma once
// The factory services of the viewer endpoints, one per kind (ZOZ, VNC, RDP): each makes new
// endpoints of its kind with its own service registry and keeps a weak reference to every one
// it made. The domain model is torn down before the services, so an endpoint still alive when
// a service shuts down was not released; the VNC and RDP services name each such endpoint in
// the log.
//
// Threads: the owner thread of the registry (the main thread), which also owns the endpoints.

#include "remote_access/IRemoteAccessEndpoint.h"
#include "service/Service.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <deque>

namespace service {

class ViewerEndpointService : public Service {
public:
    virtual boost::shared_ptr<IRemoteAccessEndpoint> createRemoteAccessEndpoint() = 0;
};

class ZozClientService : public ViewerEndpointService {
public:
    static constexpr const char* cTypeName = "ZozClientService";
};

class VncClientService : public ViewerEndpointService {
public:
    static constexpr const char* cTypeName = "VncClientService";
};

class RdpClientService : public ViewerEndpointService {
public:
    static constexpr const char* cTypeName = "RdpClientService";
};

// Keeps a weak reference to every endpoint made; optionally logs the living ones at shutdown.
class EndpointList {
public:
    void add(const boost::shared_ptr<IRemoteAccessEndpoint>& endpoint) { mEndpoints.push_back(endpoint); }
    // The endpoints made and not yet destroyed.
    size_t living() const;
    // One error record per living endpoint.
    void logLiving() const;

private:
    std::deque<boost::weak_ptr<IRemoteAccessEndpoint>> mEndpoints;
};

// The implementation of one kind: Abstract is the service interface, Endpoint the class made.
template <class Abstract, class Endpoint, bool ReportsLiving> class ViewerEndpointServiceImpl : public Abstract {
public:
    // A new endpoint made with this service's registry.
    boost::shared_ptr<IRemoteAccessEndpoint> createRemoteAccessEndpoint() override;
    void onShutdownBegin() override
    {
        Abstract::onShutdownBegin();
        if (ReportsLiving)
            mEndpoints.logLiving();
    }
    const EndpointList& endpoints() const { return mEndpoints; }

private:
    EndpointList mEndpoints;
};

class ZozRemoteAccessEndpoint;
class VncRemoteAccessEndpoint;
class RdpRemoteAccessEndpoint;

// Made in one place, where the endpoint classes are known.
using ZozClientServiceImpl = ViewerEndpointServiceImpl<ZozClientService, ZozRemoteAccessEndpoint, false>;
using VncClientServiceImpl = ViewerEndpointServiceImpl<VncClientService, VncRemoteAccessEndpoint, true>;
using RdpClientServiceImpl = ViewerEndpointServiceImpl<RdpClientService, RdpRemoteAccessEndpoint, true>;
extern template class ViewerEndpointServiceImpl<ZozClientService, ZozRemoteAccessEndpoint, false>;
extern template class ViewerEndpointServiceImpl<VncClientService, VncRemoteAccessEndpoint, true>;
extern template class ViewerEndpointServiceImpl<RdpClientService, RdpRemoteAccessEndpoint, true>;

} // namespace service
