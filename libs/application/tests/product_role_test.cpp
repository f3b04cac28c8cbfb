// The process role and the product version as the domain model keeps them.
#include "domainmodel/ProductVersion.h"
#include "domainmodel/values/ProductRole.h"

#include <gtest/gtest.h>

using application::dm::ProductRole;

namespace {

TEST(ProductRole, StartsUndefinedAndAnswersSetupRolesAndModes)
{
    SmartPtr<ProductRole> role(new ProductRole);
    EXPECT_EQ(role->getType(), "ProductRole");
    EXPECT_EQ(role->role(), melko::roleUndefined);
    EXPECT_EQ(role->privilege(), quvenal::UNDEFINED_PRIVILEGE_MODE);
    EXPECT_TRUE(role->isInstalledMode());
    EXPECT_FALSE(role->isInteractiveMode());
    EXPECT_EQ(role->setupRole(), melko::roleUndefined);

    const struct {
        melko::COMPONENT_ROLE role;
        melko::COMPONENT_ROLE setup;
    } setups[] = {{melko::guest, melko::guestSetup},         {melko::remoteHost, melko::remoteHostSetup},
                  {melko::host, melko::hostSetup},           {melko::guestSetup, melko::guestSetup},
                  {melko::unittest, melko::unittest}};
    for (const auto& row : setups) {
        role->set(row.role);
        EXPECT_EQ(role->setupRole(), row.setup) << row.role;
    }

    const struct {
        quvenal::PrivilegeOfProcess privilege;
        bool interactive;
    } privileges[] = {{quvenal::STARTED_AS_SERVICE, false},
                      {quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE, true},
                      {quvenal::STARTED_BY_SERVICE_AS_NON_INTERACTIVE, false},
                      {quvenal::STARTED_BY_USER_AS_INTERACTIVE, true}};
    for (const auto& row : privileges) {
        role->set(row.privilege);
        EXPECT_EQ(role->isInteractiveMode(), row.interactive) << row.privilege;
    }

    role->set(quvenal::FromMemStick);
    EXPECT_TRUE(role->isUSBMode());
    EXPECT_FALSE(role->isInstalledMode());
    role->set(quvenal::FromInternet);
    EXPECT_TRUE(role->isWebMode());
    EXPECT_FALSE(role->isUSBMode());
}

TEST(ProductVersion, KeepsTheFullVersionAndAnswersItsMajorNumber)
{
    SmartPtr<application::dm::ProductVersion> version(new application::dm::ProductVersion);
    EXPECT_EQ(version->getType(), "ProductVersion");
    EXPECT_EQ(version->fullVersion().asString(), melko::VersionInfo().asString());
    version->set(melko::VersionInfo(15, 0, 3, 7));
    EXPECT_EQ(version->majorVersion(), 15);
    EXPECT_EQ(version->fullVersion().asString(), "15.0.3.7");
}

} // namespace
