#pragma once
// The facade of the domain-object repositories as far as the server records need it: the
// server-object repository it owns when connected, and the counter increment on the server
// for a record named by its identity. Lives on the main thread with the services; answers
// arrive there.

#include "ErrorID.h"
#include "domainmodel/Identity.h"

#include <boost/function.hpp>

#include <memory>
#include <string>

namespace service {
class ServiceRepository;
}

namespace application::service {

class ServerDO_Repository;

class DO_Repository {
public:
    explicit DO_Repository(::service::ServiceRepository* services);
    // Deletes the server-object repository first.
    virtual ~DO_Repository();

    // Owned by the caller: with a server-object repository.
    static DO_Repository* createConnected_Repository(::service::ServiceRepository* services);

    // The number under key in the record named by identity grows by delta on the server;
    // success gets the new number. Without a key-value service: sl_NotConnectedToServer.
    void incrementOnServer(const dm::Identity& identity, const std::string& key, int delta,
                           const boost::function<void(int)>& success,
                           const boost::function<void(hx::ErrorID)>& failure);

    ::service::ServiceRepository* services() const { return mServices; }
    // Null in a facade that is not connected.
    ServerDO_Repository* serverObjects() const { return mServerObjects.get(); }

private:
    ::service::ServiceRepository* mServices;
    std::unique_ptr<ServerDO_Repository> mServerObjects;
};

} // namespace application::service
