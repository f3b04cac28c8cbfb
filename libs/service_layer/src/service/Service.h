#pragma once
// Base of every service. A service lives in one ServiceRepository, which creates it on the
// first lookup of its type name (the name of the interface callers look up, `cTypeName` of
// that interface), sets the back-pointer, runs the type's configuration function and then
// onCreationDone; the repository's destruction calls onShutdownBegin. A service belongs to
// the thread that constructs it and reaches its siblings through instance().

#include "delegate/CallBack.h"
#include "delegate/Observable.h"
#include "policies/CallPolicy.h"
#include "smart_ptr/SmartPtr.h"

#include <string>

namespace service {

class ServiceRepository;

class Service : public hx::SingleThreadPolicy,
                public hx::delegate::CallBack,
                public hx::delegate::Observable,
                public hx::smart_ptr::Obj {
public:
    Service() = default;
    ~Service() override;

    // Overrides do their start-up work and call this one.
    virtual void onCreationDone();
    // Overrides stop timers and drop their connections and siblings, and call this one.
    virtual void onShutdownBegin();

    // The sibling registered under the name; empty before the back-pointer is set or for an
    // unknown name.
    SmartPtr<Service> instance(const std::string& name) const;
    template <class T> SmartPtr<T> instance() const { return SmartPtr<T>(static_cast<T*>(instance(T::cTypeName).get())); }

    ServiceRepository* repository() const { return mRepository; }
    void setRepository(ServiceRepository* repository) { mRepository = repository; }
    bool creationDone() const { return mCreationDone; }
    bool shutdownBegun() const { return mShutdownBegun; }

private:
    ServiceRepository* mRepository = nullptr;
    bool mCreationDone = false;
    bool mShutdownBegun = false;
};

} // namespace service
