#include "startup/ProductEnums.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace melko;

namespace {

// Every row prints its name and reads back to its value.
template <class E> void expectTableRoundTrip(std::initializer_list<std::pair<int32_t, const char*>> rows)
{
    EXPECT_EQ(enumNames(E{}).table().size(), rows.size());
    for (const auto& [value, name] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(hx::toString(static_cast<E>(value)), name);
        std::istringstream in(name);
        E read = static_cast<E>(-7);
        in >> read;
        EXPECT_FALSE(in.fail());
        EXPECT_EQ(static_cast<int32_t>(read), value);
    }
}

} // namespace

TEST(ProductEnumsTest, EveryNamePrintsAndReadsBack)
{
    expectTableRoundTrip<_OS>({{0, "osWin32"}, {1, "osMacOSx"}, {2, "osLinux"}, {3, "osUnknown"}, {4, "osDontCare"}});
    expectTableRoundTrip<FLAVOUR>({{0, "debug"}, {1, "release"}, {2, "dontCare"}});
    expectTableRoundTrip<COMPONENT>({{0, "unknown"},
                                     {1, "melko_app"},
                                     {2, "flashplayer"},
                                     {4, "artifacts"},
                                     {8, "setup"},
                                     {16, "logging"},
                                     {32, "begin_custom_components"}});
    expectTableRoundTrip<COMPONENT_ROLE>({{0, "guest"},
                                          {1, "remoteHost"},
                                          {2, "host"},
                                          {3, "guestSetup"},
                                          {4, "remoteHostSetup"},
                                          {5, "hostSetup"},
                                          {6, "flashRuntime"},
                                          {7, "unittest"},
                                          {8, "roleUndefined"},
                                          {9, "roleDontCare"}});
    expectTableRoundTrip<DEMAND>({{0, "undefined"}, {1, "immediately"}, {2, "future"}, {3, "demandDontCare"}});
}

TEST(ProductEnumsTest, UnknownValuesPrintTheirNumber)
{
    EXPECT_EQ(hx::toString(static_cast<COMPONENT>(3)), "unknown COMPONENT id (3)");
    EXPECT_EQ(hx::toString(static_cast<_OS>(-1)), "unknown _OS id (-1)");
    EXPECT_EQ(hx::toString(static_cast<FLAVOUR>(3)), "unknown FLAVOUR id (3)");
    EXPECT_EQ(hx::toString(static_cast<COMPONENT_ROLE>(10)), "unknown COMPONENT_ROLE id (10)");
    EXPECT_EQ(hx::toString(static_cast<DEMAND>(-2147483647 - 1)), "unknown DEMAND id (-2147483648)");
    EXPECT_EQ(hx::toString(static_cast<_OS>(7)), "unknown _OS id (7)");
    EXPECT_EQ(hx::toString(release), "release");
}

TEST(ProductEnumsTest, MisfitOrWronglyCasedWordsFailAndKeepTheValue)
{
    for (const char* text : {"Release", "RELEASE", "1", "", "release_", "unknown FLAVOUR id (1)"}) {
        SCOPED_TRACE(text);
        std::istringstream in(text);
        FLAVOUR flavour = dontCare;
        in >> flavour;
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(flavour, dontCare);
    }
    std::istringstream in("osMacOSx osLinux");
    _OS os = osUnknown;
    in >> os;
    EXPECT_EQ(os, osMacOSx);
    EXPECT_FALSE(in.fail());
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "osLinux");
}

TEST(ProductEnumsTest, SetupRoleOfEveryRole)
{
    const std::pair<COMPONENT_ROLE, COMPONENT_ROLE> cases[] = {
        {guest, guestSetup},         {remoteHost, remoteHostSetup},
        {host, hostSetup},           {guestSetup, guestSetup},
        {remoteHostSetup, remoteHostSetup}, {hostSetup, hostSetup},
        {flashRuntime, flashRuntime}, {unittest, unittest},
        {roleUndefined, roleUndefined}, {roleDontCare, roleDontCare},
        {static_cast<COMPONENT_ROLE>(42), static_cast<COMPONENT_ROLE>(42)},
    };
    for (const auto& [role, setupRole] : cases)
        EXPECT_EQ(setupRoleFromProductRole(role), setupRole) << role;
}

TEST(ProductEnumsTest, ThisBuildRunsOnLinuxAsRelease)
{
    EXPECT_EQ(currentOS(), osLinux);
    EXPECT_EQ(currentFlavour(), release);
}
