#pragma once
// Finds or creates the company account of a supporter who has just logged in: for a local
// administrator from the company identity alone, for a team account also from the company
// properties of the login (which the account takes over). The supporter asks the process's
// factory, a local singleton of the object repository, on the main thread; both answers
// arrive later on that thread. Abstract: the factory that configures new accounts and their
// name records on the server is registered by the builder (tests register their own).

#include "auth/CompanyProperties.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/authentication/CompanyAccount.h"

#include <boost/function.hpp>

namespace application::service {

class CompanyAccountFactory : public dm::DomainObjectTraits<1> {
public:
    using Found = boost::function<void(const SmartPtr<dm::CompanyAccount>&)>;
    using Failure = boost::function<void(hx::ErrorID)>;

    static std::string type() { return "CompanyAccountFactory"; }
    std::string getType() const override { return type(); }

    virtual void createOrFindCompanyAccountForLocalAdmin(const dm::CompanyAccountIdentity& company,
                                                         const Found& found, const Failure& failure) = 0;
    virtual void createOrFindCompanyAccountForTeamAdmin(const SmartPtr<::service::CompanyProperties>& properties,
                                                        const dm::CompanyAccountIdentity& company, const Found& found,
                                                        const Failure& failure) = 0;
};

} // namespace application::service
