#pragma once
// What a supporter's client on the test connection server needs to log in: the services of
// the login and the key-value store, the company account's records (a new company gets its
// support-case list and archive), the authentication and the supporter object itself.

#include "auth/AuthService.h"
#include "domainmodel/authentication/AuthenticationImpl.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountName.h"
#include "domainmodel/company/AssignedComputers.h"
#include "domainmodel/company/CompanyAccountSettings.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/user/Supporter.h"
#include "middleware/common/KeyValueService.h"
#include "service/DO_Repository.h"
#include "service/DistributedDO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "service/ServiceRepository.h"

namespace test_support {

inline void registerSupporterLoginServices(service::ServiceRepository& repository)
{
    repository.registerType<service::KeyValueService>();
    repository.registerType<service::AuthService>();
}

inline void registerSupporterLoginTypes(application::service::DO_Repository& objects)
{
    auto& records = *objects.serverObjects()->creator();
    records.registerType<application::dm::CompanyAccount>();
    records.registerType<application::dm::CompanyAccountName>();
    records.registerType<application::dm::CompanyAccountSettings>();
    records.registerType<application::dm::AssignedComputers>();
    records.registerType<application::dm::InquiriesImpl>();
    records.registerType<application::dm::InquiriesArchive>();
    objects.localRepository().creator().registerType<application::dm::AuthenticationImpl>();
    objects.distributedRepository()->creator().registerType<application::dm::Supporter>();
}

} // namespace test_support
