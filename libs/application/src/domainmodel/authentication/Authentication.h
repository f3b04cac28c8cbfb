#pragma once
// The process's single record of a supporter's login to a company account: whether one is
// logged in and what the login returned (company properties, company account identity, the
// supporter's description, the server time of the login). A local domain object made by the
// local repository on the first request; everything runs on its owner thread (the main
// thread), where every answer arrives.

#include "auth/CompanyProperties.h"
#include "auth/SupporterDescriptionValue.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/authentication/CompanyAccountIdentity.h"
#include "domainmodel/values/DateTime.h"
#include "policies/LastErrorPolicy.h"

#include <boost/function.hpp>

#include <string>

namespace application::dm {

class Authentication : public DomainObjectTraits<1>, public hx::LastErrorPolicy {
public:
    using Done = boost::function<void(hx::ErrorID)>;

    static std::string type() { return "Authentication"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }

    // Returns at once; `done` (not empty) hears 0 or the failure once, on the owner thread,
    // unless the object shuts down first. The password is passed on, never kept or logged.
    virtual void login_wAccount(const std::string& login, const std::string& password, const Done& done) = 0;
    // Sent whether logged in or not; `done` may be empty. A failed log-off ends the login too.
    virtual void logoff(const Done& done) = 0;
    // Never null; empty while logged off.
    virtual SmartPtr<::service::CompanyProperties> companyProperties() const = 0;
    // Null until the first successful login, then that of the latest one.
    virtual SmartPtr<::service::SupporterDescriptionValue> supporterConfig() const = 0;
    virtual CompanyAccountIdentity companyIdentity() const = 0;
    virtual bool isLoggedIn() const = 0;
    virtual DateTime lastLogon() const = 0;
    // The server's RPC connection is up.
    virtual bool isWorking() const = 0;
};

} // namespace application::dm
