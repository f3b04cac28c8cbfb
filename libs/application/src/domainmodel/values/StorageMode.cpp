#include "domainmodel/values/StorageMode.h"

namespace application::dm {

namespace {

constexpr StorageMode cModeOne = static_cast<StorageMode>(1);
constexpr StorageMode cModeThree = static_cast<StorageMode>(3);

} // namespace

UserStorage UserStorage::create(quvenal::PrivilegeOfProcess privilege)
{
    const bool interactive =
        privilege == quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE || privilege == quvenal::STARTED_BY_USER_AS_INTERACTIVE;
    return UserStorage{interactive ? cModeThree : cModeOne};
}

GlobalStorage GlobalStorage::create(quvenal::PrivilegeOfProcess privilege)
{
    const bool byService = privilege == quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE ||
                           privilege == quvenal::STARTED_BY_SERVICE_AS_NON_INTERACTIVE;
    return GlobalStorage{byService ? cModeThree : cModeOne};
}

} // namespace application::dm
