#pragma once
// The registry of the process's services by type name. Registering stores a factory (and an
// optional configuration function); a service is built on its first lookup, configured,
// given onCreationDone and only then entered, so a name has one service. Destruction calls
// onShutdownBegin on every created service in ascending order of type name, the network
// connection ("NetworkConnectionService") last, and drops the repository's references. Owned
// and used on one thread, without locks.

#include "policies/CallPolicy.h"
#include "service/Service.h"

#include <boost/function.hpp>

#include <map>
#include <string>

namespace service {

class ServiceRepository : public hx::SingleThreadPolicy {
public:
    using Factory = boost::function<void(SmartPtr<Service>*)>;
    using Configure = boost::function<void(Service*)>;

    // Constructs a T with its default constructor into the pointer it is given.
    template <class T> struct Creator {
        void operator()(SmartPtr<Service>* out, T*) const { *out = SmartPtr<Service>(new T); }
    };

    ServiceRepository() = default;
    ~ServiceRepository() override;

    template <class T> void registerType() { mCreators[T::cTypeName] = makeFactory<T>(); }
    template <class T> void registerType(const Configure& configure)
    {
        registerType<T>();
        mConfigurators[T::cTypeName] = configure;
    }
    // A factory of its own under a name; one that leaves the pointer empty makes the name
    // answer empty at lookup.
    void registerFactory(const std::string& name, const Factory& factory) { mCreators[name] = factory; }
    // Enters an existing service; an empty one, or a name that has a service, changes nothing.
    void registerType(const std::string& name, const SmartPtr<Service>& service);

    // The service of that name, created on first use; empty without factory.
    SmartPtr<Service> instance(const std::string& name);
    template <class T> SmartPtr<T> instance() { return SmartPtr<T>(static_cast<T*>(instance(T::cTypeName).get())); }
    // A new configured service, not entered; empty without factory.
    SmartPtr<Service> create(const std::string& name);
    // The entered service or empty; never creates.
    SmartPtr<Service> get(const std::string& name) const;

private:
    template <class T> static Factory makeFactory()
    {
        Creator<T> creator;
        return [creator](SmartPtr<Service>* out) { creator(out, static_cast<T*>(nullptr)); };
    }

    std::map<std::string, SmartPtr<Service>> mServices;
    std::map<std::string, Factory> mCreators;
    std::map<std::string, Configure> mConfigurators;
};

} // namespace service
