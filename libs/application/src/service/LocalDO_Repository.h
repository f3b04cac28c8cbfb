#pragma once
// The domain objects that live only in this process: a cache by identity, one singleton per
// type word (created on first use through the creator), named composites dropped once nobody
// else holds them, and a shutdown list that tells every object ever cached, newest first, that
// shutdown begins. Owned by the domain-object repository facade and bound to its thread; all of
// it is synchronous.

#include "domainmodel/DomainObject.h"
#include "domainmodel/values/Identity.h"
#include "policies/CallPolicy.h"
#include "service/DomainObjectCreator.h"
#include "smart_ptr/SmartPtr.h"

#include <deque>
#include <list>
#include <map>
#include <string>

namespace service {
class ServiceRepository;
}

namespace application::service {

class DO_Repository;

class LocalDO_Repository : public hx::SingleThreadPolicy {
public:
    using ObjectList = hx::smart_ptr::CreatePtrType<std::deque<SmartPtr<dm::DomainObject>>>;

    LocalDO_Repository(DO_Repository* objects, ::service::ServiceRepository* services)
        : mObjects(objects), mServices(services)
    {
    }
    ~LocalDO_Repository() override;

    DomainObjectCreator& creator() { return mCreator; }
    // The cached object of the type word, created, cached and started on the first request;
    // empty without creator.
    SmartPtr<dm::DomainObject> instance(const std::string& typeWord);
    // A new object of the type word and nothing else: unbound, not cached, not started.
    SmartPtr<dm::DomainObject> resolve(const std::string& typeWord);
    // Caches the object under its identity (replacing another object there) and returns it.
    SmartPtr<dm::DomainObject> add(const SmartPtr<dm::DomainObject>& object);
    bool isCached(const std::string& identity) const { return mCache.count(identity) != 0; }
    // The cached object, or empty; never creates.
    SmartPtr<dm::DomainObject> find(const std::string& identity) const;
    // The cached objects of the distinct identities, in identity order; the others left out.
    SmartPtr<ObjectList> find(const std::deque<dm::Identity>& identities) const;
    // Tells the object that shutdown begins, then takes it out of the cache.
    void remove(const SmartPtr<dm::DomainObject>& object);
    // Drops the named composites of remote resources that nobody outside holds.
    void cleanUpCache();
    void fireCreationDoneEvent(const SmartPtr<dm::DomainObject>& object);
    // Every object ever cached, newest first, is told that shutdown begins; then all go.
    void shutdown();

    // A new, bound and started T under its type word; not cached. Each argument is handed to
    // the object through its set(), in order. Empty when T's type word has no creator.
    template <class T, class... Args> SmartPtr<T> create(const Args&... args)
    {
        return create_w_name<T>(std::string(), args...);
    }
    // The same under the name (its type word for an empty name).
    template <class T, class... Args> SmartPtr<T> create_w_name(const std::string& name, const Args&... args)
    {
        SmartPtr<T> object(dynamic_cast<T*>(resolve(T::type()).get()));
        if (object) {
            configure_w_name(object, name.empty() ? object->getType() : name, args...);
            fireCreationDoneEvent(object);
        }
        return object;
    }
    template <class T, class... Args>
    void configure_w_name(const SmartPtr<T>& object, const std::string& name, const Args&... args)
    {
        if (!object)
            return;
        object->bind(mServices, mObjects, name);
        (object->set(args), ...);
    }

private:
    void putIntoCache(const SmartPtr<dm::DomainObject>& object);
    void takeOutOfCache(const SmartPtr<dm::DomainObject>& object);

    DO_Repository* mObjects;
    ::service::ServiceRepository* mServices;
    DomainObjectCreator mCreator;
    std::map<std::string, SmartPtr<dm::DomainObject>> mCache;
    std::list<SmartPtr<dm::DomainObject>> mShutdownList; // newest first
};

} // namespace application::service
