// The logged-on user's request to start this program again with root rights, over a recording
// execute service: only the person logged on here is served and no password is passed on,
// one request runs at a time, the start's outcome becomes the answer, and the remote function
// needs the caller guard.
#include "doubles/RecordingExecuteService.h"
#include "support/UserDoubles.h"

#include <gtest/gtest.h>

using namespace application::dm;
using test_support::Answers;
using test_support::TestLoggedOnUser;
using test_support::UserFixture;

namespace {

class UserObtainRootRights : public ::testing::Test {
protected:
    UserObtainRootRights()
    {
        fixture.run([&] {
            execute = SmartPtr<test_support::RecordingExecuteService>(new test_support::RecordingExecuteService);
            fixture.services->registerType(service::ExecuteService::cTypeName, SmartPtr<service::Service>(execute.get()));
        });
        user = fixture.create<TestLoggedOnUser>();
    }
    ~UserObtainRootRights() override
    {
        fixture.run([&] {
            user.reset();
            execute.reset();
        });
    }
    static service::SystemAccount account(const std::string& name, const std::string& password = std::string())
    {
        service::SystemAccount named;
        named.user = name;
        named.password = password;
        return named;
    }
    // The execute service reports the last request's start from a pool thread's place.
    void report(hx::ErrorID error)
    {
        fixture.run([&] { execute->starts.back().started(error, error ? -1 : 4711); });
        fixture.settle();
    }
    LoggedOnUser::ObtainRootRightsState state()
    {
        LoggedOnUser::ObtainRootRightsState now = LoggedOnUser::ObtainRootRightsIdle;
        fixture.run([&] { now = user->obtainRootRightsState(); });
        return now;
    }

    UserFixture fixture;
    SmartPtr<test_support::RecordingExecuteService> execute;
    SmartPtr<TestLoggedOnUser> user;
};

} // namespace

TEST_F(UserObtainRootRights, TheStartsOutcomeIsTheAnswerAndTheStateReturnsToIdle)
{
    struct Case {
        hx::ErrorID reported;
        std::vector<std::string> texts;
        std::vector<hx::ErrorID> errors;
    };
    const Case cases[] = {
        {hx::NoError, {"[]"}, {hx::hx_CanceldSubscription}},
        {hx::sl_TimeOut, {}, {hx::sl_TimeOut}},
        {hx::melko_NotImplemented, {}, {hx::melko_NotImplemented}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        Answers answers;
        fixture.run([&] { user->obtainRootRights(account("LOGON_USER", "pw"), 30000, answers.success(), answers.failure()); });
        fixture.settle();
        ASSERT_FALSE(execute->starts.empty());
        const auto& request = execute->starts.back();
        EXPECT_EQ(request.how, "obtainRootRights");
        EXPECT_EQ(request.waitMs, 30000u);
        EXPECT_TRUE(request.account.user.empty());
        EXPECT_TRUE(request.account.password.empty()) << "no password is passed on";
        EXPECT_EQ(state(), LoggedOnUser::ObtainRootRightsRunning);
        EXPECT_TRUE(answers.texts.empty() && answers.errors.empty());
        report(c.reported);
        EXPECT_EQ(answers.texts, c.texts);
        EXPECT_EQ(answers.errors, c.errors);
        EXPECT_EQ(state(), LoggedOnUser::ObtainRootRightsIdle);
    }
}

TEST_F(UserObtainRootRights, ASecondRequestWhileOneRunsIsRefusedAndALaterOneStartsAgain)
{
    Answers first, second, third;
    fixture.run([&] {
        user->obtainRootRights(account(""), 0xFFFFFFFFu, first.success(), first.failure());
        user->obtainRootRights(account(""), 0xFFFFFFFFu, second.success(), second.failure());
    });
    fixture.settle();
    EXPECT_EQ(second.errors, std::vector<hx::ErrorID>{hx::hx_ServiceAlreadyRunning});
    ASSERT_EQ(execute->starts.size(), 1u);
    report(hx::NoError);
    EXPECT_EQ(first.texts.size(), 1u);
    EXPECT_TRUE(second.texts.empty());
    fixture.run([&] { user->obtainRootRights(account(""), 1000, third.success(), third.failure()); });
    EXPECT_EQ(execute->starts.size(), 2u);
}

TEST_F(UserObtainRootRights, OnlyThePersonLoggedOnHereIsServed)
{
    struct Case {
        const char* user;
        bool served;
    };
    // The fake operating system's logged-on user is "anna".
    const Case cases[] = {{"", true}, {"LOGON_USER", true}, {"anna", true}, {"root", false}, {"bob", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        execute->starts.clear();
        Answers answers;
        fixture.run([&] { user->obtainRootRights(account(c.user, "secret"), 1000, answers.success(), answers.failure()); });
        fixture.settle();
        EXPECT_EQ(execute->starts.size(), c.served ? 1u : 0u);
        if (!c.served) {
            EXPECT_EQ(answers.errors, std::vector<hx::ErrorID>{hx::hx_AccessDenied});
            EXPECT_EQ(state(), LoggedOnUser::ObtainRootRightsIdle);
            continue;
        }
        EXPECT_TRUE(execute->starts[0].account.user.empty());
        EXPECT_TRUE(execute->starts[0].account.password.empty());
        report(hx::NoError);
    }
}

TEST_F(UserObtainRootRights, TheRemoteFunctionNeedsTheCallerGuard)
{
    const std::string name = user->getIdentity() + "::obtainRootRights";
    const std::string params = R"([["LOGON_USER","",""],30000])";
    std::vector<std::string> outcome;
    const auto call = [&] {
        fixture.run([&] {
            fixture.rpc->rcv().invoke(
                name, params, [&](const std::string& text) { outcome.push_back(text); },
                [&](hx::ErrorID error) { outcome.push_back(std::to_string(error)); }, "peer");
        });
        fixture.settle();
    };
    call();
    EXPECT_EQ(outcome, std::vector<std::string>{std::to_string(hx::hx_AccessDenied)}) << "no guard set";
    EXPECT_TRUE(execute->starts.empty());

    outcome.clear();
    fixture.run([&] { user->setCallerGuard([](const std::string& caller) { return caller == "peer"; }); });
    call();
    ASSERT_EQ(execute->starts.size(), 1u);
    EXPECT_EQ(execute->starts[0].waitMs, 30000u);
    report(hx::NoError);
    EXPECT_EQ(outcome, (std::vector<std::string>{"[]", std::to_string(hx::hx_CanceldSubscription)}));
}
