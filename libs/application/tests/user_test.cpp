// The user base: the life-sign rule and its view through the sync state, the owner's refresh
// on the test clock, the user record by version, names and the same-user test.
#include "domainmodel/user/LifeSignOfUser.h"
#include "presentation/JsonMessage.h"
#include "startup/VersionInfo.h"
#include "support/SteppedTimer.h"
#include "support/UserDoubles.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

using namespace application::dm;
namespace ls = application::dm::life_sign;
using test_support::TestConsoleUser;
using test_support::TestLoggedOnUser;
using test_support::UserFixture;

namespace {

TEST(UserLifeSign, TheMainValueRuleTakesTheOldMainValuesSubFlagsAlong)
{
    struct Case {
        LifeSignOfUser word;
        LifeSignOfUser main;
        LifeSignOfUser expected;
    };
    const Case cases[] = {
        {ls::AtSecureDesktop | 0x10000, ls::NotReachable, ls::NotReachable},
        {ls::NotReachable | ls::NotInSync | ls::NotPublished, ls::NotReachable,
         ls::NotReachable | ls::NotInSync | ls::NotPublished},
        {ls::AtInteractiveDesktop | ls::LoggedOff, ls::AtSecureDesktop, ls::AtSecureDesktop | ls::LoggedOff},
        {ls::NotReachable | ls::LoggedOff | ls::Restarting, ls::AtInteractiveDesktop, ls::AtInteractiveDesktop},
        {ls::NoActiveDesktop | 0x20000 | 0x40000, ls::Unconfirmed, ls::Unconfirmed},
        {ls::Unconfirmed, ls::AtInteractiveDesktop, ls::AtInteractiveDesktop},
        // Several main bits from a record are not cleared.
        {0x3, ls::NoActiveDesktop, 0x7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ls::withMain(c.word, c.main), c.expected) << std::hex << c.word << " -> " << c.main;
}

TEST(UserLifeSign, MainAndSubTests)
{
    const LifeSignOfUser gone = ls::NotReachable | ls::LoggedOff | ls::NotInSync;
    EXPECT_TRUE(User::mainLifeSignEquals(gone, ls::NotReachable));
    EXPECT_FALSE(User::mainLifeSignEquals(gone, ls::Unconfirmed));
    EXPECT_TRUE(User::subLifeSignIs(gone, ls::LoggedOff));
    EXPECT_FALSE(User::subLifeSignIs(ls::NotReachable | ls::LoggedOff, ls::LoggedOff | ls::NotInSync));
    EXPECT_FALSE(User::subLifeSignIs(gone, ls::NotReachable));
}

TEST(UserLifeSign, SyncStateDecidesWhatOthersSee)
{
    struct Case {
        uint32_t sync;
        LifeSignOfUser expected;
    };
    const Case cases[] = {
        // LoggedOff, a sub-flag of another main value, survives every change of the main value.
        {0, ls::NotReachable | ls::NotInSync | ls::NotPublished | ls::LoggedOff},
        {1, ls::NotReachable | ls::NotInSync | ls::LoggedOff},
        {3, ls::Unconfirmed | ls::LoggedOff},
        {5, ls::NotReachable | ls::NotInSync | ls::LoggedOff},
        {7, ls::AtInteractiveDesktop | ls::LoggedOff},
    };
    UserFixture fixture;
    fixture.run([&] {
        SmartPtr<TestLoggedOnUser> copy(new TestLoggedOnUser);
        copy->setSubLifeSign(ls::LoggedOff);
        for (const Case& c : cases) {
            copy->setStateWord(c.sync);
            EXPECT_EQ(copy->lifeSign(), c.expected) << "sync " << c.sync;
        }
        EXPECT_EQ(copy->storedLifeSign(), ls::AtInteractiveDesktop | ls::LoggedOff) << "the stored word stays";
        EXPECT_TRUE(copy->isAlive());
        EXPECT_TRUE(copy->canShowDialogs());
        copy->setMainLifeSign(ls::AtSecureDesktop);
        EXPECT_TRUE(copy->isAlive());
        EXPECT_FALSE(copy->canShowDialogs());
        copy->setMainLifeSign(ls::NoActiveDesktop);
        EXPECT_FALSE(copy->isAlive());
    });
}

TEST(UserRefresh, TheOwnerRefreshesAtOnceThenEverySecond)
{
    test_support::SteppedTimer timer;
    UserFixture fixture;
    fixture.run([&] { fixture.os->desktops = 0; });
    SmartPtr<TestLoggedOnUser> user = fixture.create<TestLoggedOnUser>();
    fixture.settle();
    timer.ticks(1); // the timer thread takes the new entry
    auto stored = [&] {
        LifeSignOfUser sign = 0;
        fixture.run([&] { sign = user->storedLifeSign(); });
        return sign;
    };
    EXPECT_EQ(stored(), ls::NoActiveDesktop) << "the first refresh comes without waiting";

    // Ticks of 16 ms until the stored word changes; how many it took.
    auto ticksUntilChange = [&](int most) {
        const LifeSignOfUser before = stored();
        for (int tick = 1; tick <= most; ++tick) {
            timer.ticks(1);
            fixture.settle();
            if (stored() != before)
                return tick;
        }
        return most + 1;
    };
    fixture.run([&] {
        fixture.os->desktops = 3;
        fixture.os->inputDesktop = 0;
    });
    EXPECT_LE(ticksUntilChange(63), 63) << "within a second";
    EXPECT_EQ(stored(), ls::AtSecureDesktop);

    fixture.run([&] {
        fixture.os->inputDesktop = 2;
        fixture.os->session = 9;
    });
    const int ticks = ticksUntilChange(70);
    EXPECT_GE(ticks, 62) << "one second after the last refresh, not earlier";
    EXPECT_LE(ticks, 63);
    EXPECT_EQ(stored(), ls::AtInteractiveDesktop);
    fixture.run([&] {
        EXPECT_EQ(user->windowsSessionId(), 9u);
        EXPECT_FALSE(user->isInConsoleWindowsSession());
        user.reset();
    });
}

TEST(UserRecord, FreshUsersAndTheOwnersFirstEvaluation)
{
    UserFixture fixture;
    fixture.run([&] {
        fixture.os->adminGroup = false;
        SmartPtr<TestLoggedOnUser> copy(new TestLoggedOnUser);
        EXPECT_EQ(copy->storedLifeSign(), ls::AtInteractiveDesktop);
        EXPECT_EQ(copy->windowsSessionId(), 0xFFFFFFFFu);
        EXPECT_EQ(copy->levelableState(), Levelable_by_Myself);
        EXPECT_EQ(copy->os(), melko::osUnknown);
        EXPECT_FALSE(copy->withinInquiry());
    });
    SmartPtr<TestLoggedOnUser> owner = fixture.create<TestLoggedOnUser>();
    fixture.run([&] {
        EXPECT_TRUE(owner->isMyself());
        EXPECT_EQ(owner->levelableState(), Missing_Privileges);
        EXPECT_EQ(owner->os(), melko::currentOS());
        EXPECT_EQ(owner->hostName(), "pc1");
        EXPECT_EQ(owner->logonName(), "anna");
        EXPECT_EQ(owner->computerUUID(), "ABC");
        EXPECT_EQ(owner->displayName(), "anna (pc1)");
        EXPECT_EQ(owner->logonPath(), "ABC/anna");
        owner.reset();
    });
}

TEST(UserRecord, ReadersTakeTheFieldsOfTheRecordsVersion)
{
    UserFixture fixture;
    SmartPtr<TestLoggedOnUser> owner = fixture.create<TestLoggedOnUser>();
    std::string record;
    fixture.run([&] {
        owner->set(ComputerIdentity("Computer~ABC"));
        owner->alias("Anna B.");
        owner->currentLocalComputerInquiryState(User::InquiryAssigned);
        owner->setSubLifeSign(ls::LoggedOff);
        record = owner->asJsonString();
    });
    struct Case {
        const char* version;
        bool readsHost;
        bool readsState;
    };
    for (const Case& c : {Case{"1.1", false, false}, Case{"1.2", true, false}, Case{"1.5", true, true},
                          Case{"1.8", true, true}, Case{"*", true, true}}) {
        fixture.run([&] {
            SmartPtr<TestLoggedOnUser> copy(new TestLoggedOnUser);
            copy->fromJsonString(record, c.version);
            EXPECT_EQ(copy->logonName(), "anna") << c.version;
            EXPECT_EQ(copy->alias(), "Anna B.");
            EXPECT_EQ(copy->displayName(), "Anna B.");
            EXPECT_EQ(copy->computerIdentity(), "Computer~ABC");
            EXPECT_EQ(copy->storedLifeSign(), ls::AtInteractiveDesktop | ls::LoggedOff);
            EXPECT_EQ(copy->os(), melko::currentOS());
            EXPECT_EQ(copy->windowsSessionId(), 5u);
            EXPECT_EQ(copy->hostName(), c.readsHost ? "pc1" : "");
            EXPECT_EQ(copy->currentLocalComputerInquiryState(), c.readsState ? User::InquiryAssigned : User::NoInquiry);
        });
    }
    fixture.run([&] { owner.reset(); });
}

TEST(UserRecord, ABrokenRecordChangesNothingAndAnUnknownSystemIsUnknown)
{
    UserFixture fixture;
    fixture.run([&] {
        SmartPtr<TestLoggedOnUser> copy(new TestLoggedOnUser);
        copy->fromJsonString(R"([["bob","","Computer~X","",0,"",-1,1,"","",false,"osLinux","h",0]])", "1.8");
        EXPECT_EQ(copy->logonName(), "bob");
        EXPECT_EQ(copy->os(), melko::osLinux);
        for (const char* broken : {R"([["eve","",7]])", R"([["eve"]])", "[", R"([["eve","","C","",0,"",-1,1,"","",false]])"}) {
            copy->fromJsonString(broken, "1.8");
            EXPECT_EQ(copy->logonName(), "bob") << broken;
        }
        copy->fromJsonString(R"([["bob","","Computer~X","",0,"",-1,1,"","",false,"osBeOS","h",0]])", "1.8");
        EXPECT_EQ(copy->os(), melko::osUnknown);
    });
}

TEST(UserIdentityRules, SameUserByPathOrSessionAndTypeTests)
{
    UserFixture fixture;
    fixture.run([&] {
        auto make = [](const std::string& logon, uint32_t session) {
            SmartPtr<TestLoggedOnUser> user(new TestLoggedOnUser);
            user->fromJsonString("[[\"" + logon + "\",\"\",\"Computer~ABC\",\"\",0,\"\"," + std::to_string(int32_t(session)) +
                                     ",1,\"\",\"\",false,\"osLinux\",\"h\",0]]",
                                 "1.8");
            return user;
        };
        const auto anna5 = make("anna", 5), anna6 = make("anna", 6), bob5 = make("bob", 5), bob6 = make("bob", 6);
        EXPECT_TRUE(anna5->isSameUser(anna6));
        EXPECT_TRUE(anna5->isSameUser(bob5));
        EXPECT_FALSE(anna5->isSameUser(bob6));
        EXPECT_FALSE(anna5->isSameUser(SmartPtr<User>()));
        SmartPtr<TestConsoleUser> console(new TestConsoleUser);
        EXPECT_EQ(console->logonName(), "Console");
        EXPECT_TRUE(console->isConsole());
        EXPECT_FALSE(console->isLoggedOnUser());
        EXPECT_TRUE(anna5->isLoggedOnUser());
        EXPECT_FALSE(anna5->isSupporter());
    });
}

} // namespace
