#pragma once
// The facade of the domain-object repositories as far as the server records need it: the
// counter increment on the server for a record named by its identity. Lives on the main thread
// with the services; answers arrive there.

#include "ErrorID.h"
#include "domainmodel/Identity.h"

#include <boost/function.hpp>

#include <string>

namespace service {
class ServiceRepository;
}

namespace application::service {

class DO_Repository {
public:
    explicit DO_Repository(::service::ServiceRepository* services) : mServices(services) {}
    virtual ~DO_Repository() = default;

    // The number under key in the record named by identity grows by delta on the server;
    // success gets the new number. Without a key-value service: sl_NotConnectedToServer.
    void incrementOnServer(const dm::Identity& identity, const std::string& key, int delta,
                           const boost::function<void(int)>& success,
                           const boost::function<void(hx::ErrorID)>& failure);

    ::service::ServiceRepository* services() const { return mServices; }

private:
    ::service::ServiceRepository* mServices;
};

} // namespace application::service
