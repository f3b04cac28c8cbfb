#pragma once
// The cache and factory of server objects: creates, finds (with or without lock code, one
// identity or a list), increments and removes records of the key-value store by identity. It
// keeps one observer per identity, which subscribes to the record, owns the object once the
// store has answered and answers the waiting callers; a cached object whose record is gone
// (stale) is dropped on the next create or find. Every answer is asynchronous, never given
// inside the request. Owned by the connected domain-object repository facade; main thread
// only, no locks.

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SyncStrands.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/values/Identity.h"
#include "policies/CallPolicy.h"
#include "service/FailedKeys.h"
#include "service/ObserveServerObj.h"
#include "smart_ptr/SmartPtr.h"

#include <boost/function.hpp>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace service {
class ServiceRepository;
}

namespace application::service {

class DO_Repository;
class DomainObjectCreator;

class ServerDO_Repository : public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
    using Configure = ObserveServerObj::Configure;
    using Success = ObserveServerObj::Success;
    using Failure = ObserveServerObj::Failure;
    using Identities = std::deque<dm::Identity>;
    using ObjectList = std::deque<SmartPtr<dm::DomainObject>>;
    using CountedObjectList = hx::smart_ptr::CreatePtrType<ObjectList>;
    using Strands = hx::smart_ptr::CreatePtrType<hx::delegate::SyncStrands>;
    using ListCallback = boost::function<void(const SmartPtr<CountedObjectList>&)>;
    using MissingKeys = std::set<std::string>;
    using ListAndMissingCallback = boost::function<void(const SmartPtr<CountedObjectList>&, const MissingKeys&)>;
    using ListAndFailedCallback = boost::function<void(const SmartPtr<CountedObjectList>&, const FailedKeys&)>;
    using Incremented = boost::function<void(int)>;
    using Done = boost::function<void()>;

    // The current observer of each identity text, and every observer ever added (newest
    // first), which stay alive until the cache shuts down.
    template <class Observer> class ObserverRepository {
    public:
        void add(const std::string& key, const SmartPtr<Observer>& observer)
        {
            current[key] = observer;
            all.push_front(observer);
        }
        SmartPtr<Observer> find(const std::string& key) const
        {
            auto found = current.find(key);
            return found == current.end() ? SmartPtr<Observer>() : found->second;
        }

        std::map<std::string, SmartPtr<Observer>> current;
        std::deque<SmartPtr<Observer>> all;
    };

    ServerDO_Repository(DO_Repository* objects, ::service::ServiceRepository* services);
    ~ServerDO_Repository() override;

    // Writes the record's type word and version when needed, then subscribes; an object in
    // the cache answers at once (its lock code and configure are not looked at).
    void create(const dm::Identity& identity, const std::string& lockCode, const Configure& configure,
                const Success& success, const Failure& failure);
    void create(const dm::Identity& identity, const std::string& lockCode, const Success& success,
                const Failure& failure);
    void create(const std::string& typeWord, const std::string& name, const std::string& lockCode,
                const Configure& configure, const Success& success, const Failure& failure);
    void create(const std::string& typeWord, const std::string& name, const std::string& lockCode,
                const Success& success, const Failure& failure);
    // A record whose type word is not the type part of its identity (a computer's case list
    // lives under "Inquiries~…" with the type word "ComputerInquiries").
    void createAs(const std::string& typeWord, const dm::Identity& identity, const std::string& lockCode,
                  const Success& success, const Failure& failure);
    // T's type word; the configuration, if any, gets the new object as a T.
    template <class T> void create(const std::string& name, const std::string& lockCode, const Success& success,
                                   const Failure& failure)
    {
        create(T::type(), name, lockCode, success, failure);
    }
    template <class T>
    void create(const std::string& name, const std::string& lockCode,
                const boost::function<void(const SmartPtr<T>&)>& configure, const Success& success,
                const Failure& failure)
    {
        const Configure typed = [configure](const SmartPtr<dm::ServerDO>& object) {
            if (T* made = dynamic_cast<T*>(object.get()); made && configure)
                configure(SmartPtr<T>(made));
        };
        create(T::type(), name, lockCode, typed, success, failure);
    }

    // Subscribes to an existing record; an empty identity fails with hx_WrongName. A failed
    // find leaves no cache entry behind.
    void find(const dm::Identity& identity, const Success& success, const Failure& failure);
    void find_w_lockCode(const dm::Identity& identity, const std::string& lockCode, const Success& success,
                         const Failure& failure);
    void find(const std::string& typeWord, const std::string& name, const Success& success, const Failure& failure);
    void find_w_lockCode(const std::string& typeWord, const std::string& name, const std::string& lockCode,
                         const Success& success, const Failure& failure);
    // One answer: the objects found, in the order they arrived, each distinct identity once;
    // identities that fail are left out.
    void find(const Identities& identities, const ListCallback& done);
    // The same find, answering as well the identity texts whose failure says that the record
    // does not exist; every other failure (a time-out, a lost connection) is in neither part.
    void findWithMissing(const Identities& identities, const ListAndMissingCallback& done);
    // The same find, answering as well every identity text whose find failed, with its code.
    void findWithFailures(const Identities& identities, const ListAndFailedCallback& done);
    // Whether a failed find's code says that the store holds no such record: no record to
    // make an object of, its key removed, or the peers' "does not exist".
    static bool answersMissing(hx::ErrorID error);

    void increment(const dm::Identity& identity, const std::string& key, int delta, const Incremented& success,
                   const Failure& failure);
    // Marks the observers removed (their objects turn stale), then removes the records.
    void remove(const Identities& identities, const Done& success, const Failure& failure);
    // Every observer ever added hears shutdown; the cache is emptied. Nothing is unsubscribed.
    void shutDownCache();

    DomainObjectCreator* creator() const { return mCreator.get(); }
    // The cached object of the identity, or empty.
    SmartPtr<dm::ServerDO> findWithinCache(const dm::Identity& identity) const;
    bool withinCache(const dm::Identity& identity) const { return bool(findWithinCache(identity)); }

private:
    void init(DO_Repository* objects, ::service::ServiceRepository* services);
    void createWithTypeWord(const std::string& typeWord, const dm::Identity& identity, const std::string& lockCode,
                            const Configure& configure, const Success& success, const Failure& failure);
    // Erases the entry of an identity whose cached object is stale.
    void dropStaleEntry(const dm::Identity& identity);
    void tryCreateAndSubscribeAtStore(const std::string& typeWord, const dm::Identity& identity,
                                      const std::string& lockCode, const Configure& configure, const Success& success, const Failure& failure);
    void tryFindAndSubscribeAtStore(const dm::Identity& identity, const std::string& lockCode,
                                    const Success& success, const Failure& failure);
    SmartPtr<ObserveServerObj> observeCreatedServerObj(const std::string& typeWord, const dm::Identity& identity);
    SmartPtr<ObserveServerObj> observeFoundServerObj(const dm::Identity& identity);
    // Lets the failed observer go while it is still the identity's current one and has not
    // subscribed again for a find that joined it since. The observer is only compared: its
    // waiters hold this call, so a reference would keep it for good.
    void onFindFailed(hx::ErrorID error, const dm::Identity& identity, const ObserveServerObj* observer,
                      const Failure& failure);
    void onDO_Found(const SmartPtr<dm::DomainObject>& object, const SmartPtr<Strands>& strands,
                    const std::string& key, const ListAndFailedCallback& done,
                    const SmartPtr<CountedObjectList>& list, const std::shared_ptr<FailedKeys>& failed);
    void onNotFound(hx::ErrorID error, const SmartPtr<Strands>& strands, const std::string& key,
                    const ListAndFailedCallback& done, const SmartPtr<CountedObjectList>& list,
                    const std::shared_ptr<FailedKeys>& failed);
    static void closeStrand(const SmartPtr<Strands>& strands, const std::string& key,
                            const ListAndFailedCallback& done, const SmartPtr<CountedObjectList>& list,
                            const std::shared_ptr<FailedKeys>& failed);
    static ::service::KeyValueService::NameList keys(const Identities& identities);
    void remove_local(const Identities& identities);
    void remove_on_server(const Identities& identities, const Done& success, const Failure& failure);
    SmartPtr<::service::KeyValueService> keyValues() const;

    ::service::ServiceRepository* mServices = nullptr;
    DO_Repository* mObjects = nullptr;
    std::unique_ptr<DomainObjectCreator> mCreator;
    ObserverRepository<ObserveServerObj> mObservers;
};

} // namespace application::service
