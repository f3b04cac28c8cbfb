#pragma once
// What the logged-in account may do: its grants, several values under one name, and the
// account they belong to. A local singleton that the supporter makes after each successful
// login and hands to the company-account look-up; a new login replaces it. A plain holder:
// nothing here is checked or announced. Main thread.

#include "domainmodel/DomainObject.h"

#include <map>
#include <string>

namespace application::dm {

class AccountPrivileges : public DomainObjectTraits<1> {
public:
    using Grants = std::multimap<std::string, std::string>;

    static std::string type() { return "AccountPrivileges"; }
    std::string getType() const override { return type(); }

    // Both once, before the creation completes.
    void set(const Grants& grants) { mGrants = grants; }
    void set(const std::string& accountName) { mAccountName = accountName; }

    const Grants& grants() const { return mGrants; }
    const std::string& accountName() const { return mAccountName; }

private:
    Grants mGrants;
    std::string mAccountName;
};

} // namespace application::dm
