#pragma once
// The identity of the record that turns a company ID into its account's identity
// ("CompanyAccountName~" and the company ID). A plain value.

#include "domainmodel/values/Identity.h"

namespace application::dm {

class CompanyAccountNameIdentity : public Identity {
public:
    static constexpr const char* cTypeWord = "CompanyAccountName";

    CompanyAccountNameIdentity() = default;
    static std::string typeWord() { return cTypeWord; }
    // A company ID gets the type word in front; a text that carries a type part already is
    // taken whole; an empty text is the empty identity.
    CompanyAccountNameIdentity(const std::string& companyId) : Identity(cTypeWord, companyId) {}
};

} // namespace application::dm
