// A supporter's remote functions between two clients of the test connection server: the owner
// asks its person through the confirmation hook (answered here from another thread) and
// answers the other client's copy by that answer; on Yes it joins the support case through its
// own "joinInquiry" before the caller hears success. Without a hook both questions are denied;
// the file tasks refuse callers without the caller guard.
#include "domainmodel/session/LogEventService.h"
#include "domainmodel/user/Supporter.h"
#include "support/CallerAnswers.h"
#include "support/DomainClient.h"
#include "support/JsonRpcTestServer.h"
#include "support/UserDoubles.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace application::dm;

namespace {

using TestSupporter = test_support::Configured<Supporter>;

void registerSupporters(application::service::DistributedDO_Repository& repository)
{
    repository.creator().registerType<TestSupporter>();
}

class SupporterRemoteFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.ready());
        ASSERT_TRUE(owner.start(registerSupporters));
        ASSERT_TRUE(caller.start(registerSupporters));
        owner.run([&] {
            owner.objects->localRepository().creator().registerType<LogEventService>();
            cases = test_support::SupportCasesDouble::install(*owner.objects);
            theCase = cases->addCase("Inquiry~1");
            owned = owner.objects->createDistributed<TestSupporter>();
            owned->hookInquiryJoinedCallback([this](const InquiryIdentity& inquiry) {
                joined.push_back(inquiry);
                joinedCalls = theCase->theCase->calls.size();
            });
            address = owned->getAddr();
        });
        foreign = caller.follow<TestSupporter>(address);
        ASSERT_TRUE(foreign);
        ASSERT_TRUE(caller.services.eventually([&] { return inSync(SmartPtr<TestSupporter>(foreign)); }));
    }
    void TearDown() override
    {
        owner.run([&] {
            owned.reset();
            theCase.reset();
            cases.reset();
        });
    }
    // Hooks a person who is asked on the owner and answers later from the test's thread; or
    // removes the hook.
    void person(bool present)
    {
        owner.run([&] {
            if (!present)
                return owned->unhookGeneralConfirmationRequest();
            owned->hookGeneralConfirmationRequest([this](const Supporter::AnswerCallback& answer,
                                                         const UserIdentity& asking, const std::string& title,
                                                         const std::string& message) {
                const std::lock_guard<std::mutex> lock(mutex);
                asked.push_back(asking + "|" + title + "|" + message);
                pendingAnswer = answer;
            });
        });
    }
    // Answers the pending question from this thread, once the owner has asked it.
    bool answer(User::UserAnswer given)
    {
        if (!owner.services.eventually([&] {
                const std::lock_guard<std::mutex> lock(mutex);
                return bool(pendingAnswer);
            }))
            return false;
        Supporter::AnswerCallback answerNow;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            answerNow.swap(pendingAnswer);
        }
        answerNow(given);
        return true;
    }
    void askToJoin(const std::string& inquiry)
    {
        caller.run([&] {
            foreign->invoke("askForJoinRemoteAccess", &Supporter::askForJoinRemoteAccess, InquiryIdentity(inquiry),
                            UserIdentity("H/Supporter~colleague"), seen.onDone, seen.onFailure);
        });
    }
    void askToAllow()
    {
        caller.run([&] {
            foreign->invokeSubscribe("askForAllowRemoteSupport", &Supporter::askForAllowRemoteSupport,
                                     UserIdentity("H/LoggedOnUser~u"), seen.onDone, seen.onFailure);
        });
    }

    test_support::JsonRpcTestServer server{{"--component", "kvs"}};
    test_support::DomainClient<0x5e8> owner{server.port};
    test_support::DomainClient<0x5e9> caller{server.port};
    SmartPtr<test_support::SupportCasesDouble> cases;
    SmartPtr<test_support::CaseDouble> theCase;
    SmartPtr<TestSupporter> owned;
    std::string address;
    TestSupporter* foreign = nullptr;
    std::vector<InquiryIdentity> joined; // on the owner's worker
    size_t joinedCalls = 0;              // the case's calls when the joined hook ran
    std::mutex mutex;
    std::vector<std::string> asked;
    Supporter::AnswerCallback pendingAnswer;
    test_support::CallerAnswers<test_support::DomainClient<0x5e9>> seen{caller};
};

TEST_F(SupporterRemoteFunctions, TheJoinQuestionAnswersByThePersonAndJoinsOnlyOnYes)
{
    struct Case {
        User::UserAnswer answer;
        std::string expected;
    };
    person(true);
    for (const Case& c : {Case{User::No, "100540"}, Case{User::TimedOut, "100001"},
                          Case{User::NoMoreSessions, "100257"}, Case{User::NotAskable, "100003"},
                          Case{User::UserAnswer(7), "100003"}}) {
        askToJoin("Inquiry~1");
        ASSERT_TRUE(answer(c.answer)) << c.answer;
        EXPECT_EQ(seen.take(1), std::vector<std::string>{c.expected}) << c.answer;
    }
    owner.run([&] { EXPECT_TRUE(theCase->theCase->calls.empty()); });

    askToJoin("Inquiry~1");
    ASSERT_TRUE(answer(User::Yes));
    EXPECT_EQ(seen.take(1), std::vector<std::string>{"done"});
    owner.run([&] {
        EXPECT_EQ(theCase->theCase->calls, std::vector<std::string>{"attend"});
        EXPECT_EQ(joined, std::vector<InquiryIdentity>{InquiryIdentity("Inquiry~1")});
        EXPECT_EQ(joinedCalls, 1u) << "told after the case took the supporter";
    });
    {
        const std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(asked.back(), "H/Supporter~colleague|Ein Kollege benötigt Ihre Expertise|"
                                "Kollege %0 möchte Sie zu seiner Fernwartung hinzuholen.");
    }

    askToJoin("Inquiry~gone");
    ASSERT_TRUE(answer(User::Yes));
    EXPECT_EQ(seen.take(1), std::vector<std::string>{std::to_string(hx::hx_DoesNotExists)}) << "the join's failure";

    person(false);
    askToJoin("Inquiry~1");
    EXPECT_EQ(seen.take(1), std::vector<std::string>{"100003"}) << "nobody to ask: denied";
    owner.run([&] { EXPECT_EQ(theCase->theCase->calls.size(), 1u); });
}

TEST_F(SupporterRemoteFunctions, TheSupportQuestionAnswersThenEndsTheSubscription)
{
    person(true);
    askToAllow();
    ASSERT_TRUE(answer(User::Yes));
    EXPECT_EQ(seen.take(2), (std::vector<std::string>{"done", "100586"}));
    {
        const std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(asked.back(), "H/LoggedOnUser~u|Zugriffsanfrage|%1 möchte mit dem Support beginnen. Stimmen Sie zu?");
    }
    // A refusal ends the caller's subscription at once.
    askToAllow();
    ASSERT_TRUE(answer(User::NoMoreSessions));
    EXPECT_EQ(seen.take(1), std::vector<std::string>{"100540"});

    person(false);
    askToAllow();
    EXPECT_EQ(seen.take(1), std::vector<std::string>{"100003"}) << "nobody to ask: denied";

    // The file tasks read and write the supporter's files: no caller guard, no task.
    caller.run([&] {
        foreign->invoke("downloadToDirectory", &User::downloadToDirectory, UserIdentity("H/LoggedOnUser~u"),
                        SessionIdentity("Session~1"), User::Paths{"/etc/shadow"}, std::string("/tmp"), false,
                        seen.onDone, seen.onFailure);
        foreign->invoke("uploadTo", &User::uploadTo, UserIdentity("H/LoggedOnUser~u"), SessionIdentity("Session~1"),
                        User::Paths{"/etc/shadow"}, seen.onDone, seen.onFailure);
    });
    EXPECT_EQ(seen.take(2), (std::vector<std::string>{"100560", "100560"}));

    caller.run([&] {
        EXPECT_FALSE(foreign->isMyself());
        EXPECT_EQ(foreign->functionNames().count("askForAllowRemoteSupport"), 1u);
        EXPECT_FALSE(caller.services.repository->instance<service::RpcService>()->rcv().hasHandler(
            foreign->getIdentity() + "::askForJoinRemoteAccess"));
    });
}

} // namespace
