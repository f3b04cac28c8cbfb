// The login and identify answers decoded as the authentication client decodes them: any text
// either gives complete values or nothing, and a decoded role set holds known roles only.
#include "auth/CompanyProperties.h"

#include "presentation/ArgCoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using Company = SmartPtr<service::CompanyProperties>;
using Supporter = SmartPtr<service::SupporterDescriptionValue>;

void checkRoles(const Supporter& supporter)
{
    if (supporter && (supporter->roles & ~7u) != 0)
        std::abort();
}

void checkCompany(const Company& company)
{
    if (!company)
        return;
    for (const Supporter& supporter : company->registeredSupporters)
        checkRoles(supporter);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string answer(reinterpret_cast<const char*>(data), size);
    boost::function<void(const std::string&, const std::string&, const Supporter&, const Company&)> login =
        [](const std::string&, const std::string&, const Supporter& supporter, const Company& company) {
            checkRoles(supporter);
            checkCompany(company);
        };
    boost::function<void(const Company&)> identify = [](const Company& company) { checkCompany(company); };
    sl::OnRpcSuccess(login)(answer);
    sl::OnRpcSuccess(identify)(answer);
    return 0;
}
