// The local computer: its record found once at a time, the users it signs on and off with
// the login session, the clean-up of entries whose process died, the passwords and the
// remote-access permission copied into the record, the hot key and ad-hoc sessions by role.
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputerAsSource.h"
#include "domainmodel/computer/impl/LocalComputerImpl.h"
#include "domainmodel/computer/impl/UserEntryCleanup.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/user/TemporaryUserDescription.h"
#include "domainmodel/values/ProductRole.h"
#include "doubles/ConfigurationDouble.h"
#include "service/private/ComputerFactory.h"
#include "support/SFTP_ServerServiceDouble.h"
#include "support/SteppedTimer.h"
#include "support/UserDoubles.h"
#include "time/RetryBackOff.h"
#include "time/TestClock.h"
#include "time/TimeOutTimer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

using application::dm::Computer;
using application::dm::ConsoleUser;
using application::dm::LocalComputer;
using application::dm::LocalComputerImpl;
using application::dm::LoggedOnUser;
using application::dm::ProductRole;
using application::dm::ServerDO;
using application::dm::TemporaryUserDescription;
using application::dm::UserEntryCleanup;

namespace {

// Answers each lookup with the test's record on a later turn, or holds it until told.
class ComputerFactoryDouble : public application::service::ComputerFactory {
public:
    void createOrFindComputer(const Found& found, const Failure& failure) override
    {
        ++lookups;
        pending.push_back({found, failure});
        if (!hold)
            answerAll();
    }
    void answerAll()
    {
        for (const auto& [found, failure] : pending) {
            if (error)
                failure(error);
            else
                found(SmartPtr<application::dm::DomainObject>(record.get()));
        }
        pending.clear();
    }

    SmartPtr<Computer> record;
    hx::ErrorID error = hx::NoError;
    bool hold = false;
    int lookups = 0;
    std::vector<std::pair<Found, Failure>> pending;
};

// Public, so that the tables by role can make one fixture per case.
class LocalComputerTest : public test_support::UserFixture, public ::testing::Test {
public:
    // The local computer of a process with the role; the factory answers at once unless held.
    void make(melko::COMPONENT_ROLE role = melko::remoteHost, bool holdLookup = false)
    {
        run([&] {
            auto& local = objects->localRepository();
            local.creator().registerType<ProductRole>();
            local.add(objects->createLocalSingleton<ProductRole>(role));
            local.creator().registerType<test_support::ConfigurationDouble>();
            local.creator().registerType<LocalComputerImpl>();
            configuration = objects->instance<test_support::ConfigurationDouble>();
            record = new Computer;
            record->bind(services, objects, "Computer~ABC");
            record->onCreationDone();
            factory = new ComputerFactoryDouble;
            factory->record = record;
            factory->hold = holdLookup;
            local.configure_w_name(factory, ComputerFactoryDouble::type());
            local.add(factory);
            computer = objects->instance<LocalComputerImpl>();
        });
        settle();
    }
    void TearDown() override
    {
        run([&] {
            if (computer)
                computer->onShutdownBegin();
            computer.reset();
            if (record)
                record->onShutdownBegin();
            record.reset();
            factory.reset();
            configuration.reset();
        });
    }
    void passMs(int ms)
    {
        stepped.ticks(ms / 16 + 1);
        settle();
    }
    std::vector<std::string> signedOn()
    {
        std::vector<std::string> all;
        run([&] {
            for (const auto& identity : record->allUsersIdentities())
                all.push_back(identity);
        });
        return all;
    }
    template <class R> R ask(const std::function<R()>& question)
    {
        R answer{};
        run([&] { answer = question(); });
        return answer;
    }

    test_support::SteppedTimer stepped;
    SmartPtr<LocalComputerImpl> computer;
    SmartPtr<Computer> record;
    SmartPtr<ComputerFactoryDouble> factory;
    SmartPtr<test_support::ConfigurationDouble> configuration;
};

TEST_F(LocalComputerTest, BeforeTheRecordIsFoundItAnswersEmptyAndSignsNobodyOn)
{
    make(melko::remoteHost, true);
    passMs(1000);
    run([&] {
        EXPECT_FALSE(computer->computer());
        EXPECT_EQ(computer->displayName(), "");
        EXPECT_EQ(computer->validDisplayName(), " - ");
        EXPECT_FALSE(computer->loggedOnUserPtr());
        EXPECT_FALSE(computer->consoleUserPtr());
        EXPECT_FALSE(computer->isAdHocSessionForbidden());
    });
    EXPECT_TRUE(signedOn().empty());
}

TEST_F(LocalComputerTest, TheLoginSessionDecidesWhichUsersAreSignedOn)
{
    struct Case {
        const char* what;
        uint32_t desktops;
        uint32_t consoleSession;
        bool loggedOn;
        bool console;
    };
    const std::vector<Case> cases = {
        {"user desktop in the console session", 3, 5, true, true},
        {"login window in the console session", 1, 5, false, true},
        {"login window outside the console session", 1, 7, false, false},
        {"user desktop outside the console session", 3, 7, true, false},
        {"no desktop", 0, 5, false, false},
    };
    make();
    for (const Case& c : cases) {
        run([&] {
            os->desktops = c.desktops;
            os->consoleSession = c.consoleSession;
        });
        passMs(1000);
        run([&] {
            EXPECT_EQ(bool(computer->loggedOnUserPtr()), c.loggedOn) << c.what;
            EXPECT_EQ(bool(computer->consoleUserPtr()), c.console) << c.what;
            EXPECT_EQ(record->allUsersIdentities().size(), size_t(c.loggedOn) + size_t(c.console)) << c.what;
            EXPECT_EQ(computer->displayName(), "ABC");
        });
    }
}

TEST_F(LocalComputerTest, TheSameUserObjectIsSignedOnAgainWhenTheDesktopReturnsOrTheEntryWentAway)
{
    make();
    const auto user = ask<SmartPtr<LoggedOnUser>>([&] { return computer->loggedOnUserPtr(); });
    ASSERT_TRUE(user);
    run([&] { os->desktops = 1; });
    passMs(1000);
    run([&] { EXPECT_FALSE(computer->loggedOnUserPtr()); });
    EXPECT_EQ(signedOn().size(), 1u) << "only the console user";
    run([&] { os->desktops = 3; });
    passMs(1000);
    run([&] { EXPECT_EQ(computer->loggedOnUserPtr(), user); });
    EXPECT_EQ(signedOn().size(), 2u);

    // An entry lost from the record (expired, or pruned) comes back with the next tick.
    run([&] { record->signOff(user); });
    EXPECT_EQ(signedOn().size(), 1u);
    passMs(1000);
    EXPECT_EQ(signedOn().size(), 2u);
    run([&] { EXPECT_EQ(computer->loggedOnUserPtr(), user); });
}

// A process of this test that stays until it is killed.
pid_t startSleeper()
{
    pid_t pid = -1;
    char sleep[] = "sleep";
    char seconds[] = "600";
    char* argv[] = {sleep, seconds, nullptr};
    EXPECT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);
    return pid;
}

TEST_F(LocalComputerTest, AnEntryOfADeadProcessLeavesTheRecordAtTheNextCleanUp)
{
    make();
    const pid_t other = startSleeper();
    ASSERT_GT(other, 0);
    run([&] {
        TemporaryUserDescription description;
        description.userIdentity = "LoggedOnUser~other";
        description.userType = "LoggedOnUser";
        description.processId = static_cast<uint64_t>(other);
        record->setExpiringKey(ServerDO::createKey("TemporaryUserDescription", "other"),
                               ServerDO::valueText(description));
    });
    passMs(LocalComputerImpl::cCleanupPeriodMs);
    EXPECT_EQ(signedOn().size(), 3u) << "the other process still runs";

    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    passMs(LocalComputerImpl::cCleanupPeriodMs);
    const std::vector<std::string> left = signedOn();
    EXPECT_EQ(left.size(), 2u) << "this process's own users stay";
    for (const auto& identity : left)
        EXPECT_NE(identity, "LoggedOnUser~other");
}

TEST_F(LocalComputerTest, AnEmptyProcessListRemovesNothing)
{
    make();
    run([&] {
        UserEntryCleanup::run(*record, hx::threading::ProcessList());
        EXPECT_EQ(record->allUsersIdentities().size(), 2u);
        UserEntryCleanup::run(*record, hx::threading::ProcessList{hx::threading::ProcessInfo()});
        EXPECT_TRUE(record->allUsersIdentities().empty()) << "a list without this process";
    });
}

TEST_F(LocalComputerTest, PasswordsAreCopiedAsStoredAndThePermissionOnlyOnAConfigurationChange)
{
    make(melko::remoteHost, true);
    run([&] {
        configuration->computerPassword = {"hash-1", "salt-1"};
        configuration->settingsPassword = {"hash-2", "salt-2"};
        configuration->allowRemoteAccess = true;
        record->setRemoteAccessPolicy(Computer::RemoteAccessForbidden);
        factory->answerAll();
    });
    settle();
    run([&] {
        EXPECT_EQ(record->computerAccessPassword(), Computer::PasswordPair("hash-1", "salt-1"));
        EXPECT_EQ(record->settingsAccessPassword(), Computer::PasswordPair("hash-2", "salt-2"));
        EXPECT_EQ(record->getRemoteAccessPolicy(), Computer::RemoteAccessForbidden) << "finding keeps the old value";
        configuration->notifyChange();
    });
    settle();
    run([&] {
        EXPECT_EQ(record->getRemoteAccessPolicy(), Computer::RemoteAccessAllowed);
        configuration->allowRemoteAccess = false;
        configuration->computerPassword = {"hash-3", "salt-3"};
        configuration->notifyChange();
    });
    settle();
    run([&] {
        EXPECT_EQ(record->getRemoteAccessPolicy(), Computer::RemoteAccessForbidden);
        EXPECT_EQ(record->computerAccessPassword(), Computer::PasswordPair("hash-3", "salt-3"));
    });
}

TEST_F(LocalComputerTest, OneLookupAtATimeAndANewOneAfterAFailure)
{
    make(melko::remoteHost, true);
    EXPECT_EQ(factory->lookups, 1);
    run([&] { rpc->setConnected(true); });
    settle();
    EXPECT_EQ(factory->lookups, 1) << "the second connection event joins the outstanding lookup";
    run([&] {
        factory->error = hx::hx_DoesNotExists;
        factory->answerAll();
    });
    settle();
    hx::time::test_clock::advance(uint64_t(application::service::StoreWriteRetry::cFirstPauseMs) * 1000);
    passMs(100);
    EXPECT_EQ(factory->lookups, 1) << "a refusal other than the store's waits for the next connection";
    run([&] {
        EXPECT_FALSE(computer->computer());
        factory->error = hx::NoError;
        factory->hold = false;
        rpc->setConnected(true);
    });
    settle();
    EXPECT_EQ(factory->lookups, 2);
    run([&] { EXPECT_EQ(computer->computer(), record); });
    run([&] { rpc->setConnected(true); });
    settle();
    EXPECT_EQ(factory->lookups, 2) << "no lookup once the record is there";
}

// A store that timed out the record's write (overloaded, or taking no writes for a while), or
// answered with a record it could not read (a pair that is not two texts), leaves the computer
// without a record while the connection stays up: the lookup is tried again after the store's
// pause, by itself, and is found once the store answers.
class LocalComputerLookupRetry : public LocalComputerTest, public ::testing::WithParamInterface<hx::ErrorID> {};

TEST_P(LocalComputerLookupRetry, AFailedLookupIsTriedAgainAfterAPause)
{
    make(melko::remoteHost, true);
    run([&] {
        factory->error = GetParam();
        factory->answerAll();
        factory->error = hx::NoError;
        factory->hold = false;
    });
    settle();
    EXPECT_EQ(factory->lookups, 1) << "no lookup before the pause";
    hx::time::test_clock::advance(uint64_t(hx::time::RetryBackOff::cFirstPauseMs) * 1000);
    passMs(100);
    EXPECT_EQ(factory->lookups, 2);
    run([&] { EXPECT_EQ(computer->computer(), record); });
}

INSTANTIATE_TEST_SUITE_P(StoreAnswers, LocalComputerLookupRetry,
                         ::testing::Values(hx::sl_TimeOut, hx::sl_DataContentError));

// The record found over a new connection before the pause ran out: the retry stops, and no
// retry looks up anything or forgets a file transfer running by then (the customer is warned
// of it when he leaves the session).
TEST_F(LocalComputerTest, TheRecordFoundOverANewConnectionStopsTheRetryAndLeavesTheRunningTransfersCounted)
{
    SmartPtr<service::SFTP_ServerServiceDouble> sftp;
    run([&] {
        services->registerType<service::SFTP_ServerServiceDouble>();
        sftp = SmartPtr<service::SFTP_ServerServiceDouble>(
            dynamic_cast<service::SFTP_ServerServiceDouble*>(services->instance<service::SFTP_ServerService>().get()));
    });
    make(melko::remoteHost, true);
    ASSERT_TRUE(sftp);
    size_t armed = 0;
    run([&] {
        factory->error = hx::sl_TimeOut;
        factory->answerAll();
        armed = hx::time::TimeOutTimer::waiting();
        factory->error = hx::NoError;
        factory->hold = false;
        rpc->setConnected(true);
    });
    settle();
    EXPECT_EQ(factory->lookups, 2);
    run([&] {
        EXPECT_EQ(computer->computer(), record);
        EXPECT_EQ(hx::time::TimeOutTimer::waiting(), armed - 1) << "the retry still armed";
        sftp->downloadSignal()("/home/ann/a.txt");
    });
    settle();
    run([&] { ASSERT_TRUE(computer->hasActiveFileTransfers()); });
    hx::time::test_clock::advance(uint64_t(hx::time::RetryBackOff::cFirstPauseMs) * 1000);
    passMs(100);
    EXPECT_EQ(factory->lookups, 2);
    run([&] { EXPECT_TRUE(computer->hasActiveFileTransfers()); });
}

// The watcher is handed this computer before it starts, and the users the computer signs on
// follow the case of that watcher. The watcher holds the computer, so the computer lets it go
// at shutdown.
TEST_F(LocalComputerTest, TheWatcherGetsThisComputerItsUsersFollowItsCaseAndShutdownLetsItGo)
{
    make();
    SmartPtr<test_support::CaseDouble> current;
    run([&] {
        EXPECT_EQ(cases->local->computer, static_cast<LocalComputer*>(computer.get()));
        EXPECT_EQ(computer->localComputerInquiry().get(),
                  static_cast<application::dm::LocalComputerInquiry*>(cases->local.get()));
        current = cases->addCase("Inquiry~7");
        current->answers.isNew = true;
        cases->local->current = current;
        cases->local->participant = computer->loggedOnUserPtr();
        cases->local->notifyChange();
    });
    settle();
    run([&] {
        ASSERT_TRUE(computer->loggedOnUserPtr());
        EXPECT_EQ(computer->loggedOnUserPtr()->currentLocalComputerInquiryState(), application::dm::User::InquiryNew);
        EXPECT_EQ(computer->consoleUserPtr()->currentLocalComputerInquiryState(), application::dm::User::NoInquiry)
            << "the case is the logged-on user's";
        cases->local->current.reset();
        cases->local->participant.reset();
        current.reset();
        computer->onShutdownBegin();
        EXPECT_FALSE(computer->localComputerInquiry());
    });
}

// Counts the calls of a signal without arguments.
struct SignalCount : hx::delegate::CallBack {
    ~SignalCount() override { disconnect_all(); }
    void onSignal() { ++raised; }
    int raised = 0;
};

TEST_F(LocalComputerTest, TheRecordReachesTheUpdateAndTheSetUpThroughTheSourceWithAChange)
{
    make(melko::remoteHost, true);
    SmartPtr<application::dm::LocalComputerAsSource> source;
    SignalCount changes;
    run([&] {
        source = new application::dm::LocalComputerAsSource(SmartPtr<LocalComputer>(computer.get()));
        source->getChangeEvent().connect(&changes, &SignalCount::onSignal);
        EXPECT_FALSE(source->computer());
        factory->answerAll();
    });
    settle();
    run([&] {
        EXPECT_EQ(source->computer(), record);
        EXPECT_GE(changes.raised, 1);
        source.reset();
    });
}

// The computer holds the watcher of its case and the watcher the computer: once shut down, the
// watcher lets its computer go, so that neither keeps the other alive.
TEST_F(LocalComputerTest, ItsCaseWatcherLetsItGoAtShutdown)
{
    run([&] { objects->localRepository().creator().registerType<application::dm::LocalComputerInquiryImpl>(); });
    make();
    run([&] {
        const SmartPtr<application::dm::LocalComputerInquiry> watcher = computer->localComputerInquiry();
        ASSERT_TRUE(dynamic_cast<application::dm::LocalComputerInquiryImpl*>(watcher.get()));
        const auto held = computer->refCount();
        watcher->onShutdownBegin();
        EXPECT_EQ(computer->refCount(), held - 1);
    });
}

struct RoleCase {
    melko::COMPONENT_ROLE role;
    bool recordSwitch;
    bool expected;
};

// Runs the check once per case, each in a fresh fixture whose process has the case's role.
void forEachRole(const std::vector<RoleCase>& cases, const std::function<void(LocalComputerTest&, const RoleCase&)>& check)
{
    for (const RoleCase& c : cases) {
        struct Fixture : LocalComputerTest {
            void TestBody() override {}
        } fixture;
        fixture.make(c.role);
        check(fixture, c);
        fixture.TearDown();
    }
}

TEST(LocalComputerByRole, TheHotKeyRaisesItsEventUnlessTheRemoteHostDeactivatedIt)
{
    const std::vector<RoleCase> cases = {
        {melko::remoteHost, false, true},
        {melko::remoteHost, true, false},
        {melko::guest, true, true},
    };
    forEachRole(cases, [](LocalComputerTest& fixture, const RoleCase& c) {
        SignalCount heard;
        fixture.run([&] {
            fixture.computer->hotKeyEvent().connect(&heard, &SignalCount::onSignal);
            fixture.record->deactivateHotKey(c.recordSwitch);
            fixture.computer->onHotKeyPressed(true);
            EXPECT_EQ(heard.raised, 0) << "the key going down raises nothing";
            fixture.computer->onHotKeyPressed(false);
            EXPECT_EQ(heard.raised, c.expected ? 1 : 0) << c.role << " deactivated " << c.recordSwitch;
        });
    });
}

TEST(LocalComputerByRole, AdHocSessionsAreForbiddenOnlyForARemoteHostWhoseRecordSaysSo)
{
    const std::vector<RoleCase> cases = {
        {melko::remoteHost, true, true},
        {melko::remoteHost, false, false},
        {melko::guest, true, false},
    };
    forEachRole(cases, [](LocalComputerTest& fixture, const RoleCase& c) {
        fixture.run([&] {
            fixture.record->forbidAdHocSession(c.recordSwitch);
            EXPECT_EQ(fixture.computer->isAdHocSessionForbidden(), c.expected) << c.role;
        });
    });
}

} // namespace
