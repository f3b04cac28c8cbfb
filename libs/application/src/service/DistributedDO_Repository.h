#pragma once
// Keeps the distributed objects of one process: the local ones it creates, owns and publishes
// (one ObserveLocal each, cached under the identity), and the proxies of objects that other
// processes own (one ObserveForeign per requested address). Creates local objects with
// identities "<type word>~<n>" numbered across all types, finds objects by address, withdraws
// local ones and renews the expiry of the published entries once a period. Part of the
// connected domain-object repository; bound to the thread that constructs it, where every
// handler runs and every find is answered (never from inside the call). Shutdown (the
// destructor) shuts down the local objects, then the proxies, each newest first.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "domainmodel/DistributedDO_Base.h"
#include "middleware/common/KeyValueService.h"
#include "policies/CallPolicy.h"
#include "service/FailedKeys.h"
#include "service/ObserveForeign.h"
#include "service/ObserveLocal.h"
#include "smart_ptr/AliveCheck.h"
#include "smart_ptr/SmartPtr.h"
#include "time/RetryBackOff.h"

#include <boost/function.hpp>

#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <utility>

namespace service {
class ServiceRepository;
}

namespace application::service {

class DO_Repository;
class DomainObjectCreator;

class DistributedDO_Repository : public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
    using Found = ObserveForeign::Found;
    using Failure = ObserveForeign::Failure;
    using Done = boost::function<void()>;
    using ObjectList = hx::smart_ptr::CreatePtrType<std::deque<SmartPtr<dm::DomainObject>>>;
    using FoundList = boost::function<void(const SmartPtr<ObjectList>&)>;
    using FoundListAndFailed = boost::function<void(const SmartPtr<ObjectList>&, const FailedKeys&)>;

    // Observers by key, and every added observer newest first.
    template <class Observer> struct ObserverRepository {
        void add(const std::string& key, const SmartPtr<Observer>& observer)
        {
            byKey[key] = observer;
            newestFirst.push_front(observer);
        }
        // The addresses of the observed objects whose entry is present, in key order.
        std::deque<std::string> cachedAndAliveObjAddrs() const;
        void clear()
        {
            byKey.clear();
            newestFirst.clear();
        }
        // Shuts every observed object down, newest first, then forgets the observers. An
        // object's shutdown may run queued calls that add observers: those are shut down in a
        // further round, after the ones the round began with.
        void shutDownAll()
        {
            while (!newestFirst.empty()) {
                const std::deque<SmartPtr<Observer>> round = std::exchange(newestFirst, {});
                for (const SmartPtr<Observer>& observer : round)
                    observer->shutdown();
            }
            clear();
        }

        std::map<std::string, SmartPtr<Observer>> byKey;
        std::deque<SmartPtr<Observer>> newestFirst;
    };

    DistributedDO_Repository(DO_Repository* objects, ::service::ServiceRepository* services);
    ~DistributedDO_Repository() override;

    DomainObjectCreator& creator() { return *mCreator; }

    // A new local object, started and published; empty for a type word without creator.
    SmartPtr<dm::DomainObject> create(const std::string& typeWord);
    // A new local object with its identity, not yet started, cached or published.
    SmartPtr<dm::DomainObject> resolve(const std::string& typeWord);
    // Starts the resolved object, then publishes and caches it.
    void onCreationDone(const SmartPtr<dm::DomainObject>& object);

    // The local object, or the proxy of the entry under the address (made when needed).
    void find(const std::string& address, const Found& success, const Failure& failure);
    // Every object of the identities that was found, in the order the answers came; never
    // fails.
    void find(const std::deque<dm::Identity>& identities, const FoundList& success);
    // The same find, answering as well every identity text whose find failed, with its code.
    void findWithFailures(const std::deque<dm::Identity>& identities, const FoundListAndFailed& success);
    // Withdraws a local object's entry; the object stays cached.
    void remove(const SmartPtr<dm::DistributedDO_Base>& object, const Done& success, const Failure& failure);

    void renewExpirationTime();
    void _renewExpirationTime(const Done& success, const Failure& failure);
    void shutDownCacheOfLocalObjs();
    void shutDownCacheOfForeignObjs();

    std::string home();
    // The identity of an address of this process; "it's not a local object" otherwise.
    std::string localName(const std::string& address);
    bool withinCacheOfLocalObjs(const std::string& address);
    SmartPtr<ObserveLocal> findLocal(const std::string& address);
    bool withinCacheOfForeignObjs(const std::string& address) const;
    SmartPtr<ObserveForeign> findForeign(const std::string& address) const;
    SmartPtr<::service::KeyValueService> keyValueStore();

private:
    void init(DO_Repository* objects, ::service::ServiceRepository* services);
    void observeLocal(const SmartPtr<dm::DistributedDO_Base>& object);
    void observeForeign(const std::string& address);
    void trySubscribeAtStore(const std::string& address, const Found& success, const Failure& failure);
    std::string createUniqueID(const std::string& typeWord);
    // The renewal one period from now; deadline-based, so the first comes a whole period
    // after the start.
    void scheduleRenewal();
    // The answers of a renewal: the store may take one it timed out on a moment later.
    void onRenewed();
    void onRenewalFailed(hx::ErrorID error);
    void retryRenewal();
    void postToOwner(const boost::function<void()>& call);

    ::service::ServiceRepository* mServices = nullptr;
    DO_Repository* mObjects = nullptr;
    DomainObjectCreator* mCreator = nullptr;
    SmartPtr<::service::KeyValueService> mKeyValueService;
    ObserverRepository<ObserveLocal> mLocalObservers;
    ObserverRepository<ObserveForeign> mForeignObservers;
    long mRenewal = 0;
    hx::time::RetryBackOff mRenewalRetry{"distributed entries renewal retry"};
    std::atomic<int32_t> mIdentityCounter{0};
    SmartPtr<hx::threading::ThreadInfo> mOwner;
    hx::AliveCheck mAlive;
};

} // namespace application::service
