// The SFTP observer of one user in one session, made by the repository's operation over a
// session double and the user's OS-session resource published in the same repository: the
// offer stands exactly while the user is in the session and the resource is in sync, each
// change of it is announced once, and without a held resource there is neither an offer nor
// a logon name.
#include "domainmodel/computer/impl/ObserveUsersSFTP_AsLongAsInSession.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "support/SessionResourceDouble.h"
#include "support/UserDoubles.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace application::dm;
using test_support::TestLoggedOnUser;

namespace {

class Meeting : public Session {
public:
    void serialize(sl::Message&) const override {}
    bool isInSession(const UserIdentity& user) const override { return participants.count(user) != 0; }
    std::set<std::string> participants;
};

// The user's OS session with its SFTP server, desktop folder and logon name.
class SftpScreen : public test_support::SessionResourceDouble {
public:
    std::string desktopDirectory() const override { return desktop; }
    std::string currentLogonName() const override { return logonName; }
    std::string desktop = "/home/anna/Desktop";
    std::string logonName = "anna";
};

// Counts the observer's announcements.
class Counter : public hx::delegate::CallBack {
public:
    ~Counter() override { disconnect_all(); }
    void onChange() { ++count; }
    int count = 0;
};

class SftpWhileInSession : public ::testing::Test, public test_support::UserFixture {
protected:
    SftpWhileInSession()
    {
        run([this] {
            repository().creator().registerType<SftpScreen>();
            objects->localRepository().creator().registerType<ObserveUsersSFTP_AsLongAsInSession>();
            screen = objects->createDistributed<SftpScreen>();
            screen->sftp = Url_w_SSH_Auth("relay", 2222, "key-A");
            screen->setStateWord(DistributedDO_Base::cInSync);
            user = objects->createDistributed<TestLoggedOnUser>();
            user->windowsSessionResource(screen->getAddr());
            meeting = new Meeting;
            meeting->participants.insert(user->getAddr());
        });
        settle();
    }
    ~SftpWhileInSession() override
    {
        run([this] {
            observer.reset();
            meeting.reset();
            user.reset();
            screen.reset();
        });
    }
    // Made for the user, its first evaluations run.
    void observe()
    {
        run([this] {
            observer = objects->createObserveUsersSFTP_AsLongAsInSession(
                LastingUserDescription::createByUser(SmartPtr<User>(user.get())), SmartPtr<Session>(meeting.get()));
            ASSERT_TRUE(observer);
            observer->getChangeEvent().connect(&changes, &Counter::onChange, hx::threading::currentThreadInfo());
        });
        settle();
    }
    // One change of the session or the screen, announced; the announcements counted after it.
    int announcementsAfter(const std::function<void()>& change)
    {
        int before = 0;
        run([&] {
            before = changes.count;
            change();
        });
        settle();
        int after = 0;
        run([&] { after = changes.count; });
        return after - before;
    }

    SmartPtr<SftpScreen> screen;
    SmartPtr<TestLoggedOnUser> user;
    SmartPtr<Meeting> meeting;
    SmartPtr<ObserveUsersSFTP_AsLongAsInSession> observer;
    Counter changes;
};

TEST_F(SftpWhileInSession, TheOfferStandsOnlyWhileTheUserIsInTheSessionAndEachChangeIsAnnouncedOnce)
{
    observe();
    run([&] {
        EXPECT_TRUE(observer->isTargetAvailable());
        EXPECT_EQ(observer->target().url().getServer(), "relay");
        EXPECT_EQ(observer->desktopDirectory(), "/home/anna/Desktop");
        EXPECT_EQ(observer->loginNameOfUser(), "anna");
        EXPECT_EQ(changes.count, 1);
    });
    // Leaving, coming back, and the resource falling out of sync and back.
    struct Step {
        const char* what;
        std::function<void()> change;
        bool available;
        int announcements;
    };
    const std::vector<Step> steps{
        {"leaves", [&] { meeting->participants.clear(); meeting->notifyChange(); }, false, 1},
        {"session changes again", [&] { meeting->notifyChange(); }, false, 0},
        {"joins again", [&] { meeting->participants.insert(user->getAddr()); meeting->notifyChange(); }, true, 1},
        {"out of sync", [&] { screen->setStateWord(0u); screen->notifyChange(); }, false, 1},
        {"in sync again", [&] { screen->setStateWord(DistributedDO_Base::cInSync); screen->notifyChange(); }, true, 1},
        {"new desktop", [&] { screen->desktop = "/home/anna/Schreibtisch"; screen->notifyChange(); }, true, 1},
        {"new address", [&] { screen->sftp = Url_w_SSH_Auth("relay", 2223, "key-A"); screen->notifyChange(); }, true, 1},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(announcementsAfter(step.change), step.announcements) << step.what;
        run([&] {
            EXPECT_EQ(observer->isTargetAvailable(), step.available) << step.what;
            EXPECT_EQ(observer->desktopDirectory().empty(), !step.available) << step.what;
        });
    }
}

TEST_F(SftpWhileInSession, AChangeOfTheSshAuthenticationAloneIsTakenWithoutAnnouncement)
{
    observe();
    EXPECT_EQ(announcementsAfter([&] {
                  screen->sftp = Url_w_SSH_Auth("relay", 2222, "key-B");
                  screen->notifyChange();
              }),
              0);
    run([&] { EXPECT_EQ(observer->target().auth().getFirstKey(), "key-B"); });
}

TEST_F(SftpWhileInSession, WithoutAHeldResourceThereIsNoOfferAndNoLogonName)
{
    run([&] { user->windowsSessionResource("WindowsSessionResource~gone"); });
    observe();
    run([&] {
        EXPECT_FALSE(observer->isTargetAvailable());
        EXPECT_EQ(observer->loginNameOfUser(), "");
        EXPECT_EQ(changes.count, 0);
    });
}

} // namespace
