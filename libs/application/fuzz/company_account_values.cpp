// Company account values from the server: any stored terms answer a text no longer than the
// limit (the empty text when they do not read), any "RegisteredSupporters" value reads as a
// list that writes back to a text reading the same, and any key reads as an available
// supporter or not, without failing.
#include "domainmodel/authentication/CompanyAccount.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    using application::dm::CompanyAccount;
    SmartPtr<CompanyAccount> account(new CompanyAccount);
    account->combine({{"CompanyAGBs~CompressedAGB_Content", text}, {"RegisteredSupporters", text}, {text, text}}, "");

    if (account->companyAGBs().size() > CompanyAccount::cMaxTermsBytes)
        std::abort();
    const CompanyAccount::SupporterList supporters = account->registeredSupporters();
    const std::string again = application::dm::ServerDO::valueText(supporters);
    CompanyAccount::SupporterList reread;
    if (!application::dm::ServerDO::readValue(again, &reread) || application::dm::ServerDO::valueText(reread) != again)
        std::abort();
    account->availableSupporterIdentities();
    account->displayNameOfRegisteredSupporter(text);
    account->AGBsAreActive();
    return 0;
}
