#pragma once
// Finds the server record of this computer or allocates a new one. The supporter of this
// process asks the process's factory, a local singleton of the object repository, on the main
// thread once it is connected; both answers arrive later on that thread. Abstract: the factory
// that writes computer records on the server is registered by the builder (tests register
// their own); without one no record is ensured.

#include "ErrorID.h"
#include "domainmodel/DomainObject.h"

#include <boost/function.hpp>

namespace application::service {

class ComputerFactory : public dm::DomainObjectTraits<1> {
public:
    using Found = boost::function<void(const SmartPtr<dm::DomainObject>&)>;
    using Failure = boost::function<void(hx::ErrorID)>;

    static std::string type() { return "ComputerFactory"; }
    std::string getType() const override { return type(); }

    virtual void createOrFindComputer(const Found& found, const Failure& failure) = 0;
};

} // namespace application::service
