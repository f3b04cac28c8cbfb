// The description of a signed-on user: made from a live user by the signing process, and its
// record read back in each of its versions, as the computer record stores it.
#include "domainmodel/ServerDO.h"
#include "domainmodel/user/TemporaryUserDescription.h"
#include "support/UserDoubles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

using application::dm::DateTime;
using application::dm::ServerDO;
using application::dm::TemporaryUserDescription;

namespace {

const DateTime cMade(1765792800, 250);

// A record as an older or newer writer stores it: the version text and as many of the ten
// fields as that writer knew.
struct WrittenRecord : hx::smart_ptr::Obj {
    void serialize(sl::Message& message) const
    {
        sl::Message::WriteComplexType complex(message, "AssignedComputer");
        message.WriteString(version);
        message.WriteString("LoggedOnUser~anna@pc1");
        message.WriteString("WindowsSessionResource~7");
        message.WriteSignedInt(2);
        message.WriteSignedInt(7);
        if (fields > 5)
            message.WriteString("LoggedOnUser");
        if (fields > 6)
            message.WriteString("anna");
        if (fields > 7)
            message.WriteString(roleName);
        if (fields > 8) {
            message.WriteUnsignedLong(4711);
            message.WriteString(cMade.toISO8601_w_MS());
        }
    }
    void deserialize(sl::Message&) {}

    std::string version;
    int fields = 10;
    std::string roleName = "remoteHost";
};

TemporaryUserDescription read(const WrittenRecord& record, bool* readable = nullptr)
{
    TemporaryUserDescription description;
    const bool ok = ServerDO::readValue(ServerDO::valueText(record), &description);
    if (readable)
        *readable = ok;
    return description;
}

} // namespace

TEST(TemporaryUserDescription, EachVersionReadsTheFieldsItHasAndLeavesTheOthersFresh)
{
    struct Case {
        const char* version;
        int fields;
        const char* userType;
        const char* logonName;
        melko::COMPONENT_ROLE role;
        bool stamped; // process id and time
    };
    const Case cases[] = {
        {"1.0", 5, "", "", melko::roleUndefined, false},
        {"1.1", 6, "LoggedOnUser", "", melko::roleUndefined, false},
        {"1.2", 7, "LoggedOnUser", "anna", melko::roleUndefined, false},
        {"1.3", 8, "LoggedOnUser", "anna", melko::remoteHost, false},
        {"1.4", 10, "LoggedOnUser", "anna", melko::remoteHost, true},
        {"*", 10, "LoggedOnUser", "anna", melko::remoteHost, true},
    };
    for (const Case& c : cases) {
        WrittenRecord record;
        record.version = c.version;
        record.fields = c.fields;
        bool readable = false;
        const TemporaryUserDescription description = read(record, &readable);
        ASSERT_TRUE(readable) << c.version;
        EXPECT_EQ(description.userIdentity, "LoggedOnUser~anna@pc1") << c.version;
        EXPECT_EQ(description.resourceIdentity, "WindowsSessionResource~7");
        EXPECT_EQ(description.levelableState, 2);
        EXPECT_EQ(description.windowsSessionId, 7);
        EXPECT_EQ(description.userType, c.userType) << c.version;
        EXPECT_EQ(description.logonName, c.logonName) << c.version;
        EXPECT_EQ(description.role, c.role) << c.version;
        EXPECT_EQ(description.processId, c.stamped ? 4711u : TemporaryUserDescription::cUnknownProcess) << c.version;
        EXPECT_EQ(description.creationTime, c.stamped ? cMade : DateTime()) << c.version;
    }
}

TEST(TemporaryUserDescription, AnUnknownOrEmptyRoleNameReadsAsUndefined)
{
    for (const char* name : {"", "RemoteHost", "superuser", "1"}) {
        WrittenRecord record;
        record.version = "1.4";
        record.roleName = name;
        EXPECT_EQ(read(record).role, melko::roleUndefined) << name;
    }
    WrittenRecord guest;
    guest.version = "1.4";
    guest.roleName = "guestSetup";
    EXPECT_EQ(read(guest).role, melko::guestSetup);
}

TEST(TemporaryUserDescription, ARecordShorterThanItsVersionSaysDoesNotRead)
{
    WrittenRecord record;
    record.version = "1.4";
    record.fields = 7;
    TemporaryUserDescription description;
    description.logonName = "before";
    EXPECT_FALSE(ServerDO::readValue(ServerDO::valueText(record), &description));
    EXPECT_EQ(description.logonName, "before");
}

TEST(TemporaryUserDescription, WritesAllTenFieldsAsVersion14AndReadsThemBack)
{
    TemporaryUserDescription written;
    written.userIdentity = "ConsoleUser~bob@pc2";
    written.windowsSessionId = -3;
    written.processId = 0x1234567890ull;
    written.levelableState = 3;
    written.resourceIdentity = "WindowsSessionResource~1";
    written.userType = "ConsoleUser";
    written.logonName = "bob";
    written.role = melko::hostSetup;
    written.creationTime = cMade;
    const std::string text = ServerDO::valueText(written);
    EXPECT_EQ(text, ServerDO::valueText(SmartPtr<TemporaryUserDescription>(new TemporaryUserDescription(written))))
        << "a counted description is stored as its record";
    EXPECT_EQ(text, "[[\"1.4\",\"ConsoleUser~bob@pc2\",\"WindowsSessionResource~1\",3,-3,\"ConsoleUser\",\"bob\","
                    "\"hostSetup\",78187493520,\"" + cMade.toISO8601_w_MS() + "\"]]");

    TemporaryUserDescription back;
    ASSERT_TRUE(ServerDO::readValue(text, &back));
    EXPECT_EQ(back.userIdentity, written.userIdentity);
    EXPECT_EQ(back.windowsSessionId, -3);
    EXPECT_EQ(back.processId, written.processId);
    EXPECT_EQ(back.levelableState, 3);
    EXPECT_EQ(back.resourceIdentity, written.resourceIdentity);
    EXPECT_EQ(back.userType, "ConsoleUser");
    EXPECT_EQ(back.logonName, "bob");
    EXPECT_EQ(back.role, melko::hostSetup);
    EXPECT_EQ(back.creationTime, cMade);
}

TEST(TemporaryUserDescription, IsMadeFromTheUserWithTheRoleAndIdOfTheSigningProcess)
{
    test_support::UserFixture fixture;
    fixture.run([&] {
        fixture.os->session = 9;
        fixture.os->adminRights = true;
    });
    SmartPtr<test_support::TestLoggedOnUser> user = fixture.create<test_support::TestLoggedOnUser>();
    fixture.run([&] {
        user->logonName("carla");
        SmartPtr<TemporaryUserDescription> description =
            TemporaryUserDescription::create(*fixture.services, user, melko::unittest);
        EXPECT_EQ(description->userIdentity, user->userIdentity());
        EXPECT_EQ(description->windowsSessionId, 9);
        EXPECT_EQ(description->levelableState, static_cast<int32_t>(user->levelableState()));
        EXPECT_EQ(description->resourceIdentity, user->resourceIdentity());
        EXPECT_EQ(description->userType, "LoggedOnUser");
        EXPECT_EQ(description->logonName, "carla");
        EXPECT_EQ(description->role, melko::unittest);
        EXPECT_EQ(description->processId, static_cast<uint64_t>(::getpid()));
        user.reset();
    });
}
