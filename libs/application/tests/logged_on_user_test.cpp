// The logged-on user's questions to the person through the views' hooks (nothing is granted
// without an explicit Yes), the Rareri-Doza installation question, and the log-off mark at
// quit.
#include "support/CoreApplication.h"
#include "support/UserDoubles.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace application::dm;
using test_support::Answers;
using test_support::TestLoggedOnUser;
using test_support::UserFixture;
namespace ls = application::dm::life_sign;

namespace {

struct Asked {
    std::string who, title, text;
    UserIdentity requester;
};

class LoggedOnUserQuestions : public ::testing::Test {
protected:
    LoggedOnUserQuestions() { user = fixture.create<TestLoggedOnUser>(); }
    ~LoggedOnUserQuestions() override
    {
        fixture.run([this] { user.reset(); });
    }
    // A confirmation hook that records the question and answers with `answer`.
    LoggedOnUser::ConfirmationHook hook(const std::string& who, User::UserAnswer answer)
    {
        return [this, who, answer](const LoggedOnUser::AnswerCallback& answered, const UserIdentity& requester,
                                   const std::string& title, const std::string& text) {
            asked.push_back({who, title, text, requester});
            answered(answer);
        };
    }
    std::vector<LogID> events()
    {
        std::vector<LogID> ids;
        fixture.run([&] { ids = fixture.events.ids; });
        return ids;
    }

    UserFixture fixture;
    SmartPtr<TestLoggedOnUser> user;
    Answers answers;
    std::vector<Asked> asked;
};

TEST_F(LoggedOnUserQuestions, WithoutAHookNothingIsGranted)
{
    fixture.run([&] { user->askForAllowRemoteSupport(UserIdentity("S/Supporter~1"), answers.success(), answers.failure()); });
    fixture.settle();
    EXPECT_TRUE(answers.texts.empty());
    EXPECT_EQ(answers.errors, (std::vector<hx::ErrorID>{hx::sl_WrongState, hx::hx_CanceldSubscription}));
    EXPECT_EQ(events(), std::vector<LogID>{LOG_SESSION_PRESENT_REQUEST}) << "the request is logged all the same";
}

TEST_F(LoggedOnUserQuestions, TheMainViewAsksBeforeTheTrayAndTheAnswerDecides)
{
    struct Case {
        User::UserAnswer answer;
        size_t successes;
        std::vector<hx::ErrorID> errors;
    };
    const Case cases[] = {
        {User::Yes, 1, {hx::hx_CanceldSubscription}},
        {User::No, 0, {hx::hx_UserCanceldAction, hx::hx_CanceldSubscription}},
        {User::TimedOut, 0, {hx::sl_TimeOut, hx::hx_CanceldSubscription}},
        {User::NotAskable, 0, {hx::sl_WrongState, hx::hx_CanceldSubscription}},
    };
    for (const Case& c : cases) {
        Answers each;
        asked.clear();
        fixture.run([&] {
            user->hookGeneralConfirmationRequestFromRHTray(hook("tray", User::Yes));
            user->hookGeneralConfirmationRequestFromMainView(hook("view", c.answer));
            user->askForConfirmation(UserIdentity("S/Supporter~1"), "T", "Q", 99, each.success(), each.failure());
        });
        fixture.settle();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].who, "view");
        EXPECT_EQ(asked[0].requester, "S/Supporter~1");
        EXPECT_EQ(each.texts.size(), c.successes) << c.answer;
        EXPECT_EQ(each.errors, c.errors) << c.answer;
    }
    asked.clear();
    fixture.run([&] {
        user->unhookGeneralConfirmationRequestFromMainView();
        user->askForAllowRemoteHostAccess(UserIdentity("S/Supporter~1"), answers.success(), answers.failure());
        user->askForAllowRemoteSupport(UserIdentity("S/Supporter~1"), answers.success(), answers.failure());
    });
    fixture.settle();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].who, "tray");
    EXPECT_EQ(asked[0].title, "Zugriffsanfrage");
    EXPECT_EQ(asked[0].text, "%1 möchte mit dem Support beginnen. Stimmen Sie zu?");
    EXPECT_EQ(asked[1].text, asked[0].text);
    EXPECT_EQ(answers.texts, (std::vector<std::string>{"[]", "[]"}));
    const std::vector<LogID> logged = events();
    EXPECT_EQ(std::vector<LogID>(logged.end() - 2, logged.end()),
              (std::vector<LogID>{LOG_SESSION_RH_ACCESS_REQUEST, LOG_SESSION_PRESENT_REQUEST}));
}

TEST_F(LoggedOnUserQuestions, OnlyAYesToTheInstallQuestionStartsTheInstallation)
{
    std::vector<std::string> installs;
    fixture.run([&] {
        user->installRemoteHost({}, CompanyAccountNameIdentity("CompanyAccountName~acme"), answers.success(),
                                answers.failure());
    });
    fixture.settle();
    EXPECT_EQ(answers.errors, (std::vector<hx::ErrorID>{hx::sl_WrongState, hx::hx_CanceldSubscription}))
        << "no install question hook";

    // Only the person's "Nein" is logged as his cancellation: a question that timed out or closed
    // unanswered (its view gone with the case) is none, and the caller hears which it was.
    const struct {
        User::UserAnswer declined;
        hx::ErrorID error;
        bool logged;
    } declines[] = {
        {User::No, hx::hx_UserCanceldAction, true},
        {User::TimedOut, hx::sl_TimeOut, false},
        {User::NotAskable, hx::sl_WrongState, false},
    };
    for (const auto& [declined, error, logged] : declines) {
        Answers each;
        const size_t before = events().size();
        fixture.run([&] {
            user->hookAskForAllowInstall([declined](const LoggedOnUser::AnswerCallback& answered) { answered(declined); });
            user->hookStartDownloadAndInstallRH(
                [&](const CompanyAccountNameIdentity& company, const User::Success&, const User::Failure&) {
                    installs.push_back(company);
                });
            user->installRemoteHost({}, CompanyAccountNameIdentity("CompanyAccountName~acme"), each.success(),
                                    each.failure());
        });
        fixture.settle();
        EXPECT_EQ(each.errors, std::vector<hx::ErrorID>{error}) << declined;
        EXPECT_TRUE(installs.empty());
        const std::vector<LogID> after = events();
        EXPECT_EQ(std::count(after.begin() + static_cast<std::ptrdiff_t>(before), after.end(),
                             LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTED),
                  logged ? 1 : 0)
            << declined;
    }

    Answers granted;
    fixture.run([&] {
        user->hookAskForAllowInstall([](const LoggedOnUser::AnswerCallback& answered) { answered(User::Yes); });
        user->hookStartDownloadAndInstallRH(
            [&](const CompanyAccountNameIdentity& company, const User::Success& success, const User::Failure&) {
                installs.push_back(company);
                success("[]");
            });
        user->installRemoteHost({}, CompanyAccountNameIdentity("CompanyAccountName~acme"), granted.success(),
                                granted.failure());
        EXPECT_TRUE(installs.empty()) << "the installation starts after the answering dialog has returned";
    });
    fixture.settle();
    EXPECT_EQ(installs, std::vector<std::string>{"CompanyAccountName~acme"});
    EXPECT_EQ(granted.texts, std::vector<std::string>{"[]"});
    EXPECT_TRUE(granted.errors.empty());
}

TEST_F(LoggedOnUserQuestions, AnInstallHookRemovedBeforeTheAnswerStillEndsTheCallOnce)
{
    fixture.run([&] {
        user->hookStartDownloadAndInstallRH([](const CompanyAccountNameIdentity&, const User::Success&,
                                               const User::Failure&) { FAIL() << "removed"; });
        user->hookAskForAllowInstall([this](const LoggedOnUser::AnswerCallback& answered) {
            user->unhookStartDownloadAndInstallRH();
            answered(User::Yes);
        });
        user->installRemoteHost({}, CompanyAccountNameIdentity("CompanyAccountName~acme"), answers.success(),
                                answers.failure());
    });
    fixture.settle();
    EXPECT_TRUE(answers.texts.empty());
    EXPECT_EQ(answers.errors, std::vector<hx::ErrorID>{hx::sl_WrongState});
}

// The client's end closes the question's window, which answers it, and then takes down the
// model in the same turn: that answer is the last thing the asking supporter hears.
TEST_F(LoggedOnUserQuestions, AnAnswerGivenRightBeforeTheModelGoesStillReachesTheAsker)
{
    LoggedOnUser::AnswerCallback pending;
    fixture.run([&] {
        user->hookGeneralConfirmationRequestFromMainView(
            [&](const LoggedOnUser::AnswerCallback& answered, const UserIdentity&, const std::string&,
                const std::string&) { pending = answered; });
        user->askForAllowRemoteSupport(UserIdentity("S/Supporter~1"), answers.success(), answers.failure());
    });
    fixture.settle();
    ASSERT_TRUE(pending);
    EXPECT_TRUE(answers.errors.empty()) << "the question is open";
    fixture.run([&] {
        pending(User::No);
        user->onShutdownBegin();
    });
    fixture.settle();
    EXPECT_TRUE(answers.texts.empty());
    EXPECT_EQ(answers.errors, (std::vector<hx::ErrorID>{hx::hx_UserCanceldAction, hx::hx_CanceldSubscription}));
}

class ChangeCounter : public hx::delegate::CallBack {
public:
    ~ChangeCounter() override { disconnect_all(); }
    void onChange() { ++changes; }
    int changes = 0;
};

TEST(LoggedOnUserQuit, QuittingMarksEveryLoggedOnUserLoggedOffOnce)
{
    // The program's one application: a second one would take the main thread's event loop
    // with it when it goes, from every later case that needs it.
    QCoreApplication& application = test_support::coreApplication();
    auto quit = [&] {
        QTimer::singleShot(0, &application, &QCoreApplication::quit);
        application.exec();
    };

    UserFixture fixture;
    SmartPtr<TestLoggedOnUser> first = fixture.create<TestLoggedOnUser>();
    SmartPtr<TestLoggedOnUser> second = fixture.create<TestLoggedOnUser>();
    ChangeCounter counter;
    fixture.run([&] {
        // One that is gone before the quit: its catcher goes with it.
        SmartPtr<TestLoggedOnUser> gone(new TestLoggedOnUser);
        gone->bind(fixture.services, fixture.objects, "LoggedOnUser~99");
        gone->onCreationDone();
        gone->onShutdownBegin();
        first->getChangeEvent().connect(&counter, &ChangeCounter::onChange, fixture.worker.info());
    });
    fixture.settle();
    fixture.run([&] { counter.changes = 0; });

    quit();
    fixture.settle();
    fixture.run([&] {
        EXPECT_EQ(first->storedLifeSign(), ls::AtInteractiveDesktop | ls::LoggedOff);
        EXPECT_EQ(second->storedLifeSign(), ls::AtInteractiveDesktop | ls::LoggedOff);
        EXPECT_EQ(counter.changes, 1);
    });
    quit();
    fixture.settle();
    fixture.run([&] {
        EXPECT_EQ(counter.changes, 1) << "quitting again changes nothing";
        first->getChangeEvent().disconnect(&counter);
        first.reset();
        second.reset();
    });
}

} // namespace
