#pragma once
// The configuration of a supporter whose description the server delivered with the login:
// every getter reads the shared description anew (its account name is the e-mail address);
// the setters change nothing and nothing is announced.

#include "auth/SupporterDescriptionValue.h"
#include "domainmodel/user/SupporterConfig.h"

namespace application::dm {

class SupporterConfigCloud : public SupporterConfig {
public:
    // description must not be null.
    explicit SupporterConfigCloud(const SmartPtr<::service::SupporterDescriptionValue>& description)
        : mDescription(description)
    {
    }

    std::string accountName() const override { return email(); }
    std::string email() const override { return mDescription->accountName; }
    std::string name() const override { return mDescription->displayName; }
    std::string phone() const override { return mDescription->phone; }
    void email(const std::string&) const override {}
    void name(const std::string&) const override {}
    void phone(const std::string&) const override {}
    int32_t authRole() const override { return static_cast<int32_t>(mDescription->roles); }
    bool isLocalAdmin() const override { return false; }

private:
    SmartPtr<::service::SupporterDescriptionValue> mDescription;
};

} // namespace application::dm
