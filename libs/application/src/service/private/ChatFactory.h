#pragma once
// Creates, finds and destroys chats for the repository facade. The facade makes a new factory
// from the local repository's creator for every operation and drops its own reference on
// return; the factory keeps itself alive until it has answered, later, on the facade's
// thread. Abstract: the session subsystem registers the implementation under "ChatFactory".

#include "ErrorID.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/Identity.h"

#include <boost/function.hpp>

namespace application::service {

class ChatFactory : public dm::DomainObjectTraits<1> {
public:
    using Found = boost::function<void(const SmartPtr<dm::DomainObject>&)>;
    using Done = boost::function<void()>;
    using Failure = boost::function<void(hx::ErrorID)>;

    static std::string type() { return "ChatFactory"; }
    std::string getType() const override { return type(); }

    virtual void create(const Found& success, const Failure& failure) = 0;
    virtual void find(const dm::Identity& chat, const Found& success, const Failure& failure) = 0;
    virtual void destroy(const SmartPtr<dm::DomainObject>& chat, const Done& done, const Failure& failure) = 0;
};

} // namespace application::service
