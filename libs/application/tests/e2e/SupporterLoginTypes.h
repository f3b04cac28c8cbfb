#pragma once
// What a client needs for a supporter's login on the test connection server: the key-value
// and authentication services, and the types the login finds or creates: the company
// account's records (a new company gets its support-case list), the authentication and the
// supporter.

#include "auth/AuthService.h"
#include "domainmodel/InquiriesImpl.h"
#include "domainmodel/authentication/AuthenticationImpl.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountName.h"
#include "domainmodel/company/AssignedComputers.h"
#include "domainmodel/company/CompanyAccountSettings.h"
#include "domainmodel/user/Supporter.h"
#include "middleware/common/KeyValueService.h"
#include "service/DO_Repository.h"
#include "service/DistributedDO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "service/ServiceRepository.h"

namespace test_support {

inline void registerLoginServices(service::ServiceRepository& repository)
{
    repository.registerType<service::KeyValueService>();
    repository.registerType<service::AuthService>();
}

inline void registerLoginTypes(application::service::DO_Repository& objects)
{
    auto records = objects.serverObjects()->creator();
    records->registerType<application::dm::CompanyAccount>();
    records->registerType<application::dm::CompanyAccountName>();
    records->registerType<application::dm::CompanyAccountSettings>();
    records->registerType<application::dm::AssignedComputers>();
    records->registerType<application::dm::InquiriesImpl>();
    objects.localRepository().creator().registerType<application::dm::AuthenticationImpl>();
    objects.distributedRepository()->creator().registerType<application::dm::Supporter>();
}

} // namespace test_support
