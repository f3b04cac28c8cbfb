// The local computer's half that follows its support case, driven through session and case
// doubles on the frozen process clock: the case's device policy while this computer's
// participant presents, the session-end policy when the session goes away or stays out of the
// open state for 180000 ms, the support tools ended when the computer leaves its case, and the
// SFTP transfers as log events and a count.
#include "doubles/RecordingSessionCommandRunner.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/computer/impl/LocalComputerCasePoliciesImpl.h"
#include "support/SFTP_ServerServiceDouble.h"
#include "support/SessionServiceDoubles.h"
#include "support/UserDoubles.h"
#include "support/Worker.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace application::dm;
using test_support::RecordingSessionCommandRunner;

namespace {

constexpr uint64_t cMs = 1000; // process-clock units per millisecond

class PresentedSession : public Session {
public:
    void serialize(sl::Message&) const override {}
    UserIdentity currentPresentingParticipantIdentity() const override { return presenter; }
    bool isOpen() const override { return open; }

    UserIdentity presenter;
    bool open = true;
};

class LoggedEvents : public hx::delegate::CallBack {
public:
    ~LoggedEvents() override { disconnect_all(); }
    void onEvent(const LogEvent& event) { events.push_back(event); }
    std::vector<LogEvent> events;
};

class RecordingDevices : public ComputerIODevices {
public:
    void apply(ComputerIODevicesPolicy policy) override { calls.push_back("apply " + std::to_string(policy)); }
    void tryRestore() override { calls.push_back("restore"); }

    std::vector<std::string> calls;
};

class CasePolicies : public ::testing::Test {
protected:
    CasePolicies()
    {
        hx::time::test_clock::freeze(true);
        worker.run([&] {
            SmartPtr<LoggedOnUser> me(new LoggedOnUser);
            me->setAddress(service::middleware::Addr("H", "LoggedOnUser~me"), true);
            myself = me->userIdentity();
            watcher->participant = me;
            LocalComputerCasePoliciesImpl::Parts parts;
            parts.watcher = [this] { return SmartPtr<LocalComputerInquiry>(watcher.get()); };
            parts.displayName = [] { return std::string("Ann"); };
            parts.transfersChanged = [this] { ++changes; };
            parts.devices = devices;
            parts.sessionCommands = runner;
            parts.processes = processes;
            parts.log = log;
            parts.sftp = sftp;
            policies = std::make_unique<LocalComputerCasePoliciesImpl>(parts);
            policies->configureLogging();
            log->logEvent().connect(&logged, &LoggedEvents::onEvent);
        });
    }
    ~CasePolicies() override
    {
        worker.run([&] { policies.reset(); });
        hx::time::test_clock::freeze(false);
    }

    // A case whose record prescribes the policies, with the session assigned.
    SmartPtr<test_support::CaseDouble> caseWith(const SmartPtr<PresentedSession>& session, int32_t devicePolicy,
                                                PostSessionBehaviorPolicy endPolicy)
    {
        SmartPtr<test_support::CaseDouble> theCase(new test_support::CaseDouble("Inquiry~" + std::to_string(++cases)));
        theCase->theCase->setComputerIoDevicePolicyOfShowingUser(static_cast<ComputerIODevicesPolicy>(devicePolicy));
        theCase->theCase->setSessionEndPolicyOfShowingUser(endPolicy);
        theCase->mAssignedSession = session;
        return theCase;
    }
    SmartPtr<PresentedSession> session(const UserIdentity& presenter)
    {
        SmartPtr<PresentedSession> made(new PresentedSession);
        made->presenter = presenter;
        return made;
    }
    // The watcher names the case (or none) and announces it.
    void enter(const SmartPtr<test_support::CaseDouble>& theCase)
    {
        watcher->current = theCase;
        policies->onInquiriesChanged();
    }
    // Lets milliseconds pass and runs one deadline check.
    void tickAfter(uint64_t ms)
    {
        hx::time::test_clock::advance(ms * cMs);
        policies->checkSessionEndDeadline();
    }
    void settle()
    {
        for (int turn = 0; turn < 3; ++turn)
            worker.run([] {});
    }

    test_support::Worker worker;
    SmartPtr<test_support::LocalCaseDouble> watcher{new test_support::LocalCaseDouble};
    SmartPtr<RecordingDevices> devices{new RecordingDevices};
    SmartPtr<RecordingSessionCommandRunner> runner{new RecordingSessionCommandRunner};
    SmartPtr<test_support::ProcessServerDouble> processes{new test_support::ProcessServerDouble};
    SmartPtr<LogEventService> log{new LogEventService};
    SmartPtr<service::SFTP_ServerServiceDouble> sftp{new service::SFTP_ServerServiceDouble};
    std::unique_ptr<LocalComputerCasePoliciesImpl> policies; // on the worker
    LoggedEvents logged; // on the worker
    std::vector<LogEvent>& events = logged.events;
    UserIdentity myself;
    int changes = 0;
    int cases = 0;
};

TEST_F(CasePolicies, WhileTheLocalParticipantPresentsTheDevicePolicyIsAppliedOnEveryCheck)
{
    worker.run([&] {
        auto presenting = caseWith(session(myself), Blackscreen_noInput | DisableEffects, LockUser);
        enter(presenting);
        EXPECT_EQ(devices->calls, (std::vector<std::string>{"apply 36", "apply 36"}))
            << "the session check and the first model check";
        presenting->inquiryModelChangedEvent()(SmartPtr<InquiryRdModelProjection>(presenting.get()));
        EXPECT_EQ(devices->calls.size(), 3u);
        EXPECT_EQ(policies->sessionEndPolicy(), LockUser);
        EXPECT_TRUE(policies->policySession());
    });
    worker.run([&] {
        devices->calls.clear();
        auto someoneElse = caseWith(session(UserIdentity("LoggedOnUser~other")), 36, LogOffUser);
        enter(someoneElse);
        EXPECT_TRUE(devices->calls.empty()) << "another participant presents";
        EXPECT_EQ(policies->sessionEndPolicy(), LockUser) << "the policy read last stays";
    });
}

TEST_F(CasePolicies, WhenTheSessionGoesAwayTheDevicesAreRestoredAndTheEndPolicyAppliedAtOnce)
{
    struct Case {
        PostSessionBehaviorPolicy end;
        std::vector<std::string> commands;
    };
    for (const Case& c : {Case{NoAction, {}}, Case{LockUser, {"lock"}}, Case{LogOffUser, {"logoffAtSessionEnd"}}}) {
        SCOPED_TRACE(c.end);
        worker.run([&] {
            runner->calls.clear();
            devices->calls.clear();
            auto presenting = caseWith(session(myself), 17, c.end);
            enter(presenting);
            presenting->mAssignedSession.reset();
            presenting->sessionChangedEvent()(SmartPtr<Session>());
            EXPECT_EQ(devices->calls.back(), "restore");
            EXPECT_EQ(runner->calls, c.commands);
            EXPECT_FALSE(policies->policySession());
            EXPECT_FALSE(policies->isSessionEndDeadlineRunning());
        });
    }
}

TEST_F(CasePolicies, WhenTheLocalParticipantStopsPresentingNothingIsRestored)
{
    worker.run([&] {
        auto meeting = session(myself);
        auto presenting = caseWith(meeting, 17, LockUser);
        enter(presenting);
        meeting->presenter = UserIdentity("LoggedOnUser~other");
        presenting->sessionChangedEvent()(SmartPtr<Session>(meeting.get()));
        EXPECT_EQ(devices->calls, (std::vector<std::string>{"apply 17", "apply 17"}));
        EXPECT_TRUE(runner->calls.empty());
    });
}

TEST_F(CasePolicies, ASessionOutOfTheOpenStateAppliesTheEndPolicyOnceAtTheFirstCheckAfter180000ms)
{
    auto meeting = session(myself);
    SmartPtr<test_support::CaseDouble> presenting;
    worker.run([&] {
        presenting = caseWith(meeting, 17, LogOffUser);
        enter(presenting);
        meeting->open = false;
        presenting->sessionChangedEvent()(SmartPtr<Session>(meeting.get()));
        EXPECT_TRUE(policies->isSessionEndDeadlineRunning());
        tickAfter(179999);
        EXPECT_TRUE(runner->calls.empty());
        // A changed system clock moves neither end of the deadline.
        hx::time::test_clock::stepUnderlying(int64_t(3600000) * cMs);
        policies->checkSessionEndDeadline();
        EXPECT_TRUE(runner->calls.empty());
        tickAfter(1);
        tickAfter(1000);
        EXPECT_EQ(runner->calls, std::vector<std::string>{"logoffAtSessionEnd"}) << "once per deadline";
        EXPECT_EQ(devices->calls.back(), "apply 17") << "the devices stay while the session is assigned";
        EXPECT_TRUE(policies->isSessionEndDeadlineRunning());
    });
    worker.run([&] {
        runner->calls.clear();
        // Reopened before the deadline: cleared; leaving again starts a full new one.
        meeting->open = true;
        presenting->sessionChangedEvent()(SmartPtr<Session>(meeting.get()));
        EXPECT_FALSE(policies->isSessionEndDeadlineRunning());
        meeting->open = false;
        presenting->sessionChangedEvent()(SmartPtr<Session>(meeting.get()));
        tickAfter(100000);
        meeting->open = true;
        presenting->sessionChangedEvent()(SmartPtr<Session>(meeting.get()));
        meeting->open = false;
        presenting->sessionChangedEvent()(SmartPtr<Session>(meeting.get()));
        tickAfter(179000);
        EXPECT_TRUE(runner->calls.empty());
        tickAfter(1000);
        EXPECT_EQ(runner->calls, std::vector<std::string>{"logoffAtSessionEnd"});
    });
}

TEST_F(CasePolicies, ASessionInWhichTheLocalParticipantNeverPresentsAppliesTheEndPolicyKeptLast)
{
    worker.run([&] {
        auto meeting = session(UserIdentity("LoggedOnUser~other"));
        meeting->open = false;
        enter(caseWith(meeting, 36, LogOffUser));
        tickAfter(180000);
        EXPECT_TRUE(devices->calls.empty());
        EXPECT_TRUE(runner->calls.empty()) << "a new process kept no end policy";
    });
}

TEST_F(CasePolicies, LeavingTheCaseEndsTheSupportToolsOfTheOwnLoginSessionAndRestoresAPolicySession)
{
    worker.run([&] {
        auto first = caseWith(session(UserIdentity("LoggedOnUser~other")), 17, LockUser);
        enter(first);
        auto second = caseWith(session(myself), 17, LockUser);
        enter(second);
        EXPECT_EQ(processes->terminated, std::vector<int32_t>{-2}) << "moving to another case leaves the first";
        EXPECT_FALSE(first->sessionChangedEvent().hasConnectedSlots());
        EXPECT_TRUE(runner->calls.empty());
        enter(SmartPtr<test_support::CaseDouble>());
        EXPECT_EQ(processes->terminated, (std::vector<int32_t>{-2, -2}));
        EXPECT_EQ(devices->calls.back(), "restore");
        EXPECT_EQ(runner->calls, std::vector<std::string>{"lock"});
        EXPECT_FALSE(policies->currentInquiry());
        EXPECT_FALSE(second->sessionChangedEvent().hasConnectedSlots());
        EXPECT_FALSE(second->inquiryModelChangedEvent().hasConnectedSlots());
    });
}

TEST_F(CasePolicies, FileTransfersBecomeLogEventsAndAreCountedNeverBelowZero)
{
    worker.run([&] {
        sftp->downloadSignal()("/home/ann/in.txt");
        sftp->uploadSignal()("/home/ann/out.txt");
    });
    settle();
    worker.run([&] {
        EXPECT_TRUE(policies->hasActiveFileTransfers());
        EXPECT_EQ(policies->transfers().activeFileTransfers(), 2);
        sftp->fileTransferFinishedSignal()("/home/ann/in.txt", hx::NoError);
        sftp->fileTransferFinishedSignal()("/home/ann/out.txt", hx::sl_TimeOut);
        sftp->fileTransferFinishedSignal()("/home/ann/extra.txt", hx::NoError);
    });
    settle();
    worker.run([&] {
        EXPECT_EQ(policies->transfers().activeFileTransfers(), 0) << "more finish than start reports";
        const std::vector<std::pair<int32_t, std::vector<std::string>>> expected{
            {LOG_FILE_TRANSFER_UPLOAD_START, {"/home/ann/in.txt", "Ann"}},
            {LOG_FILE_TRANSFER_DOWNLOAD_START, {"/home/ann/out.txt", "Ann"}},
            {LOG_FILE_TRANSFER_FINISHED, {"/home/ann/in.txt", "Ann"}},
            {LOG_FILE_TRANSFER_FINISHED_W_ERROR, {"/home/ann/out.txt", "sl_TimeOut", "Ann"}},
            {LOG_FILE_TRANSFER_FINISHED, {"/home/ann/extra.txt", "Ann"}},
        };
        ASSERT_EQ(events.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(int32_t(events[i].id), expected[i].first) << i;
            EXPECT_EQ(events[i].parameters, expected[i].second) << i;
        }
        EXPECT_EQ(changes, 4) << "1, 2, 1, 0; the extra finish changes nothing";
        events.clear();
        sftp->downloadSignal()("/a");
        sftp->downloadSignal()("/b");
    });
    settle();
    worker.run([&] {
        sftp->fileTransferFinishedSignal()("/a", hx::sl_ConnectionClosed);
    });
    settle();
    worker.run([&] {
        EXPECT_EQ(policies->transfers().activeFileTransfers(), 0);
        EXPECT_EQ(events.size(), 2u) << "a closed connection raises nothing";
        sftp->uploadSignal()("/c");
    });
    settle();
    worker.run([&] {
        policies->resetActiveFileTransfers();
        EXPECT_FALSE(policies->hasActiveFileTransfers()) << "the server connection changed";
    });
}

} // namespace
