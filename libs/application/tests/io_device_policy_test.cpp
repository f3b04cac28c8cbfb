// The names of the IO-device policy flags, printed and parsed, and the kinds of user identity.
#include "domainmodel/computer/ComputerIODevicesPolicy.h"
#include "domainmodel/values/TypedIdentities.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace application::dm;

namespace {

std::string printed(int32_t value)
{
    std::ostringstream text;
    text << static_cast<ComputerIODevicesPolicy>(value);
    return text.str();
}

} // namespace

TEST(IoDevicePolicy, PrintsTheNameOfExactlyOneFlagOnly)
{
    const std::pair<int32_t, std::string> cases[] = {
        {1, "IODevicesDefault"},
        {2, "Viewable_noInput"},
        {4, "Blackscreen_noInput"},
        {16, "DisableWallpaper"},
        {32, "DisableEffects"},
        {8, "unknown ComputerIODevicesPolicy id (8)"},
        {18, "unknown ComputerIODevicesPolicy id (18)"},
        {0, "unknown ComputerIODevicesPolicy id (0)"},
        {-1, "unknown ComputerIODevicesPolicy id (-1)"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(printed(value), text) << value;
    EXPECT_EQ(cComputerIODevicesPolicy2String.size(), 5u);
}

TEST(IoDevicePolicy, ParsesOneExactNameAndFailsOnAnyOther)
{
    for (const auto& [value, name] : cComputerIODevicesPolicy2String) {
        std::istringstream text(name);
        ComputerIODevicesPolicy read = DisableEffects;
        text >> read;
        EXPECT_FALSE(text.fail()) << name;
        EXPECT_EQ(read, value);
    }
    for (const char* bad : {"blackscreen_noinput", "Viewable_noInput|DisableWallpaper", "18", ""}) {
        std::istringstream text(bad);
        ComputerIODevicesPolicy read = DisableWallpaper;
        text >> read;
        EXPECT_TRUE(text.fail()) << bad;
        EXPECT_EQ(read, DisableWallpaper) << bad;
    }
    std::istringstream twoWords("Blackscreen_noInput DisableEffects");
    ComputerIODevicesPolicy first = IODevicesDefault;
    twoWords >> first;
    EXPECT_EQ(first, Blackscreen_noInput) << "one word per read";
}

TEST(IoDevicePolicy, EveryUserIdentityKindAnswersTheUserIdentityTypeAndVersion)
{
    const UserIdentity plain("LoggedOnUser~anna");
    const LoggedOnUserIdentity loggedOn("LoggedOnUser~anna");
    const ConsoleUserIdentity console("ConsoleUser~anna");
    for (const UserIdentity* identity : {&plain, static_cast<const UserIdentity*>(&loggedOn),
                                         static_cast<const UserIdentity*>(&console)}) {
        EXPECT_EQ(identity->getType(), "UserIdentity");
        EXPECT_EQ(identity->getVersion(), "1.0");
    }
    EXPECT_EQ(console, "ConsoleUser~anna");
    EXPECT_EQ(console.name(), "anna");
}
