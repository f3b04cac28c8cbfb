#pragma once
// The facade of the domain-object repositories: the local singletons, the distributed objects
// and the server objects (connected facades only) and the counter increment on the server for
// a record named by its identity. Lives on the main thread with the services; answers arrive
// there. Its destruction deletes the server-object repository, the distributed-object
// repository, then the local one.

#include "ErrorID.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/Identity.h"
#include "service/LocalDO_Repository.h"

#include <boost/function.hpp>

#include <memory>
#include <string>

namespace service {
class ServiceRepository;
}

namespace application::service {

class DistributedDO_Repository;
class LocalDO_Repository;
class ServerDO_Repository;

class DO_Repository {
public:
    explicit DO_Repository(::service::ServiceRepository* services);
    virtual ~DO_Repository();

    // A facade with every repository, owned by the caller.
    static DO_Repository* createConnected_Repository(::service::ServiceRepository* services);
    // A facade with the local repository only, owned by the caller.
    static DO_Repository* createIsolated_Repository(::service::ServiceRepository* services);

    LocalDO_Repository& localRepository() { return *mLocal; }
    // Null in an isolated facade.
    DistributedDO_Repository* distributedRepository() const { return mDistributed.get(); }
    // Null in an isolated facade.
    ServerDO_Repository* serverObjects() const { return mServerObjects.get(); }

    // The local singleton of T's type word, created on the first request.
    template <class T> SmartPtr<T> instance();
    // The local singleton of T's type word when there is one; never creates.
    template <class T> SmartPtr<T> findLocal() const;
    // A new, created T with the arguments (see LocalDO_Repository::create); it becomes the
    // singleton when the caller adds it to the local repository.
    template <class T, class... Args> SmartPtr<T> createLocalSingleton(const Args&... args)
    {
        return mLocal->create<T>(args...);
    }
    // A new published distributed object of T's type word; empty without creator for it (or
    // in an isolated facade).
    template <class T> SmartPtr<T> createDistributed();

    // The number under key in the record named by identity grows by delta on the server;
    // success gets the new number. Without a key-value service: sl_NotConnectedToServer.
    void incrementOnServer(const dm::Identity& identity, const std::string& key, int delta,
                           const boost::function<void(int)>& success,
                           const boost::function<void(hx::ErrorID)>& failure);

    ::service::ServiceRepository* services() const { return mServices; }

private:
    static SmartPtr<dm::DomainObject> instanceOf(LocalDO_Repository& local, const std::string& typeWord);
    static SmartPtr<dm::DomainObject> createDistributedOf(DistributedDO_Repository* distributed,
                                                          const std::string& typeWord);

    ::service::ServiceRepository* mServices;
    std::unique_ptr<LocalDO_Repository> mLocal;
    std::unique_ptr<DistributedDO_Repository> mDistributed;
    std::unique_ptr<ServerDO_Repository> mServerObjects;
};

template <class T> SmartPtr<T> DO_Repository::instance()
{
    return SmartPtr<T>(dynamic_cast<T*>(instanceOf(*mLocal, T::type()).get()));
}

template <class T> SmartPtr<T> DO_Repository::findLocal() const
{
    return SmartPtr<T>(dynamic_cast<T*>(mLocal->find(T::type()).get()));
}

template <class T> SmartPtr<T> DO_Repository::createDistributed()
{
    return SmartPtr<T>(dynamic_cast<T*>(createDistributedOf(mDistributed.get(), T::type()).get()));
}

} // namespace application::service
