// Lasting user descriptions: the fitting rule per strategy (with the left side's identity
// deciding first), host names, the record with its versions and name fallbacks, and the
// look-ups of a list.
#include "domainmodel/user/LastingUserDescription.h"
#include "domainmodel/user/LastingUserDescriptions.h"

#include "presentation/JsonMessage.h"

#include <gtest/gtest.h>

#include <string>

using application::dm::CompanyAccountIdentity;
using application::dm::Identity;
using application::dm::LastingUserDescription;
using application::dm::LastingUserDescriptions;
using Fields = LastingUserDescription::Fields;
using Ptr = LastingUserDescription::Ptr;

namespace {

Fields loggedOnUser(const std::string& identity, int32_t session)
{
    Fields fields;
    fields.userType = "LoggedOnUser";
    fields.logonPath = "studio/home/ann";
    fields.accountName = "ann";
    fields.computerIdentity = Identity("Computer~c1");
    fields.userIdentity = Identity(identity);
    fields.windowsSessionId = session;
    fields.strategy = application::dm::Follow_User;
    fields.os = melko::osLinux;
    return fields;
}

std::string written(const Ptr& description)
{
    SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
    description->serialize(*message);
    return message->asCompactString();
}

Ptr read(const std::string& text, const Ptr& into = new LastingUserDescription)
{
    SmartPtr<sl::JsonMessage> message(new sl::JsonMessage);
    message->reset(text);
    into->deserialize(*message);
    return into;
}

TEST(LastingDescription, FittingFollowsTheStrategyAfterTheLeftIdentity)
{
    const Ptr before = LastingUserDescription::create(loggedOnUser("H1/User~1", 7));
    const Ptr reconnected = LastingUserDescription::create(loggedOnUser("H2/User~2", 7));
    const Ptr otherSession = LastingUserDescription::create(loggedOnUser("H3/User~3", 8));
    EXPECT_TRUE(before->isSameUser(reconnected));
    EXPECT_FALSE(before->isSameUser(otherSession));
    EXPECT_FALSE(before->isSameUser(Ptr()));
    EXPECT_FALSE(LastingUserDescription::haveEqualUUIDs(before, reconnected));

    Fields console = loggedOnUser("H1/User~1", 9);
    console.strategy = application::dm::Follow_Console;
    const Ptr consoleSameIdentity = LastingUserDescription::create(console);
    EXPECT_TRUE(before->isSameUser(consoleSameIdentity)) << "equal non-empty identities decide first";
    console.userIdentity = Identity();
    const Ptr consoleWithoutIdentity = LastingUserDescription::create(console);
    EXPECT_FALSE(consoleWithoutIdentity->isSameUser(before)) << "strategies differ";
    console.logonPath = "elsewhere";
    EXPECT_TRUE(consoleWithoutIdentity->isSameUser(LastingUserDescription::create(console)));

    const CompanyAccountIdentity account("F1");
    const Ptr registered = LastingUserDescription::createByRegisteredSupporter("Ann", "ann@x", account);
    Fields live;
    live.userType = "Supporter";
    live.strategy = application::dm::Follow_Supporter;
    live.companyAccountIdentity = account;
    live.accountName = "ann@x";
    live.userIdentity = Identity("H/Supporter~s");
    EXPECT_TRUE(registered->isSameUser(LastingUserDescription::create(live)));
    live.accountName = "bob@x";
    EXPECT_FALSE(registered->isSameUser(LastingUserDescription::create(live)));
    EXPECT_TRUE(registered->isSupporter());
    EXPECT_EQ(registered->os(), melko::osDontCare);
    EXPECT_EQ(registered->uuid().size(), 15u);
    EXPECT_FALSE(registered->isSameUser(Identity())) << "an empty identity never matches";
    EXPECT_TRUE(before->isSameUser(Identity("H1/User~1")));
}

TEST(LastingDescription, HostNameEndsAtTheFirstSlashOrHash)
{
    for (const auto& [path, host] : {std::pair<std::string, std::string>{"studio/home#x", "studio"},
                                     {"studio#7/home", "studio"}, {"studio", "studio"}, {"", ""}}) {
        Fields fields;
        fields.logonPath = path;
        EXPECT_EQ(LastingUserDescription::create(fields)->hostName(), host) << path;
    }
}

TEST(LastingDescription, TheRecordRoundTripsAndOlderVersionsKeepLaterFields)
{
    const Ptr original = LastingUserDescription::create(loggedOnUser("H1/User~1", 7));
    const std::string text = written(original);
    EXPECT_EQ(text.rfind(R"([["1.2","H1/User~1",)", 0), 0u);
    const Ptr copy = read(text);
    EXPECT_EQ(written(copy), text);
    EXPECT_TRUE(LastingUserDescription::haveEqualUUIDs(original, copy));
    EXPECT_EQ(copy->userRights(), application::dm::Missing_Privileges);

    const std::string old = R"([["1.0","U","C","CompanyAccount~F","LoggedOnUser","p","d","AdminRights_Active",3,"Follow_Console","k"]])";
    const Ptr fromOld = read(old);
    EXPECT_EQ(fromOld->accountName(), "");
    EXPECT_EQ(fromOld->os(), melko::osUnknown);
    EXPECT_EQ(fromOld->strategy(), application::dm::Follow_Console);
    EXPECT_EQ(fromOld->userRights(), application::dm::AdminRights_Active);

    const Ptr any = read(R"([["*","U","C","","LoggedOnUser","p","d","",3,"nonsense","k","acc",0]])");
    EXPECT_EQ(any->accountName(), "acc");
    EXPECT_EQ(any->os(), melko::osWin32);
    EXPECT_TRUE(any->isWindowUser());
    EXPECT_EQ(any->strategy(), application::dm::Follow_User);
    EXPECT_EQ(any->userRights(), application::dm::Missing_Privileges);
}

TEST(LastingDescription, AMalformedRecordLeavesTheDescriptionAlone)
{
    const Ptr kept = LastingUserDescription::create(loggedOnUser("H1/User~1", 7));
    const std::string before = written(kept);
    for (const std::string& bad : {std::string("[]"), std::string(R"([["1.2","U"]])"), std::string(R"([[1,2,3]])"),
                                   std::string(R"([["1.2","U","C","","t","p","d","x","seven"]])")}) {
        try {
            read(bad, kept);
        } catch (const std::exception&) {
        }
        EXPECT_EQ(written(kept), before) << bad;
    }
}

TEST(LastingDescription, ListLookUpsAnswerTheFirstFit)
{
    LastingUserDescriptions list;
    list.list = {LastingUserDescription::create(loggedOnUser("", 1)),
                 LastingUserDescription::create(loggedOnUser("H/User~a", 2)),
                 LastingUserDescription::create(loggedOnUser("H/User~b", 2))};
    EXPECT_EQ(list.find(Identity("H/User~b")), list.list[2]);
    EXPECT_EQ(list.find(Identity()), list.list[0]);
    EXPECT_FALSE(list.contains(Identity("H/User~z")));
    EXPECT_EQ(list.findExact(read(written(list.list[1]))), list.list[1]);
    EXPECT_FALSE(list.findExact(Ptr()));
    EXPECT_EQ(list.findSimilar(LastingUserDescription::create(loggedOnUser("H/User~new", 2))), list.list[1]);
    EXPECT_FALSE(list.findSimilar(Ptr()));
    EXPECT_EQ(list.identities(), (std::deque<Identity>{Identity(), Identity("H/User~a"), Identity("H/User~b")}));
}

} // namespace
