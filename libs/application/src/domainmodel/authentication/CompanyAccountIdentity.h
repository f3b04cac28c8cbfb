#pragma once
// The identity of a company account's server record ("CompanyAccount~" and the account's
// name); made by the authentication from the company id of a login and read by everyone who
// finds the account. A plain value.

#include "domainmodel/values/Identity.h"

namespace application::dm {

class CompanyAccountIdentity : public Identity {
public:
    static constexpr const char* cTypeWord = "CompanyAccount";

    CompanyAccountIdentity() = default;
    // A name without "~" gets the type word in front; a text with a type part is kept whole;
    // an empty name is the empty identity.
    explicit CompanyAccountIdentity(const std::string& name) : Identity(cTypeWord, name) {}
    explicit CompanyAccountIdentity(const char* name) : Identity(cTypeWord, name) {}
};

} // namespace application::dm
