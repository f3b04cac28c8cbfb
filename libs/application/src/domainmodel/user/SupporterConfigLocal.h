#pragma once
// The configuration of a supporter acting as local administrator: name, e-mail address and
// phone number live in the per-user settings of the process's configuration object, taken
// from the repository anew on every call; each change announcement of the configuration is
// passed on. The role is always localAdmin.

#include "domainmodel/user/SupporterConfig.h"

namespace application::service {
class DO_Repository;
}

namespace application::dm {

class Configuration;

class SupporterConfigLocal : public SupporterConfig {
public:
    SupporterConfigLocal(application::service::DO_Repository& objects, const std::string& accountName);

    std::string accountName() const override { return mAccountName; }
    std::string email() const override;
    std::string name() const override;
    std::string phone() const override;
    void email(const std::string& email) const override;
    void name(const std::string& name) const override;
    void phone(const std::string& phone) const override;
    int32_t authRole() const override;
    bool isLocalAdmin() const override { return true; }

private:
    SmartPtr<Configuration> configuration() const;

    application::service::DO_Repository& mObjects;
    std::string mAccountName;
};

} // namespace application::dm
