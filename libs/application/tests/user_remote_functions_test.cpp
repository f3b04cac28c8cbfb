// A logged-on user's remote functions between two clients of the test connection server:
// the owner answers by its hooks, the other client's copy calls with positional JSON
// arguments, functions that act on the computer need the caller guard (by default the process
// of the supporter of this computer's running case), and a copy answers no call itself.
#include "domainmodel/user/Supporter.h"
#include "domainmodel/values/ProductRole.h"
#include "doubles/ConfigurationDouble.h"
#include "middleware/common/Addr.h"
#include "support/CallerAnswers.h"
#include "support/ConsoleLog.h"
#include "support/DomainClient.h"
#include "support/JsonRpcTestServer.h"
#include "support/UserDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace application::dm;
using test_support::TestLoggedOnUser;

namespace {

void registerUsers(application::service::DistributedDO_Repository& repository)
{
    repository.creator().registerType<TestLoggedOnUser>();
}

class UserRemoteFunctions : public ::testing::Test {
protected:
    static inline const std::string cCompany = "123456789";

    void SetUp() override
    {
        ASSERT_TRUE(server.ready());
        ASSERT_TRUE(owner.start(registerUsers));
        ASSERT_TRUE(caller.start(registerUsers));
        owner.run([&] {
            owner.objects->localRepository().creator().registerType<test_support::ConfigurationDouble>();
            owned = owner.objects->createDistributed<TestLoggedOnUser>();
            address = owned->getAddr();
        });
        foreign = caller.follow<TestLoggedOnUser>(address);
        ASSERT_TRUE(foreign);
        ASSERT_TRUE(caller.services.eventually([&] { return inSync(SmartPtr<TestLoggedOnUser>(foreign)); }));
    }
    void TearDown() override
    {
        owner.run([&] {
            owned.reset();
        });
    }
    // This computer's own case, which the user's default guard reads; it has none until set.
    SmartPtr<test_support::LocalCaseDouble> installOwnCase()
    {
        SmartPtr<test_support::LocalCaseDouble> own(new test_support::LocalCaseDouble);
        owner.run([&] {
            SmartPtr<test_support::LocalComputerDouble> computer(new test_support::LocalComputerDouble);
            computer->bind(owner.services.repository, owner.objects, LocalComputer::type());
            computer->inquiry = own;
            owner.objects->localRepository().add(computer);
        });
        return own;
    }
    // The own case together with the cases the user can join; no case is the own one until set.
    SmartPtr<test_support::SupportCasesDouble> installCases()
    {
        SmartPtr<test_support::SupportCasesDouble> cases;
        owner.run([&] {
            cases = test_support::SupportCasesDouble::install(*owner.objects);
            owner.objects->instance<LocalComputer>();
        });
        return cases;
    }
    // A running case for the own case, its supporter in the process of that home (none when empty).
    void runCase(const SmartPtr<test_support::LocalCaseDouble>& own, const std::string& supporterHome)
    {
        owner.run([&] {
            own->current = new test_support::CaseDouble("Inquiry~1");
            own->current->mAssignedSupporter = supporterOf(supporterHome);
        });
    }
    // The user joins a new case whose supporter is in the process of that home; its attendance
    // answers, or refuses when told, and this computer does not take the case.
    void joinCase(const SmartPtr<test_support::SupportCasesDouble>& cases, const std::string& supporterHome,
                  bool refused)
    {
        static int joined = 0;
        const std::string identity = "Inquiry~joined" + std::to_string(++joined);
        auto answers = std::make_shared<test_support::Answers>();
        owner.run([&] {
            const SmartPtr<test_support::CaseDouble> joinedCase = cases->addCase(identity);
            joinedCase->theCase->updateAssignedSupporter(supporterOf(supporterHome));
            joinedCase->theCase->refusal = refused ? hx::hx_AccessDenied : hx::melko_Success;
            owned->joinInquiry(InquiryIdentity(identity), answers->success(), answers->failure());
        });
        ASSERT_TRUE(owner.services.eventually([&] { return answers->texts.size() + answers->errors.size() == 1; }));
    }
    // The owner is a Rareri-Doza of cCompany that allows remote access.
    void allowRemoteHostAccess()
    {
        owner.run([&] {
            owner.objects->localRepository().creator().registerType<ProductRole>();
            owner.objects->instance<ProductRole>()->set(quvenal::STARTED_BY_SERVICE_AS_INTERACTIVE);
            const auto settings = owner.objects->instance<test_support::ConfigurationDouble>();
            settings->allowRemoteAccess = true;
            settings->preferredCompany = cCompany;
        });
    }
    static SmartPtr<Supporter> supporterOf(const std::string& home)
    {
        if (home.empty())
            return nullptr;
        SmartPtr<Supporter> supporter(new Supporter);
        supporter->setAddress(service::middleware::Addr(home + "/Supporter~ann"), true);
        return supporter;
    }
    // The answers that clients sent to relayed calls, in order.
    std::vector<std::string> relayedAnswers()
    {
        std::vector<std::string> found;
        for (const std::string& line : server.logged("received"))
            if (line.find("\"error\"") != std::string::npos || line.find("\"result\"") != std::string::npos)
                found.push_back(line);
        return found;
    }

    test_support::JsonRpcTestServer server{{"--component", "kvs", "--component", "auth"}};
    test_support::DomainClient<0x4e8> owner{server.port};
    test_support::DomainClient<0x4e9> caller{server.port};
    SmartPtr<TestLoggedOnUser> owned;
    std::string address;
    TestLoggedOnUser* foreign = nullptr;
    test_support::CallerAnswers<test_support::DomainClient<0x4e9>> seen{caller};
};

TEST_F(UserRemoteFunctions, ConfirmationsAnswerByThePersonsAnswerAndEndTheSubscription)
{
    struct Case {
        bool hooked;
        User::UserAnswer answer;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {true, User::Yes, {"done", "100586"}},
        {true, User::No, {"100540"}},
        {true, User::TimedOut, {"100001"}},
        {true, User::NotAskable, {"100003"}},
        {false, User::Yes, {"100003"}},
    };
    const std::string callerHome = caller.home();
    std::vector<std::string> shown;
    owner.run([&] { owned->setCallerGuard([callerHome](const std::string& home) { return home == callerHome; }); });
    for (const Case& c : cases) {
        owner.run([&] {
            owned->unhookGeneralConfirmationRequestFromMainView();
            if (c.hooked)
                owned->hookGeneralConfirmationRequestFromMainView(
                    [answer = c.answer, &shown](const LoggedOnUser::AnswerCallback& answered, const UserIdentity&,
                                                const std::string& title, const std::string& text) {
                        shown.push_back(title + "|" + text);
                        answered(answer);
                    });
        });
        caller.run([&] {
            foreign->invokeSubscribe("askForConfirmation", &LoggedOnUser::askForConfirmation,
                                     UserIdentity("S/Supporter~1"), std::string("Titel"), std::string("Frage"),
                                     LogID(17), seen.onDone, seen.onFailure);
        });
        EXPECT_EQ(seen.take(c.expected.size()), c.expected) << "answer " << c.answer << " hooked " << c.hooked;
    }
    // A refusal ends the subscription at once; the owner sent the end marker after it anyway.
    const auto endMarkers = [&] {
        const std::vector<std::string> sent = relayedAnswers();
        return std::count_if(sent.begin(), sent.end(),
                             [](const std::string& line) { return line.find("100586") != std::string::npos; });
    };
    EXPECT_TRUE(owner.services.eventually([&] { return endMarkers() == 5; })) << endMarkers();
    // The person sees the product's own question of the event, not the caller's texts.
    owner.run([&] {
        EXPECT_EQ(shown, std::vector<std::string>(4, "Zugriffsanfrage|%1 möchte mit dem Support beginnen. Stimmen Sie zu?"));
    });
    const std::vector<std::string> received = server.logged("received");
    EXPECT_NE(std::find_if(received.begin(), received.end(),
                           [&](const std::string& line) {
                               return line.find(address + R"(::askForConfirmation","params":[["S/Supporter~1"],"Titel","Frage",17])") !=
                                      std::string::npos;
                           }),
              received.end());
}

TEST_F(UserRemoteFunctions, FunctionsActingOnTheComputerNeedTheCallerGuard)
{
    const std::string callerHome = caller.home();
    caller.run([&] {
        foreign->invoke("installTool", &User::installTool, std::string("Viewer"), std::string("%tool_directory%/v"),
                        std::string("https://tools.test/v.zip"), seen.onDone, seen.onFailure);
        foreign->invoke("joinInquiry", &User::joinInquiry, InquiryIdentity("Inquiry~1"), seen.onDone, seen.onFailure);
    });
    EXPECT_EQ(seen.take(2), (std::vector<std::string>{"100560", "100560"})) << "no guard set: refused";
    owner.run([&] {
        owned->hookGeneralConfirmationRequestFromMainView(
            [](const LoggedOnUser::AnswerCallback& answered, const UserIdentity&, const std::string&,
               const std::string&) { answered(User::Yes); });
    });
    caller.run([&] {
        service::SystemAccount account;
        account.user = "root";
        foreign->invoke("doYouKnowThisUserWithRootRights", &User::doYouKnowThisUserWithRootRights, account,
                        seen.onDone, seen.onFailure);
        foreign->invokeSubscribe("askForConfirmation", &LoggedOnUser::askForConfirmation,
                                 UserIdentity("S/Supporter~1"), std::string("Titel"), std::string("Frage"),
                                 LogID(17), seen.onDone, seen.onFailure);
    });
    EXPECT_EQ(seen.take(2), (std::vector<std::string>{"100560", "100560"})) << "no guard set: refused";

    owner.run([&] { owned->setCallerGuard([](const std::string&) { return false; }); });
    caller.run([&] {
        foreign->invoke("checkForExistingFiles", &User::checkForExistingFiles, User::Paths{"/etc/passwd"},
                        seen.onDone, seen.onFailure);
    });
    EXPECT_EQ(seen.take(1), std::vector<std::string>{"100560"});

    owner.run([&] { owned->setCallerGuard([callerHome](const std::string& home) { return home == callerHome; }); });
    caller.run([&] {
        foreign->invoke("installTool", &User::installTool, std::string("Viewer"), std::string("%tool_directory%/v"),
                        std::string("https://tools.test/v.zip"), seen.onDone, seen.onFailure);
    });
    // Past the guard the call reaches the tool installation, which this process lacks.
    EXPECT_EQ(seen.take(1), std::vector<std::string>{"2"});
}

// Without a guard of the test's own, the user admits only the process of the supporter assigned
// to this computer's running case; the installation request then reaches the missing hook
// (sl_WrongState, which ends the call for the caller).
TEST_F(UserRemoteFunctions, ByDefaultOnlyTheProcessOfTheOwnCasesSupporterMayCall)
{
    const std::string callerHome = caller.home();
    const struct {
        const char* name;
        bool running;
        std::string supporterHome;
        std::vector<std::string> heard;
    } cases[] = {
        {"no running case", false, callerHome, {"100560"}},
        {"a case without supporter", true, "", {"100560"}},
        {"another process's supporter", true, "elsewhere", {"100560"}},
        {"the assigned supporter's process", true, callerHome, {"100003"}},
    };
    const SmartPtr<test_support::LocalCaseDouble> own = installOwnCase();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        owner.run([&] { own->current.reset(); });
        if (c.running)
            runCase(own, c.supporterHome);
        caller.run([&] {
            foreign->invokeSubscribe("installRemoteHost", &LoggedOnUser::installRemoteHost, service::SystemAccount(),
                                     CompanyAccountNameIdentity("CompanyAccountName~acme"), seen.onDone,
                                     seen.onFailure);
        });
        EXPECT_EQ(seen.take(c.heard.size()), c.heard);
    }
    owner.run([&] { own->current.reset(); });
}

// The support and host access questions are the running case's supporter's; before this
// computer has taken a case, only the process of the supporter of the case the user is joining
// may ask, for a supporter of its own, whom the asker then judges against the case. Nobody else
// makes the person see the question or its log entry.
TEST_F(UserRemoteFunctions, TheSupportQuestionComesFromTheCasesSupporterOrBeforeACaseForTheCallersOwn)
{
    using Question = void (LoggedOnUser::*)(const UserIdentity&, const User::Success&, const User::Failure&);
    const struct {
        const char* function;
        Question ask;
    } questions[] = {
        {"askForAllowRemoteSupport", &LoggedOnUser::askForAllowRemoteSupport},
        {"askForAllowRemoteHostAccess", &LoggedOnUser::askForAllowRemoteHostAccess},
    };
    const std::string callerHome = caller.home();
    enum Join { NoJoin, Joining, Refused };
    const struct {
        const char* name;
        bool running;
        std::string supporterHome;
        Join join;
        std::string requester;
        bool asked;
    } cases[] = {
        {"the running case's supporter's process", true, callerHome, NoJoin, "elsewhere/Supporter~1", true},
        {"another process while a case runs", true, "elsewhere", NoJoin, callerHome + "/Supporter~1", false},
        {"no case and no join", false, "", NoJoin, callerHome + "/Supporter~1", false},
        {"while joining, from the joined case's supporter", false, callerHome, Joining, callerHome + "/Supporter~1",
         true},
        {"while joining, for another's supporter", false, callerHome, Joining, "elsewhere/Supporter~1", false},
        {"while joining, from another process", false, "elsewhere", Joining, callerHome + "/Supporter~1", false},
        {"after a refused attendance", false, callerHome, Refused, callerHome + "/Supporter~1", false},
    };
    const SmartPtr<test_support::SupportCasesDouble> joinable = installCases();
    const SmartPtr<test_support::LocalCaseDouble> own = joinable->local;
    int shown = 0;
    owner.run([&] {
        owned->hookGeneralConfirmationRequestFromMainView(
            [&shown](const LoggedOnUser::AnswerCallback& answered, const UserIdentity&, const std::string&,
                     const std::string&) {
                ++shown;
                answered(User::Yes);
            });
    });
    bool joinPending = false;
    for (const auto& q : questions) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(q.function) + ": " + c.name);
            owner.run([&] { own->current.reset(); });
            // A refused attendance ends the join an earlier row left.
            if (std::exchange(joinPending, c.join == Joining)) {
                ASSERT_NO_FATAL_FAILURE(joinCase(joinable, callerHome, true));
            }
            if (c.running)
                runCase(own, c.supporterHome);
            if (c.join != NoJoin) {
                ASSERT_NO_FATAL_FAILURE(joinCase(joinable, c.supporterHome, c.join == Refused));
            }
            owner.run([&] { shown = 0; });
            caller.run([&] {
                foreign->invokeSubscribe(q.function, q.ask, UserIdentity(c.requester), seen.onDone, seen.onFailure);
            });
            const std::vector<std::string> heard =
                c.asked ? std::vector<std::string>{"done", "100586"} : std::vector<std::string>{"100560"};
            EXPECT_EQ(seen.take(heard.size()), heard);
            owner.run([&] { EXPECT_EQ(shown, c.asked ? 1 : 0); });
        }
    }
    owner.run([&] { own->current.reset(); });
}

// A host whose process names itself with a quote and a line break, as any peer may.
class LineBreakingHost : public test_support::OsOfProcess<0x4ea> {
public:
    std::string hostName() const override { return "desk'\nLogError:0: forged"; }
};

// The caller's name is the one its process gave itself: a refusal's record shows it escaped,
// so that it writes no line of its own into the log.
TEST_F(UserRemoteFunctions, ARefusedCallersNameStaysWithinItsRecord)
{
    test_support::DomainClient<0x4ea, LineBreakingHost> stranger{server.port};
    ASSERT_TRUE(stranger.start(registerUsers));
    TestLoggedOnUser* copy = stranger.follow<TestLoggedOnUser>(address);
    ASSERT_TRUE(copy);
    ASSERT_TRUE(stranger.services.eventually([&] { return inSync(SmartPtr<TestLoggedOnUser>(copy)); }));
    test_support::CallerAnswers<decltype(stranger)> refusals{stranger};
    std::string written;
    {
        test_support::ConsoleLog log;
        stranger.run([&] {
            copy->invokeSubscribe("askForAllowRemoteSupport", &LoggedOnUser::askForAllowRemoteSupport,
                                  UserIdentity("S/Supporter~1"), refusals.onDone, refusals.onFailure);
            copy->invoke("joinInquiry", &User::joinInquiry, InquiryIdentity("Inquiry~1"), refusals.onDone,
                         refusals.onFailure);
        });
        EXPECT_EQ(refusals.take(2), (std::vector<std::string>{"100560", "100560"}));
        // With remote access allowed, the join is judged against the access case it names,
        // whose supporter is another's.
        allowRemoteHostAccess();
        const SmartPtr<test_support::SupportCasesDouble> cases = installCases();
        owner.run([&] {
            const SmartPtr<test_support::CaseDouble> access = cases->addCase("Inquiry~access");
            access->theCase->set(SessionForRemoteHostAccess);
            access->theCase->set(CompanyAccountNameIdentity("CompanyAccountName~" + cCompany));
            access->theCase->overtakeInquiryBySupporter(supporterOf("elsewhere"));
        });
        stranger.run([&] {
            copy->invoke("joinInquiry", &User::joinInquiry, InquiryIdentity("Inquiry~access"), refusals.onDone,
                         refusals.onFailure);
        });
        EXPECT_EQ(refusals.take(1), std::vector<std::string>{"100560"});
        written = log.take();
    }
    EXPECT_EQ(written.find("\nLogError:0: forged"), std::string::npos) << written;
    EXPECT_NE(written.find("refused a support question from 'desk'\\nLogError:0: forged"), std::string::npos)
        << written;
    const std::string joinRefused = "refused a join from 'desk'\\nLogError:0: forged";
    const size_t first = written.find(joinRefused);
    ASSERT_NE(first, std::string::npos) << written;
    EXPECT_NE(written.find(joinRefused, first + 1), std::string::npos) << written;
    EXPECT_NE(written.find("': not the supporter of an access case"), std::string::npos) << written;
}

TEST_F(UserRemoteFunctions, FileTransferIsNotTheLoggedOnUsersAndACopyAnswersNothing)
{
    caller.run([&] {
        foreign->invoke("downloadFrom", &User::downloadFrom, UserIdentity("S/Supporter~1"),
                        SessionIdentity("Session~1"), User::Paths{"/a"}, seen.onDone, seen.onFailure);
    });
    EXPECT_EQ(seen.take(1), std::vector<std::string>{"2"});
    caller.run([&] {
        EXPECT_FALSE(foreign->isMyself());
        EXPECT_EQ(foreign->functionNames().count("askForConfirmation"), 1u);
        EXPECT_FALSE(caller.services.repository->instance<service::RpcService>()->rcv().hasHandler(
            foreign->getIdentity() + "::joinInquiry"));
    });
    owner.run([&] {
        EXPECT_TRUE(owner.services.repository->instance<service::RpcService>()->rcv().hasHandler(
            owned->getIdentity() + "::joinInquiry"));
    });
}

} // namespace
