#pragma once
// Creates and destroys remote-access sessions (with their session name, chat and billing-time
// meter) for the repository facade, which makes a new factory from the local repository's
// creator for every operation; the factory keeps itself alive until it has answered, later, on
// the facade's thread. Abstract: the session subsystem registers the implementation under
// "SessionFactory". Note the order: the support case comes before the configuration value.

#include "ErrorID.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/TypedIdentities.h"

#include <boost/function.hpp>

#include <string>

namespace application::dm {
class Inquiry;
class RemoteAccessConfigurationValue;
class Session;
class Supporter;
}

namespace application::service {

class SessionFactory : public dm::DomainObjectTraits<1> {
public:
    using Found = boost::function<void(const SmartPtr<dm::DomainObject>&)>;
    using Done = boost::function<void()>;
    using Failure = boost::function<void(hx::ErrorID)>;

    static std::string type() { return "SessionFactory"; }
    std::string getType() const override { return type(); }

    virtual void createSession(const SmartPtr<dm::Inquiry>& inquiry,
                               const SmartPtr<dm::RemoteAccessConfigurationValue>& configuration,
                               const SmartPtr<dm::Supporter>& supporter, const Found& success,
                               const Failure& failure) = 0;
    virtual void createSessionWithName(const SmartPtr<dm::Inquiry>& inquiry,
                                       const SmartPtr<dm::RemoteAccessConfigurationValue>& configuration,
                                       const dm::SessionNameIdentity& name, const std::string& lockCode,
                                       const dm::ChatIdentity& chat, const dm::DateTime& created,
                                       const SmartPtr<dm::Supporter>& supporter, const Found& success,
                                       const Failure& failure) = 0;
    virtual void destroy(const SmartPtr<dm::Session>& session, const Done& done, const Failure& failure) = 0;
};

} // namespace application::service
