// The access control of one session, made by the repository for a supporter, a support case
// written through its own participant keys and a configuration: which requests are answered
// without a question, the person's answer through the customer's confirmation hook with one
// answer per question, grants and revocations by identity (also under grant-to-everybody), the
// console user who is not granted while a logged-on user of his computer is present, the one
// hour of grace on the monotonic process clock, and the entries following the case.
#include "domainmodel/session/AccessControlService.h"

#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/user/Supporter.h"
#include "support/AccessAnswers.h"
#include "support/UserDoubles.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace application::dm;
using test_support::TestConsoleUser;
using test_support::TestLoggedOnUser;

namespace {

using TestSupporter = test_support::Configured<Supporter>;

// Every answer of the requests: "yes asked", "yes" (without a question) or the failure code.
struct Outcomes {
    std::vector<std::string> seen;
    AccessControlService::Success success()
    {
        return [this](bool asked) { seen.push_back(asked ? "yes asked" : "yes"); };
    }
    AccessControlService::Failure failure()
    {
        return [this](hx::ErrorID error) { seen.push_back(std::to_string(error)); };
    }
};

class AccessControl : public ::testing::Test, protected test_support::UserFixture {
protected:
    AccessControl()
    {
        run([this] {
            repository().creator().registerType<TestSupporter>();
            objects->localRepository().creator().registerType<AccessControlService>();
        });
        supporter = create<TestSupporter>();
        customer = create<TestLoggedOnUser>();
        console = create<TestConsoleUser>();
        run([this] {
            inquiry = new Inquiry;
            inquiry->bind(nullptr, nullptr, "Inquiry~7");
            configuration = new RemoteAccessConfigurationValue;
            configuration->askForSupportPermissionByGuest = true;
            customer->hookGeneralConfirmationRequestFromMainView(
                [this](const LoggedOnUser::AnswerCallback& answer, const UserIdentity& requester, const std::string&,
                       const std::string&) {
                    requesters.push_back(requester);
                    answer(hookAnswer);
                });
            customerEntry = join(SmartPtr<User>(customer.get()));
            consoleEntry = join(SmartPtr<User>(console.get()));
        });
    }
    ~AccessControl() override
    {
        hx::time::test_clock::freeze(false);
        run([this] {
            access.reset();
            inquiry.reset();
            console.reset();
            customer.reset();
            supporter.reset();
        });
    }

    Inquiry::Entry join(const SmartPtr<User>& user)
    {
        const Inquiry::Entry entry = ClientInInquiryDescription::createByUser(user);
        inquiry->updateUserDescription(entry);
        inquiry->updateUserIdentity(entry);
        inquiry->notifyChange();
        return entry;
    }
    void createService()
    {
        run([this] {
            access = objects->createLocal_w_Name<AccessControlService>(
                "AccessControlService~S1", SmartPtr<Supporter>(supporter.get()), inquiry, configuration);
            ASSERT_TRUE(access);
        });
        settle();
    }
    // The answers of one request, after its later turns ran.
    std::vector<std::string> request(const Inquiry::Entry& entry)
    {
        Outcomes outcomes;
        run([&] { access->requestAccessGranting(entry->lastingUserDescription(), outcomes.success(), outcomes.failure()); });
        settle();
        return outcomes.seen;
    }
    bool granted(const Inquiry::Entry& entry)
    {
        bool result = false;
        run([&] { result = access->hasAccessGranted(entry->lastingUserDescription()); });
        return result;
    }
    void change(const std::function<void()>& step)
    {
        run([&] {
            step();
            inquiry->notifyChange();
        });
        settle();
    }
    UserIdentity customerIdentity() const { return UserIdentity(customerEntry->userIdentity()); }
    // A leave reason makes him leave the case; the unknown reason brings him back.
    void customerLeavesOrReturns(LeaveInquiryReason reason)
    {
        change([&] {
            customerEntry->leaveReason(reason);
            inquiry->updateUserDescription(customerEntry);
        });
    }

    SmartPtr<TestSupporter> supporter;
    SmartPtr<TestLoggedOnUser> customer;
    SmartPtr<TestConsoleUser> console;
    SmartPtr<Inquiry> inquiry;
    SmartPtr<RemoteAccessConfigurationValue> configuration;
    SmartPtr<AccessControlService> access;
    Inquiry::Entry customerEntry, consoleEntry;
    LoggedOnUser::UserAnswer hookAnswer = LoggedOnUser::Yes;
    std::vector<UserIdentity> requesters;
};

TEST_F(AccessControl, TheCustomersAnswerDecidesAndEveryQuestionGetsOneAnswer)
{
    createService();
    for (const auto& c : test_support::accessAnswers()) {
        hookAnswer = c.answer;
        if (!c.hooked)
            run([&] { customer->unhookGeneralConfirmationRequestFromMainView(); });
        const size_t asked = requesters.size();
        EXPECT_EQ(request(customerEntry), std::vector<std::string>{c.seen}) << c.answer << c.hooked;
        EXPECT_EQ(requesters.size(), asked + (c.hooked ? 1 : 0));
        EXPECT_EQ(granted(customerEntry), c.seen == "yes asked") << c.answer;
        run([&] { EXPECT_EQ(access->wasUserGrantedBeforeJoinSession(customerEntry->lastingUserDescription()),
                            c.seen == "yes asked"); });
        if (!c.hooked)
            change([&] {
                customer->hookGeneralConfirmationRequestFromMainView(
                    [this](const LoggedOnUser::AnswerCallback& answer, const UserIdentity& requester,
                           const std::string&, const std::string&) {
                        requesters.push_back(requester);
                        answer(hookAnswer);
                    });
            });
    }
    // The question named the supporter; once granted, the next request asks nobody.
    run([&] { EXPECT_EQ(requesters.back(), UserIdentity(supporter->getAddr())); });
    const size_t asked = requesters.size();
    EXPECT_EQ(request(customerEntry), std::vector<std::string>{"yes"});
    EXPECT_EQ(requesters.size(), asked);
}

// A customer whose client ended with the question open never answers; the question then ends
// for the session as one that ran out, and the customer can be asked again. An answer in time
// is the only one.
TEST_F(AccessControl, ACustomersQuestionWithoutAnswerEndsAsTimedOutAfterAMinute)
{
    hx::time::test_clock::freeze(true);
    createService();
    std::vector<LoggedOnUser::AnswerCallback> pending;
    run([&] {
        customer->hookGeneralConfirmationRequestFromMainView(
            [&](const LoggedOnUser::AnswerCallback& answer, const UserIdentity&, const std::string&,
                const std::string&) { pending.push_back(answer); });
    });
    Outcomes unanswered, answered;
    const auto ask = [&](Outcomes& outcomes) {
        run([&] {
            access->requestAccessGranting(customerEntry->lastingUserDescription(), outcomes.success(),
                                          outcomes.failure());
        });
        settle();
    };
    ask(unanswered);
    ASSERT_EQ(pending.size(), 1u);
    hx::time::test_clock::advance((AccessControlService::cCustomerAnswerWaitMs - 1000) * 1000ull);
    settle();
    EXPECT_TRUE(unanswered.seen.empty()) << "still within the question's time";
    hx::time::test_clock::advance(2000 * 1000ull);
    // The time-out fires on the timer's own thread a moment after the clock moved.
    bool ended = false;
    for (int turn = 0; turn < 500 && !ended; ++turn) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        settle();
        run([&] { ended = !unanswered.seen.empty(); });
    }
    EXPECT_EQ(unanswered.seen, std::vector<std::string>{std::to_string(hx::sl_TimeOut)});
    EXPECT_FALSE(granted(customerEntry));

    ask(answered);
    ASSERT_EQ(pending.size(), 2u) << "asked again";
    run([&] { pending.back()(LoggedOnUser::Yes); });
    settle();
    hx::time::test_clock::advance(2 * AccessControlService::cCustomerAnswerWaitMs * 1000ull);
    settle();
    EXPECT_EQ(answered.seen, std::vector<std::string>{"yes asked"});
    EXPECT_TRUE(granted(customerEntry));
}

TEST_F(AccessControl, RequestsAnsweredWithoutAQuestion)
{
    createService();
    const Inquiry::Entry self = ClientInInquiryDescription::createByUser(SmartPtr<User>(supporter.get()));
    const SmartPtr<TestLoggedOnUser> outsider = create<TestLoggedOnUser>();
    const Inquiry::Entry stranger = ClientInInquiryDescription::createByUser(SmartPtr<User>(outsider.get()));
    // The supporter himself: yes, nothing recorded; someone who is no participant is refused
    // before anyone is asked, also while everybody is granted.
    EXPECT_EQ(request(self), std::vector<std::string>{"yes"});
    EXPECT_FALSE(granted(self));
    EXPECT_EQ(request(stranger), std::vector<std::string>{std::to_string(hx::sl_WrongState)});
    run([&] { access->grantAccessToEverybody(); });
    EXPECT_EQ(request(stranger), std::vector<std::string>{std::to_string(hx::sl_WrongState)});
    EXPECT_FALSE(granted(stranger));
    // Everybody granted: yes without a question, and the entry is granted.
    EXPECT_EQ(request(customerEntry), std::vector<std::string>{"yes"});
    EXPECT_TRUE(granted(customerEntry));
    EXPECT_TRUE(requesters.empty());
}

// The session can hear of a customer's joining before the service's own notice of the case's
// change has come: he is asked, not refused as a stranger.
TEST_F(AccessControl, AJoinerWhoseNoticeHasNotComeYetIsAskedNotRefused)
{
    createService();
    SmartPtr<TestLoggedOnUser> late = create<TestLoggedOnUser>();
    Outcomes outcomes;
    run([&] {
        late->hookGeneralConfirmationRequestFromMainView(
            [this](const LoggedOnUser::AnswerCallback& answer, const UserIdentity& requester, const std::string&,
                   const std::string&) {
                requesters.push_back(requester);
                answer(LoggedOnUser::Yes);
            });
        const Inquiry::Entry entry = join(SmartPtr<User>(late.get()));
        access->requestAccessGranting(entry->lastingUserDescription(), outcomes.success(), outcomes.failure());
    });
    settle();
    EXPECT_EQ(outcomes.seen, std::vector<std::string>{"yes asked"});
    EXPECT_EQ(requesters.size(), 1u);
    run([&] { late.reset(); });
}

TEST_F(AccessControl, ACompanyThatDoesNotAskItsCustomersGrantsAtOnceAndAnEmptyCallbackIsSkipped)
{
    configuration->askForSupportPermissionByGuest = false;
    createService();
    run([&] {
        EXPECT_FALSE(access->needAskUserForSupportPermission(customerIdentity()));
        access->requestAccessGranting(customerEntry->lastingUserDescription(), {}, {});
        EXPECT_TRUE(access->hasAccessGranted(customerIdentity()));
    });
    EXPECT_TRUE(requesters.empty());

    // A revocation outlasts his entry: back in the case, he is asked again.
    run([&] { access->revokeAccessOf(customerIdentity()); });
    customerLeavesOrReturns(LeavedByUser);
    customerLeavesOrReturns(UnknownLeaveReason);
    run([&] { EXPECT_TRUE(access->needAskUserForSupportPermission(customerIdentity())); });
    EXPECT_EQ(request(customerEntry), std::vector<std::string>{"yes asked"});
    EXPECT_EQ(requesters.size(), 1u);
}

TEST_F(AccessControl, GrantsAndRevocationsByIdentity)
{
    createService();
    // Granted before he joined, even after his entry was removed and made anew.
    run([&] { access->grantAccess(customerIdentity()); });
    customerLeavesOrReturns(LeavedByUser);
    run([&] { EXPECT_FALSE(access->findUserAccessOf(customerIdentity()).description); });
    customerLeavesOrReturns(UnknownLeaveReason);
    EXPECT_FALSE(granted(customerEntry));
    EXPECT_EQ(request(customerEntry), std::vector<std::string>{"yes"});
    EXPECT_TRUE(requesters.empty());

    // A revocation asks again, also while everybody was granted; the agreement lifts it.
    run([&] {
        access->grantAccessToEverybody();
        access->revokeAccessOf(customerIdentity());
        EXPECT_FALSE(access->hasAccessGranted(customerIdentity()));
        EXPECT_TRUE(access->needAskUserForSupportPermission(customerIdentity()));
    });
    hookAnswer = LoggedOnUser::No;
    EXPECT_EQ(request(customerEntry), std::vector<std::string>{std::to_string(hx::hx_UserCanceldAction)});
    hookAnswer = LoggedOnUser::Yes;
    EXPECT_EQ(request(customerEntry), std::vector<std::string>{"yes asked"});
    EXPECT_EQ(requesters.size(), 2u);
    run([&] {
        EXPECT_TRUE(access->findUserAccessOf(customerIdentity()).accessGranted);
        EXPECT_FALSE(access->findUserAccessOf(UserIdentity()).accessGranted);
        EXPECT_FALSE(access->findDescriptionOf(UserIdentity("H/LoggedOnUser~nobody")));
    });
}

TEST_F(AccessControl, AQuestionToAnotherProcessEndsWithOneAnswerAlsoWhenTheAnswerCannotBeRead)
{
    createService();
    SmartPtr<TestLoggedOnUser> remote;
    run([&] {
        remote = new TestLoggedOnUser;
        remote->setAddress(service::middleware::Addr("P", "LoggedOnUser~9", ""), true);
        remote->bind(services, objects, "LoggedOnUser~9");
        remote->onCreationDone();
        remote->setStateWord(DistributedDO_Base::cInSync);
        // He takes part in the case, as the request makes sure before it asks.
        join(SmartPtr<User>(remote.get()));
    });
    settle();
    // The answers of the asking process as its RPC endpoint delivers them.
    const struct {
        std::string answer;
        hx::ErrorID failure;
        std::string seen;
    } cases[] = {
        {"[\"yes", hx::ErrorID(0), std::to_string(hx::sl_DataContentError)},
        {"", hx::hx_UserCanceldAction, std::to_string(hx::hx_UserCanceldAction)},
        {"", hx::sl_ObjectIsFinishing, std::to_string(hx::sl_ObjectIsFinishing)},
        {"[]", hx::ErrorID(0), "yes asked"},
    };
    for (const auto& c : cases) {
        Outcomes outcomes;
        run([&] {
            rpc->clientCalls.clear();
            access->askUserForPermission(SmartPtr<User>(remote.get()), outcomes.success(), outcomes.failure());
            ASSERT_EQ(rpc->clientCalls.size(), 1u);
            EXPECT_EQ(rpc->clientCalls[0].method, "res P/LoggedOnUser~9::askForAllowRemoteSupport");
            EXPECT_NE(rpc->clientCalls[0].params.find(supporter->getAddr()), std::string::npos);
            if (c.failure)
                rpc->clientCalls[0].failure(c.failure);
            else
                rpc->clientCalls[0].success(c.answer);
            // Whatever follows the first answer is dropped.
            rpc->clientCalls[0].failure(hx::hx_CanceldSubscription);
        });
        settle();
        EXPECT_EQ(outcomes.seen, std::vector<std::string>{c.seen}) << c.answer << c.failure;
        run([&] { EXPECT_EQ(access->wasUserGrantedBeforeJoinSession(
                                ClientInInquiryDescription::createByUser(SmartPtr<User>(remote.get()))->lastingUserDescription()),
                            c.seen == "yes asked"); });
    }
    run([&] { remote.reset(); });
}

TEST_F(AccessControl, AConsoleUserIsGrantedWithoutAQuestionOnlyWhileNoLoggedOnUserOfHisComputerIsPresent)
{
    createService();
    EXPECT_EQ(request(consoleEntry), std::vector<std::string>{std::to_string(hx::hx_AccessDenied)});
    EXPECT_FALSE(granted(consoleEntry));
    change([&] { inquiry->eraseUserIdentity(customerEntry); });
    EXPECT_EQ(request(consoleEntry), std::vector<std::string>{"yes"});
    EXPECT_TRUE(granted(consoleEntry));
    EXPECT_TRUE(requesters.empty());
}

TEST_F(AccessControl, AnUnavailableParticipantKeepsAccessForOneHourOfTheMonotonicClock)
{
    hx::time::test_clock::freeze(true);
    createService();
    run([&] { access->grantAccess(customerIdentity()); });
    change([&] { inquiry->eraseUserIdentity(customerEntry); });
    run([&] { EXPECT_TRUE(access->findUserAccessOf(customerIdentity()).unavailable); });
    hx::time::test_clock::advance(3599999000ull);
    // A wall clock set forward or back changes nothing.
    hx::time::test_clock::stepUnderlying(7200000000ll);
    hx::time::test_clock::advance(1000);
    EXPECT_TRUE(granted(customerEntry));
    hx::time::test_clock::stepUnderlying(-7200000000ll);
    hx::time::test_clock::advance(1000);
    EXPECT_FALSE(granted(customerEntry));
    // Available again: access without a question.
    change([&] { inquiry->updateUserIdentity(customerEntry); });
    EXPECT_TRUE(granted(customerEntry));
}

TEST_F(AccessControl, EntriesFollowTheCaseOnlyBetweenCreationAndShutdown)
{
    SmartPtr<AccessControlService> early;
    run([&] {
        early = new AccessControlService;
        early->set(inquiry);
    });
    settle();
    run([&] {
        EXPECT_FALSE(early->findUserAccessOf(customerIdentity()).description);
        early.reset();
    });

    createService();
    run([&] { EXPECT_TRUE(access->findUserAccessOf(customerIdentity()).askForPermission); });
    // An agreement that arrives after the shutdown began grants nothing, and the requester
    // still hears that the question ended.
    LoggedOnUser::AnswerCallback answerLater;
    run([&] {
        customer->hookGeneralConfirmationRequestFromMainView(
            [&](const LoggedOnUser::AnswerCallback& answer, const UserIdentity&, const std::string&,
                const std::string&) { answerLater = answer; });
    });
    Outcomes outcomes;
    run([&] { access->requestAccessGranting(customerEntry->lastingUserDescription(), outcomes.success(), outcomes.failure()); });
    settle();
    ASSERT_TRUE(answerLater);
    run([&] {
        access->onShutdownBegin();
        answerLater(LoggedOnUser::Yes);
    });
    settle();
    EXPECT_EQ(outcomes.seen, std::vector<std::string>{std::to_string(hx::sl_ObjectIsFinishing)});
    EXPECT_FALSE(granted(customerEntry));
    run([&] { EXPECT_EQ(access->findUserAccessOf(customerIdentity()).description->uuid(), customerEntry->uuid()); });
}

TEST_F(AccessControl, AParticipantWhoLeftComesBackWithANewEntryThatIsNotGranted)
{
    createService();
    run([&] { access->grantAccess(customerEntry->lastingUserDescription()); });
    EXPECT_TRUE(granted(customerEntry));
    customerLeavesOrReturns(LeavedByUser);
    run([&] { EXPECT_FALSE(access->findUserAccessOf(customerIdentity()).description); });
    customerLeavesOrReturns(UnknownLeaveReason);
    run([&] {
        const AccessControlService::UserAccess entry = access->findUserAccessOf(customerIdentity());
        EXPECT_TRUE(entry.description);
        EXPECT_FALSE(entry.accessGranted);
        EXPECT_TRUE(entry.askForPermission);
    });
}

} // namespace
