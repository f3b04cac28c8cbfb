#pragma once
// The root of every domain object: counted, bound to the thread that constructs it, announces
// its changes to observers (Observable), carries its identity and back-pointers to the service
// repository and the object repository that created it. The creating repository sets those
// three before it calls onCreationDone, and calls onShutdownBegin when it drops the object.

#include "delegate/Observable.h"
#include "domainmodel/DO_Binder.h"
#include "smart_ptr/SmartPtr.h"

#include <cstdint>
#include <string>

namespace service {
class ServiceRepository;
}

namespace application::service {
class DO_Repository;
}

namespace application::dm {

// How an object lives: 0 root, 1 local, 2 named local composite of remote resources,
// 3 server record (ServerDO), 4 distributed (DistributedDO_Base).
enum DomainObjectBehaviour : uint32_t {};

class DomainObject : public hx::smart_ptr::Obj, public hx::delegate::Observable, public DO_Binder {
public:
    DomainObject() = default;
    ~DomainObject() override = default;

    virtual DomainObjectBehaviour getBehaviour() const { return behaviour(); }
    virtual std::string getType() const { return type(); }
    virtual std::string getIdentity() const { return mIdentity; }
    virtual std::string getVersion() const { return std::string(); }
    virtual void onCreationDone() { mCreationDone = true; }
    virtual void onShutdownBegin() { mShutdownBegun = true; }

    static DomainObjectBehaviour behaviour() { return DomainObjectBehaviour(0); }
    static std::string type() { return "unknown type"; }

    ::service::ServiceRepository* serviceRepository() const { return mServices; }
    service::DO_Repository* objectRepository() const { return mObjects; }
    bool creationDone() const { return mCreationDone; }
    bool shutdownBegun() const { return mShutdownBegun; }

    // For the creating repository only, before onCreationDone.
    void bind(::service::ServiceRepository* services, service::DO_Repository* objects, const std::string& identity)
    {
        mServices = services;
        mObjects = objects;
        mIdentity = identity;
    }

private:
    ::service::ServiceRepository* mServices = nullptr;
    service::DO_Repository* mObjects = nullptr;
    std::string mIdentity = "unknown";
    bool mCreationDone = false;
    bool mShutdownBegun = false;
};

// The base of the concrete classes: fixes the behaviour number. Concrete classes override
// getType with their type word and, where their stored form has one, getVersion.
template <uint32_t B> class DomainObjectTraits : public DomainObject {
public:
    DomainObjectBehaviour getBehaviour() const override { return DomainObjectBehaviour(B); }
    std::string getType() const override { return "DomainObjectTraits"; }
    std::string getVersion() const override { return "1.0"; }
    void onCreationDone() override { DomainObject::onCreationDone(); }
    void onShutdownBegin() override { DomainObject::onShutdownBegin(); }

    static DomainObjectBehaviour behaviour() { return DomainObjectBehaviour(B); }
};

} // namespace application::dm
