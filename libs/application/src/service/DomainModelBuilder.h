#pragma once
// The domain-model builder: the service repository filled with the client module's service
// types and the domain-object repository (connected, or isolated for a service-privileged
// process) filled with the creators of the domain classes this program has. Types the
// program does not have yet answer empty at lookup, with one log line naming them.
// Built, used and demolished on one thread (the main thread), which owns both repositories.

#include "ErrorID.h"
#include "StartModes.h"
#include "delegate/CallBack.h"
#include "policies/CallPolicy.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace service {
class Service;
class ServiceRepository;
namespace middleware {
class RpcEndpoint;
}
} // namespace service

namespace application::service {
class DO_Repository;
}

namespace application::dm {

class DM_Builder : public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
    // The builder's slot of the process's control-flow trace, whose count holds the phase
    // mark of the builder that wrote last (for post-mortem reading; nothing reads it back).
    static constexpr int cPhaseSlot = 60;
    static constexpr uint32_t cMarkConstructed = 256;
    static constexpr uint32_t cMarkBuilding = 4;
    static constexpr uint32_t cMarkBuilt = 512;
    static constexpr uint32_t cMarkDemolishing = 32768;

    DM_Builder();
    // Demolish first: the destructor leaves the repositories alone.
    ~DM_Builder() override;

    void createServiceRepo();
    void createConnectedObjectRepo();
    void createIsolatedObjectRepo();
    // Deletes the objects, then the services, then posts done(0) to the owner thread's queue
    // (never inside this call); an empty done is skipped.
    void demolish(const boost::function<void(hx::ErrorID)>& done);
    void tearDownRepositories();

    // Writes the mark, this builder and the calling thread into the phase slot.
    void markPhase(uint32_t mark) const;

    hx::ErrorID buildResult() const { return mBuildResult; }
    ::service::ServiceRepository* services() const { return mServices; }
    application::service::DO_Repository* objects() const { return mObjects; }
    bool demolished() const { return mDemolished; }

private:
    hx::ErrorID mBuildResult = hx::NoError;
    ::service::ServiceRepository* mServices = nullptr;
    application::service::DO_Repository* mObjects = nullptr;
    bool mDemolished = false;
};

// The client module: owned by the caller. endpoint may be null.
DM_Builder* buildForClientModule(::service::middleware::RpcEndpoint* endpoint, quvenal::PrivilegeOfProcess privilege);
void addDefaultClientDM_Objects(::service::ServiceRepository* services, ::service::middleware::RpcEndpoint* endpoint,
                                quvenal::PrivilegeOfProcess privilege);
void addDefaultClientDM_Objects(application::service::DO_Repository* objects);
// The RPC service's configuration without a given endpoint: an endpoint towards
// "127.0.0.1:8123" through the server connection's SOCKS5 port.
void createEndpointAndConfigureRpcService(::service::Service* rpcService, ::service::ServiceRepository* services,
                                          unsigned int timeOutMs);

// The client module's service type names in registration order.
const std::vector<std::string>& clientServiceTypeNames();

} // namespace application::dm
