#pragma once
// The process-wide singletons of the local domain objects, one per type word: the first
// request creates the object through the creator, binds it (back-pointers, the type word as
// identity), caches it and then runs its onCreationDone, so that an object asking for another
// one from there finds itself cached already. Owned by the domain-object repository facade and
// bound to its thread; its destruction shuts the objects down, newest first.

#include "domainmodel/DomainObject.h"
#include "policies/CallPolicy.h"
#include "service/DomainObjectCreator.h"
#include "smart_ptr/SmartPtr.h"

#include <deque>
#include <map>
#include <string>

namespace service {
class ServiceRepository;
}

namespace application::service {

class DO_Repository;

class LocalDO_Repository : public hx::SingleThreadPolicy {
public:
    LocalDO_Repository(DO_Repository* objects, ::service::ServiceRepository* services)
        : mObjects(objects), mServices(services)
    {
    }
    ~LocalDO_Repository();

    DomainObjectCreator& creator() { return mCreator; }
    // The cached object of the type word, created on the first request; empty without creator.
    SmartPtr<dm::DomainObject> instance(const std::string& typeWord);
    // The cached object of the identity, or empty; never creates.
    SmartPtr<dm::DomainObject> find(const std::string& identity) const;
    // Caches the object under its identity (the singleton of its type word) and returns it.
    SmartPtr<dm::DomainObject> add(const SmartPtr<dm::DomainObject>& object);
    // A new object of T under its type word: bound, handed each argument through its set(),
    // in order, then creation done; not cached.
    template <class T, class... Args> SmartPtr<T> create(const Args&... args)
    {
        SmartPtr<T> object(new T);
        object->bind(mServices, mObjects, object->getType());
        (object->set(args), ...);
        object->onCreationDone();
        return object;
    }

private:
    DO_Repository* mObjects;
    ::service::ServiceRepository* mServices;
    DomainObjectCreator mCreator;
    std::map<std::string, SmartPtr<dm::DomainObject>> mObjectsByType;
    std::deque<SmartPtr<dm::DomainObject>> mNewestFirst;
};

} // namespace application::service
