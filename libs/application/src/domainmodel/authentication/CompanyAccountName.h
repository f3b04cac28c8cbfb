#pragma once
// The server record that turns a company ID into the identity of its company account: one
// persistent key "CompanyAccountName" holding the account's identity text as it is (not
// JSON). Created and configured by the company-account factory, found by the repository on
// the way from a company ID to the account. Owner thread (main thread) only.

#include "domainmodel/ServerDO.h"
#include "domainmodel/authentication/CompanyAccountIdentity.h"

namespace application::dm {

class CompanyAccountName : public ServerDO {
public:
    static std::string type() { return "CompanyAccountName"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }
    void onShutdownBegin() override;

    virtual void set(const CompanyAccountIdentity& identity);
    // Built from the stored text; the empty identity when the key is absent.
    virtual CompanyAccountIdentity companyAccountIdentity() const;
};

} // namespace application::dm
