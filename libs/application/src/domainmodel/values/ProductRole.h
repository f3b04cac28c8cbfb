#pragma once
// Which component the running process is, with which privilege and in which usage mode: a
// local singleton every start sets early and the domain model asks about itself. Plain
// settings without change announcement; main thread.

#include "StartModes.h"
#include "domainmodel/DomainObject.h"
#include "startup/ProductEnums.h"

namespace application::dm {

class ProductRole : public DomainObjectTraits<1> {
public:
    static std::string type() { return "ProductRole"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }

    void set(melko::COMPONENT_ROLE role) { mRole = role; }
    void set(quvenal::PrivilegeOfProcess privilege) { mPrivilege = privilege; }
    void set(quvenal::UsageMode usageMode) { mUsageMode = usageMode; }

    melko::COMPONENT_ROLE role() const { return mRole; }
    quvenal::PrivilegeOfProcess privilege() const { return mPrivilege; }
    // The set-up component of a guest, remote host or host; every other role unchanged.
    melko::COMPONENT_ROLE setupRole() const;

    bool isUSBMode() const { return mUsageMode == quvenal::FromMemStick; }
    bool isWebMode() const { return mUsageMode == quvenal::FromInternet; }
    bool isInstalledMode() const { return mUsageMode == quvenal::UndefinedUsagemode; }
    bool isInteractiveMode() const;

private:
    melko::COMPONENT_ROLE mRole = melko::roleUndefined;
    quvenal::PrivilegeOfProcess mPrivilege = quvenal::UNDEFINED_PRIVILEGE_MODE;
    quvenal::UsageMode mUsageMode = quvenal::UndefinedUsagemode;
};

} // namespace application::dm
