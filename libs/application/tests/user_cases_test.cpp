// Joining and leaving support cases with their session-log events, and the case state that
// the console and the logged-on user derive from the local computer's current case.
#include "domainmodel/user/Supporter.h"
#include "domainmodel/values/ProductRole.h"
#include "doubles/ConfigurationDouble.h"
#include "middleware/common/Addr.h"
#include "presentation/ArgCoder.h"
#include "support/UserDoubles.h"

#include <gtest/gtest.h>

using namespace application::dm;
using test_support::CaseDouble;
using test_support::TestConsoleUser;
using test_support::Answers;
using test_support::TestLoggedOnUser;
using test_support::UserFixture;

namespace {

class UserCases : public ::testing::Test {
protected:
    UserCases() { user = fixture.create<TestLoggedOnUser>(); }
    ~UserCases() override
    {
        fixture.run([this] { user.reset(); });
    }
    std::vector<LogID> events()
    {
        std::vector<LogID> ids;
        fixture.run([&] { ids = fixture.events.ids; });
        return ids;
    }
    void makeCurrent(const SmartPtr<CaseDouble>& current)
    {
        fixture.run([&] {
            fixture.cases->local->current = current;
            fixture.cases->local->participant = user;
        });
    }

    UserFixture fixture;
    SmartPtr<TestLoggedOnUser> user;
    Answers answers;
};

TEST_F(UserCases, JoiningTheCurrentCaseAnswersAtOnceAndTouchesNothing)
{
    SmartPtr<CaseDouble> current;
    fixture.run([&] { current = fixture.cases->addCase("Inquiry~1"); });
    makeCurrent(current);
    fixture.run([&] { user->joinInquiry(InquiryIdentity("Inquiry~1"), answers.success(), answers.failure()); });
    fixture.settle();
    EXPECT_EQ(answers.texts, std::vector<std::string>{R"([""])"});
    EXPECT_TRUE(answers.errors.empty());
    EXPECT_TRUE(events().empty());
    fixture.run([&] { EXPECT_TRUE(current->theCase->calls.empty()); });
}

TEST_F(UserCases, JoiningAnotherCaseLeavesTheCurrentOneFirst)
{
    SmartPtr<CaseDouble> first, second;
    fixture.run([&] {
        first = fixture.cases->addCase("Inquiry~1");
        first->answers.isNew = true;
        second = fixture.cases->addCase("Inquiry~2");
    });
    makeCurrent(first);
    fixture.run([&] {
        user->joinInquiry_w_AgbsAccepted(InquiryIdentity("Inquiry~2"), answers.success(), answers.failure());
    });
    fixture.settle();
    EXPECT_EQ(answers.texts, std::vector<std::string>{R"([""])"});
    EXPECT_EQ(events(), (std::vector<LogID>{LOG_SESSION_PARTICIPANT_ADDED, LOG_SESSION_PARTICIPANT_ACCEPTED_AGB,
                                            LOG_SESSION_PARTICIPANT_LEFT_NEW_CASE}))
        << "the leave's event comes when its read model arrives, after the join's";
    fixture.run([&] {
        EXPECT_EQ(first->theCase->calls, std::vector<std::string>{"leave"});
        EXPECT_EQ(second->theCase->calls, std::vector<std::string>{"attend"});
    });
}

TEST_F(UserCases, RefusalsAndUnknownCasesReachTheCaller)
{
    fixture.run([&] {
        fixture.cases->addCase("Inquiry~full")->theCase->refusal = hx::dm_TooManyParticipants;
        user->joinInquiry(InquiryIdentity("Inquiry~full"), answers.success(), answers.failure());
        user->joinInquiry(InquiryIdentity("Inquiry~none"), answers.success(), answers.failure());
        user->leaveInquiry(InquiryIdentity("Inquiry~full"), answers.success(), answers.failure());
    });
    fixture.settle();
    EXPECT_TRUE(answers.texts.empty());
    EXPECT_EQ(answers.errors,
              (std::vector<hx::ErrorID>{hx::dm_TooManyParticipants, hx::hx_DoesNotExists, hx::dm_TooManyParticipants}));
    EXPECT_EQ(events(), (std::vector<LogID>{LOG_SESSION_PARTICIPANT_ADDED, LOG_SESSION_PARTICIPANT_LEFT}))
        << "an unknown case logs nothing; a refused join stays logged";
}

TEST_F(UserCases, AnAnswerAfterShutdownIsDropped)
{
    fixture.run([&] {
        fixture.cases->addCase("Inquiry~1");
        user->joinInquiry(InquiryIdentity("Inquiry~1"), answers.success(), answers.failure());
        user->onShutdownBegin();
    });
    fixture.settle();
    EXPECT_TRUE(answers.texts.empty());
    EXPECT_TRUE(events().empty());
}

// A remote join as another process sends it: the receiver's guard and then the function, with
// the sender's home name.
struct RemoteJoinRow {
    const char* name;
    quvenal::PrivilegeOfProcess privilege;
    bool allowed;
    ReasonOfInquiryCreation reason;
    const char* company;
    const char* caller;
    std::vector<hx::ErrorID> errors;
};

// Besides the own case's supporter, a Rareri-Doza that allows remote access is joined by the
// supporter assigned to an access case of its company, and by nobody else.
TEST_F(UserCases, ARareriDozaIsJoinedToAnAccessCaseOfItsCompanyOnlyByThatCasesSupporter)
{
    const RemoteJoinRow rows[] = {
        {"the access case's supporter", quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE, true, SessionForRemoteHostAccess,
         "123456789", "supporter-pc", {}},
        {"remote access not allowed", quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE, false, SessionForRemoteHostAccess,
         "123456789", "supporter-pc", {hx::hx_AccessDenied}},
        {"the customer module", quvenal::STARTED_BY_USER_AS_INTERACTIVE, true, SessionForRemoteHostAccess,
         "123456789", "supporter-pc", {hx::hx_AccessDenied}},
        {"a support case", quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE, true, SupporterCreatedSupportCase, "123456789",
         "supporter-pc", {hx::hx_AccessDenied}},
        {"another company's case", quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE, true, SessionForRemoteHostAccess,
         "987654321", "supporter-pc", {hx::hx_AccessDenied}},
        {"another process", quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE, true, SessionForRemoteHostAccess,
         "123456789", "elsewhere", {hx::hx_AccessDenied}},
    };
    SmartPtr<test_support::ConfigurationDouble> settings;
    SmartPtr<ProductRole> role;
    fixture.run([&] {
        auto& local = fixture.objects->localRepository().creator();
        local.registerType<test_support::ConfigurationDouble>();
        local.registerType<ProductRole>();
        settings = fixture.objects->instance<test_support::ConfigurationDouble>();
        settings->preferredCompany = "123456789";
        role = fixture.objects->instance<ProductRole>();
    });
    for (const RemoteJoinRow& row : rows) {
        SCOPED_TRACE(row.name);
        Answers heard;
        SmartPtr<CaseDouble> access;
        fixture.run([&] {
            settings->allowRemoteAccess = row.allowed;
            role->set(row.privilege);
            fixture.cases->cases.clear();
            access = fixture.cases->addCase("Inquiry~1");
            access->theCase->set(row.reason);
            access->theCase->set(CompanyAccountNameIdentity("CompanyAccountName~" + std::string(row.company)));
            SmartPtr<Supporter> supporter(new Supporter);
            supporter->setAddress(::service::middleware::Addr("supporter-pc/Supporter~ann"), true);
            access->theCase->overtakeInquiryBySupporter(supporter);
            // The caller's success is the remote function's own, which reads a text from the answer.
            fixture.rpc->rcv().invoke(user->getIdentity() + "::joinInquiry", R"([["Inquiry~1"]])",
                                      sl::OnRpcSuccess(heard.success()), heard.failure(), row.caller);
        });
        fixture.settle();
        EXPECT_EQ(heard.errors, row.errors);
        EXPECT_EQ(heard.texts, row.errors.empty() ? std::vector<std::string>{""} : std::vector<std::string>{})
            << "the admitted caller hears the join";
        fixture.run([&] {
            EXPECT_EQ(access->theCase->calls, row.errors.empty() ? std::vector<std::string>{"attend"}
                                                                 : std::vector<std::string>{});
            access.reset();
        });
    }
}

TEST(UserAnswers, EveryAnswerEndsWithTheEndOfTheSubscription)
{
    struct Case {
        User::UserAnswer answer;
        std::vector<hx::ErrorID> errors;
    };
    const Case cases[] = {
        {User::Yes, {hx::hx_CanceldSubscription}},
        {User::No, {hx::hx_UserCanceldAction, hx::hx_CanceldSubscription}},
        {User::TimedOut, {hx::sl_TimeOut, hx::hx_CanceldSubscription}},
        {User::NoMoreSessions, {hx::hx_UserCanceldAction, hx::hx_CanceldSubscription}},
        {User::NotAskable, {hx::sl_WrongState, hx::hx_CanceldSubscription}},
    };
    for (const Case& c : cases) {
        Answers answers;
        UserImpl::forewardUserAnswer(c.answer, answers.success(), answers.failure());
        EXPECT_EQ(answers.texts.size(), c.answer == User::Yes ? 1u : 0u) << c.answer;
        EXPECT_EQ(answers.errors, c.errors) << c.answer;
    }
}

// The state by the current case's flags; the first flag that holds decides.
template <class Kind> void followsTheLocalCase()
{
    UserFixture fixture;
    SmartPtr<CaseDouble> current;
    fixture.run([&] { current = fixture.cases->addCase("Inquiry~7"); });
    SmartPtr<Kind> user = fixture.create<Kind>();
    SmartPtr<TestLoggedOnUser> other = fixture.create<TestLoggedOnUser>();
    auto state = [&](const std::function<void()>& change) {
        User::LocalComputerInquiryState now = User::NoInquiry;
        fixture.run([&] {
            change();
            fixture.cases->local->notifyChange();
        });
        fixture.settle();
        fixture.run([&] { now = user->currentLocalComputerInquiryState(); });
        return now;
    };
    fixture.settle();
    fixture.run([&] { EXPECT_EQ(user->currentLocalComputerInquiryState(), User::NoInquiry); });

    EXPECT_EQ(state([&] {
                  fixture.cases->local->current = current;
                  fixture.cases->local->participant = user;
                  current->answers.isNew = current->answers.assigned = true;
              }),
              User::InquiryNew);
    fixture.run([&] { EXPECT_EQ(user->inquiryIdentity(), "Inquiry~7"); });
    EXPECT_EQ(state([&] { current->answers.isNew = false, current->answers.finished = true; }), User::InquiryAssigned);
    EXPECT_EQ(state([&] { current->answers.assigned = false; }), User::InquiryFinished);
    EXPECT_EQ(state([&] { current->answers.finished = false, current->answers.erased = true; }), User::InquiryErased);
    EXPECT_EQ(state([&] { current->answers.erased = false; }), User::InquiryErased) << "no flag keeps the state";
    EXPECT_EQ(state([&] { fixture.cases->local->participant = other; }), User::NoInquiry)
        << "another user's case is not this user's";
    fixture.run([&] {
        EXPECT_FALSE(user->withinInquiry());
        user.reset();
        other.reset();
    });
}

TEST(UserLocalCase, TheConsoleUserFollowsTheLocalCase)
{
    followsTheLocalCase<TestConsoleUser>();
}

TEST(UserLocalCase, TheLoggedOnUserFollowsTheLocalCase)
{
    followsTheLocalCase<TestLoggedOnUser>();
}

// The users reach the case through the local computer: another watcher in the repository is
// not theirs.
TEST(UserLocalCase, TheUserFollowsTheWatcherOfTheLocalComputerOnly)
{
    UserFixture fixture;
    SmartPtr<CaseDouble> current;
    SmartPtr<test_support::LocalCaseDouble> stranger;
    fixture.run([&] {
        stranger = new test_support::LocalCaseDouble;
        current = fixture.cases->addCase("Inquiry~7");
        current->answers.isNew = true;
        auto& local = fixture.objects->localRepository();
        local.configure_w_name(stranger, LocalComputerInquiry::type());
        local.add(stranger);
    });
    SmartPtr<TestLoggedOnUser> user = fixture.create<TestLoggedOnUser>();
    auto stateAfter = [&](const SmartPtr<test_support::LocalCaseDouble>& watcher) {
        User::LocalComputerInquiryState now = User::NoInquiry;
        fixture.run([&] {
            watcher->current = current;
            watcher->participant = user;
            watcher->notifyChange();
        });
        fixture.settle();
        fixture.run([&] { now = user->currentLocalComputerInquiryState(); });
        return now;
    };
    EXPECT_EQ(stateAfter(stranger), User::NoInquiry);
    EXPECT_EQ(stateAfter(fixture.cases->local), User::InquiryNew);
    fixture.run([&] {
        user.reset();
        current.reset();
        stranger.reset();
    });
}

// A process without a local computer: the users follow no case, and asking makes neither the
// computer nor a watcher.
TEST(UserLocalCase, WithoutALocalComputerTheUserFollowsNoCaseAndMakesNone)
{
    UserFixture fixture;
    SmartPtr<TestLoggedOnUser> user = fixture.create<TestLoggedOnUser>(false);
    fixture.settle();
    fixture.run([&] {
        const auto& local = fixture.objects->localRepository();
        EXPECT_FALSE(local.isCached(LocalComputer::type()));
        EXPECT_FALSE(local.isCached(LocalComputerInquiry::type()));
        EXPECT_EQ(user->currentLocalComputerInquiryState(), User::NoInquiry);
        user.reset();
    });
}

} // namespace
