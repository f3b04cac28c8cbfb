#pragma once
// The identity of a company account's settings record ("CompanyAccountSettings~" and the
// account's name part); made by whoever finds the settings of an account. A plain value.

#include "domainmodel/values/Identity.h"

namespace application::dm {

class CompanyAccountSettingsIdentity : public Identity {
public:
    static constexpr const char* cTypeWord = "CompanyAccountSettings";

    CompanyAccountSettingsIdentity() = default;
    // A text with a type part before its "~" is kept whole; any other gets the type word.
    explicit CompanyAccountSettingsIdentity(const std::string& name) : Identity(cTypeWord, name) {}
    explicit CompanyAccountSettingsIdentity(const char* name) : Identity(cTypeWord, name) {}

    // The settings of the company account with this identity.
    static CompanyAccountSettingsIdentity ofCompanyAccount(const Identity& account)
    {
        return CompanyAccountSettingsIdentity(std::string(cTypeWord) + "~" + account.name());
    }
};

} // namespace application::dm
