#include "domainmodel/user/SupporterConfigLocal.h"

#include "auth/SupporterRole.h"
#include "domainmodel/config/Configuration.h"
#include "service/DO_Repository.h"

namespace application::dm {

SupporterConfigLocal::SupporterConfigLocal(application::service::DO_Repository& objects, const std::string& accountName)
    : mObjects(objects), mAccountName(accountName)
{
    if (const SmartPtr<Configuration> settings = configuration()) {
        settings->getChangeEvent().connect(this, &SupporterConfigLocal::notifyChange,
                                           hx::threading::currentThreadInfo());
        settings->notifyChange();
    }
}

SmartPtr<Configuration> SupporterConfigLocal::configuration() const
{
    return mObjects.instance<Configuration>();
}

std::string SupporterConfigLocal::email() const
{
    const SmartPtr<Configuration> settings = configuration();
    return settings ? settings->getSupporterEmail() : std::string();
}

std::string SupporterConfigLocal::name() const
{
    const SmartPtr<Configuration> settings = configuration();
    return settings ? settings->getUserAlias() : std::string();
}

std::string SupporterConfigLocal::phone() const
{
    const SmartPtr<Configuration> settings = configuration();
    return settings ? settings->getSupporterPhoneNumber() : std::string();
}

void SupporterConfigLocal::email(const std::string& email) const
{
    if (const SmartPtr<Configuration> settings = configuration())
        settings->setSupporterEmail(email);
}

void SupporterConfigLocal::name(const std::string& name) const
{
    if (const SmartPtr<Configuration> settings = configuration())
        settings->setUserAlias(name);
}

void SupporterConfigLocal::phone(const std::string& phone) const
{
    if (const SmartPtr<Configuration> settings = configuration())
        settings->setSupporterPhoneNumber(phone);
}

int32_t SupporterConfigLocal::authRole() const
{
    return ::service::localAdmin;
}

} // namespace application::dm
