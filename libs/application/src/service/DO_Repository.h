#pragma once
// The one facade through which the domain model creates, finds and destroys domain objects.
// It owns the local repository and, in its connected form, the distributed-object and the
// server-object repositories. Every operation with callbacks returns before its result exists;
// exactly one callback follows later on the owner thread (the main thread), and none once the
// facade is destroyed: composite operations are chains of member steps connected to the facade,
// which its destruction cuts. The isolated form (no server) refuses every server, distributed
// and composite operation with sl_ObjectIsFinishing, list finds with an empty list. Made and
// deleted by the domain-model builder; not reference-counted.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Signals.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/Identity.h"
#include "policies/CallPolicy.h"
#include "service/LocalDO_Repository.h"
#include "smart_ptr/AliveCheck.h"
#include "startup/ProductEnums.h"
#include "startup/VersionInfo.h"

#include <boost/function.hpp>

#include <deque>
#include <memory>
#include <string>
#include <utility>

namespace service {
class ServiceRepository;
}

namespace application::dm {
class DistributedDO_Base;
class PeriodicUpdater;
class ProductVersion;
}

namespace application::service {

class DistributedDO_Repository;
class PeriodicUpdaterFactory;
class ServerDO_Repository;

class DO_Repository : public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
    // 0 builds the isolated form; every other value the connected form.
    using SetupProperties = uint32_t;
    using ObjectList = hx::smart_ptr::CreatePtrType<std::deque<SmartPtr<dm::DomainObject>>>;
    using Found = boost::function<void(const SmartPtr<dm::DomainObject>&)>;
    using FoundList = boost::function<void(const SmartPtr<ObjectList>&)>;
    using Done = boost::function<void()>;
    using Incremented = boost::function<void(int)>;
    using Failure = boost::function<void(hx::ErrorID)>;
    using Identities = std::deque<dm::Identity>;

    DO_Repository(::service::ServiceRepository* services, SetupProperties setup);
    ~DO_Repository() override;

    // A facade with every repository, owned by the caller.
    static DO_Repository* createConnected_Repository(::service::ServiceRepository* services);
    // A facade with the local repository only, owned by the caller.
    static DO_Repository* createIsolated_Repository(::service::ServiceRepository* services);

    ::service::ServiceRepository* serviceRepo() const { return mServices; }
    ::service::ServiceRepository* services() const { return mServices; }
    LocalDO_Repository* localRepo() const { return mLocal.get(); }
    LocalDO_Repository& localRepository() { return *mLocal; }
    // Null in the isolated form.
    DistributedDO_Repository* distributedDO_Repo() const { return mDistributed.get(); }
    DistributedDO_Repository* distributedRepository() const { return mDistributed.get(); }
    ServerDO_Repository* serverDO_Repo() const { return mServerObjects.get(); }
    ServerDO_Repository* serverObjects() const { return mServerObjects.get(); }

    // Holders copy it; the copy expires at the end of the facade's destruction.
    const hx::AliveCheck& lifesign() const { return mLifesign; }
    bool isConnectedToServer() const;
    // The change signal of the RPC service; empty-handed (a signal of nobody) without one.
    hx::delegate::signal<void()>& changedConnectionEvent();

    // Server finds: refused with sl_ObjectIsFinishing while not ready, shutting down or
    // isolated; a non-empty identity without type and name part with hx_WrongParameter.
    void findOnServer(const dm::Identity& identity, const Found& success, const Failure& failure);
    void findOnServer(const dm::Identity& identity, const std::string& lockCode, const Found& success,
                      const Failure& failure);
    // The objects found, each distinct identity once; never fails (an empty list when refused).
    void findOnServer(const Identities& identities, const FoundList& success);
    template <class T>
    void findOnServer(const std::string& name, const std::string& lockCode,
                      const boost::function<void(const SmartPtr<T>&)>& success, const Failure& failure)
    {
        findOnServer(dm::Identity(T::type() + "~" + name), lockCode, typed(success), failure);
    }
    // The object under the identity on the server, created there when the find fails for any
    // reason; only the creation's failure reaches the caller.
    void findOrCreateOnServer(const dm::Identity& identity, const Found& success, const Failure& failure);

    void incrementOnServer(const dm::Identity& identity, const std::string& key, int step, const Incremented& success,
                           const Failure& failure);
    void removeServerDOs(const Identities& identities, const Done& done, const Failure& failure);
    void removeDistributedDO(const SmartPtr<dm::DistributedDO_Base>& object, const Done& done, const Failure& failure);
    // The distributed object under the identity (an address of this or another process).
    void findDistributed(const std::string& identity, const Found& success, const Failure& failure);
    void cleanUpCaches();

    // Local objects (see LocalDO_Repository); T's type word is T::type(). An object of another
    // class under the word gives an empty pointer.
    template <class T> SmartPtr<T> instance() { return SmartPtr<T>(dynamic_cast<T*>(mLocal->instance(T::type()).get())); }
    template <class T> SmartPtr<T> findLocal() const
    {
        return SmartPtr<T>(dynamic_cast<T*>(mLocal->find(T::type()).get()));
    }
    template <class T, class... Args> SmartPtr<T> createLocalSingleton(const Args&... args)
    {
        return mLocal->create<T>(args...);
    }
    template <class T, class... Args> SmartPtr<T> createLocal_w_Name(const std::string& name, const Args&... args)
    {
        return mLocal->create_w_name<T>(name, args...);
    }
    // A new published distributed object of T's type word; empty without creator for it or
    // in the isolated form.
    template <class T> SmartPtr<T> createDistributed()
    {
        return SmartPtr<T>(dynamic_cast<T*>(createDistributedOf(T::type()).get()));
    }

    // The version of the running program, read once and kept as the local singleton; empty
    // while no creator for it is registered.
    SmartPtr<dm::ProductVersion> instanceOfProductVersion();

    // The periodic updater of the version range (highest, lowest) and role, made on first
    // request; empty in the isolated form.
    SmartPtr<dm::PeriodicUpdater> instanceOfPeriodicUpdater(const std::pair<melko::VersionInfo, melko::VersionInfo>& range,
                                                            melko::COMPONENT_ROLE role);
    // The same for newer builds of the running module's major version and its setup role.
    SmartPtr<dm::PeriodicUpdater> instanceOfPeriodicUpdaterWithCurrentProperties();

    // Emitted once when destruction begins.
    hx::delegate::signal<void()> shutdownEvent;

    // A typed success callback as the generic one of the sub-repositories.
    template <class T> static Found typed(const boost::function<void(const SmartPtr<T>&)>& success)
    {
        if (success.empty())
            return Found();
        return [success](const SmartPtr<dm::DomainObject>& found) { success(SmartPtr<T>(dynamic_cast<T*>(found.get()))); };
    }

private:
    bool refusesServerFinds() const { return !mReady || mShuttingDown || !mServerObjects; }
    // Queued to the owner thread; dropped when the facade is destroyed first or the callback
    // is empty.
    void postFailure(const Failure& failure, hx::ErrorID error);
    void postEmptyList(const FoundList& success);
    void deliverFailure(const Failure& failure, const hx::ErrorID& error);
    void deliverList(const FoundList& success, const SmartPtr<ObjectList>& list);
    void createOnServer(const hx::ErrorID& findFailure, const dm::Identity& identity, const Found& success,
                        const Failure& failure);
    SmartPtr<dm::DomainObject> createDistributedOf(const std::string& typeWord);

    ::service::ServiceRepository* mServices;
    std::unique_ptr<LocalDO_Repository> mLocal;
    std::unique_ptr<DistributedDO_Repository> mDistributed;
    std::unique_ptr<ServerDO_Repository> mServerObjects;
    SmartPtr<PeriodicUpdaterFactory> mPeriodicUpdaters;
    bool mReady = false;
    bool mShuttingDown = false;
    hx::AliveCheck mLifesign;
    hx::delegate::signal<void()> mNoConnectionEvent;
};

} // namespace application::service
