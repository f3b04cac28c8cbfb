#include "domainmodel/authentication/CompanyAccountName.h"

namespace application::dm {

namespace {
const std::string cKey = "CompanyAccountName";
}

void CompanyAccountName::onShutdownBegin()
{
    disconnect_all();
    ServerDO::onShutdownBegin();
}

void CompanyAccountName::set(const CompanyAccountIdentity& identity)
{
    setPersistantKey(createKey(cKey), identity);
}

CompanyAccountIdentity CompanyAccountName::companyAccountIdentity() const
{
    return CompanyAccountIdentity(get(createKey(cKey)));
}

} // namespace application::dm
