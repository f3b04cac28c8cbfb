#include "service/private/AssignedComputerFactory.h"

#include "domainmodel/authentication/CompanyAccount.h"

namespace application::service {

using dm::AssignedComputer;
using dm::CompanyAccount;

SmartPtr<AssignedComputerFactory> AssignedComputerFactory::create()
{
    return SmartPtr<AssignedComputerFactory>(new AssignedComputerFactory);
}

SmartPtr<AssignedComputer> AssignedComputerFactory::createAssignedComputer(
    const dm::ComputerIdentity& computerIdentity, const SmartPtr<CompanyAccount>& companyAccount,
    dm::AssignedComputers* assignedComputers, ::service::ServiceRepository& serviceRepository)
{
    SmartPtr<AssignedComputer> entry = AssignedComputer::create(computerIdentity, assignedComputers, serviceRepository);
    setupDefaultValues(entry, companyAccount);
    return entry;
}

void AssignedComputerFactory::setupDefaultValues(const SmartPtr<AssignedComputer>& entry,
                                                 const SmartPtr<CompanyAccount>& company)
{
    if (company && company->isToTurnOffLocalInputAtDefault())
        entry->setComputerIoDevicePolicy(dm::Viewable_noInput, dm::IODevicesDefault);
    else
        entry->setComputerIoDevicePolicy(dm::IODevicesDefault, dm::Viewable_noInput | dm::Blackscreen_noInput);
    // An entry preset again may hold a black screen that the company does not turn on by default.
    if (company && company->isToTurnOffMonitorAtDefault())
        entry->setComputerIoDevicePolicy(dm::Blackscreen_noInput, dm::IODevicesDefault | dm::Viewable_noInput);
    else if (entry->ioDevicesPolicy & dm::Blackscreen_noInput)
        entry->setComputerIoDevicePolicy(dm::Viewable_noInput, dm::Blackscreen_noInput);
    if (company && company->isToTurnWallpaperAtDefault())
        entry->addAnIoDevicePolicy(dm::DisableWallpaper);
    else
        entry->removeAnIoDevicePolicy(dm::DisableWallpaper);
    entry->updateInThisInAssignedComputers();

    entry->accessPolicy = !company || company->isRHAccessByPasswordDefault() ? dm::accessByPassword
                                                                             : dm::accessBySupportPermission;
    entry->updateInThisInAssignedComputers();

    entry->sessionEndPolicy = dm::NoAction;
    if (company && company->isRemoteHostUserIsLockedAtSessionEnd())
        entry->sessionEndPolicy = dm::LockUser;
    else if (company && company->isRemoteHostUserIsLoggedOutAtSessionEnd())
        entry->sessionEndPolicy = dm::LogOffUser;
    entry->updateInThisInAssignedComputers();
}

} // namespace application::service
