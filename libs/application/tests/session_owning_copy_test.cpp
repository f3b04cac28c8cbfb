// The owning copy of a session in this process: its set-up (creation time, password, the
// presenter's record asked for again on a new connection to the server), and its
// closing: "close" leaves it stopping the recording, the session's own reactions carry it on to
// closed, and the caller hears of it only once the case has had the session destroyed; a
// visible session-end comment holds it until answered, and a second "close" is refused.
#include "support/DistributedFixture.h"
#include "support/InquiryDouble.h"
#include "support/TempFolder.h"

#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionCreationHelper.h"
#include "domainmodel/session/SessionImpl.h"
#include "service/DistributedDO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/private/SessionFactory.h"
#include "threading/Posting.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using namespace application::dm;

namespace {

// The factory the repository makes for the case's erasing of its session: it notes what it
// destroyed and answers on a later turn.
class DestroyingFactory : public application::service::SessionFactory {
public:
    static std::vector<std::string>& destroyed()
    {
        static std::vector<std::string> identities;
        return identities;
    }
    void createSession(const SmartPtr<Inquiry>&, const SmartPtr<RemoteAccessConfigurationValue>&,
                       const SmartPtr<Supporter>&, const Found&, const Failure&) override
    {
    }
    void createSessionWithName(const SmartPtr<Inquiry>&, const SmartPtr<RemoteAccessConfigurationValue>&,
                               const SessionNameIdentity&, const std::string&, const ChatIdentity&, const DateTime&,
                               const SmartPtr<Supporter>&, const Found&, const Failure&) override
    {
    }
    void destroy(const SmartPtr<Session>& session, const Done& done, const Failure&) override
    {
        destroyed().push_back(session->getIdentity());
        hx::threading::post2current(hx::delegate::makeFunctorBox(done));
    }
};

// What reached the caller of "close".
struct CloseAnswers {
    DistributedDO::ResultCallback result()
    {
        return [this](const std::string& text) { seen.push_back("result " + text); };
    }
    DistributedDO::FailureCallback failure()
    {
        return [this](hx::ErrorID error) { seen.push_back("failure " + std::to_string(error)); };
    }
    std::vector<std::string> seen;
};

class SessionOwningCopyTest : public ::testing::Test, protected test_support::DistributedFixture {
protected:
    SessionOwningCopyTest()
    {
        DestroyingFactory::destroyed().clear();
        run([this] {
            objects->localRepository().creator().registerType<DestroyingFactory>();
            repository().creator().registerType<SessionImpl>();
            inquiry = new test_support::InquiryDouble;
            inquiry->bind(services, objects, "Inquiry~1");
        });
    }
    ~SessionOwningCopyTest() override
    {
        run([this] {
            session.reset();
            inquiry.reset();
        });
    }

    // An owning copy of the case made the way the session factory makes one.
    void open(const SmartPtr<RemoteAccessConfigurationValue>& configuration,
              const DateTime& created = DateTime(1700000000, 0))
    {
        configuration->sessionLogPath = logs / "session-closing";
        run([&] {
            session = SmartPtr<SessionImpl>(
                dynamic_cast<SessionImpl*>(repository().resolve(SessionImpl::type()).get()));
            session->set(SessionCreationHelper::create({}, {}, {}, inquiry, configuration, {},
                                                       SessionNameIdentity("SessionName~12345679"), "lock", {}, created));
            session->set(SessionImpl::ChatPair());
            repository().onCreationDone(SmartPtr<DomainObject>(session.get()));
        });
        settle();
    }
    // How often the store was asked for the record at the address.
    size_t lookups(const std::string& address)
    {
        size_t asked = 0;
        run([&] { asked = rpc->subscriptions(address); });
        return asked;
    }
    SessionState state()
    {
        SessionState now = SessionState(-1);
        run([&] { now = session->state(); });
        return now;
    }

    test_support::TempFolder logs; // the sessions' log folders, still written while they close
    SmartPtr<test_support::InquiryDouble> inquiry;
    SmartPtr<SessionImpl> session;
    CloseAnswers answers;
};

} // namespace

TEST_F(SessionOwningCopyTest, WithoutCreationTimeTheServersTimeIsTakenAndThePasswordHasTheFourCharacterShape)
{
    const DateTime serverNow(2000000000, 0);
    run([&] { rpc->answerServerTime(serverNow); });
    const SmartPtr<RemoteAccessConfigurationValue> configuration = RemoteAccessConfigurationValue::createWithDefaults();
    configuration->useSessionPassword = true;
    open(configuration, DateTime());
    run([&] {
        EXPECT_GE(session->creationTime().seconds, serverNow.seconds);
        EXPECT_LT(session->creationTime().seconds, serverNow.seconds + 60);
        EXPECT_TRUE(std::regex_match(inquiry->password(), std::regex("[0-8a-y]{4}"))) << inquiry->password();
        EXPECT_EQ(session->sessionPassword(), inquiry->password());
    });
}

TEST_F(SessionOwningCopyTest, WithoutTheSettingThereIsNoPassword)
{
    open(RemoteAccessConfigurationValue::createWithDefaults());
    run([&] { EXPECT_EQ(inquiry->password(), ""); });
}

// The drop of the connection failed the lookup of the presenter's record, and no pause asks
// for it again: the copy follows the connection from its set-up on and asks as soon as it is back.
TEST_F(SessionOwningCopyTest, ANewConnectionAsksForThePresentersRecordTheDropFailed)
{
    open(RemoteAccessConfigurationValue::createWithDefaults());
    const std::string bob = "P/LoggedOnUser~Bob";
    LastingUserDescription::Fields fields;
    fields.userIdentity = Identity(bob);
    fields.displayName = "Bob";
    fields.userType = "LoggedOnUser";
    run([&] { session->setPresenter(LastingUserDescription::create(fields)); });
    settle();
    ASSERT_EQ(lookups(bob), 1u);
    run([&] { rpc->setConnected(false); });
    settle();
    run([&] {
        for (auto call = rpc->calls.rbegin(); call != rpc->calls.rend(); ++call)
            if (call->method == "kvs::subscribe" && call->params == "[\"" + bob + "\"]")
                return call->failure(hx::sl_ConnectionClosed);
    });
    settle();
    run([&] { rpc->setConnected(true); });
    settle();
    EXPECT_EQ(lookups(bob), 2u);
}

TEST_F(SessionOwningCopyTest, CloseStopsTheRecordingFirstThenClosesAndAnswersAfterTheCaseDestroyedTheSession)
{
    open(RemoteAccessConfigurationValue::createWithDefaults());
    ASSERT_EQ(state(), SESSION_OPEN);
    std::string identity;
    run([&] {
        identity = static_cast<Session&>(*session).getIdentity();
        session->close(answers.result(), answers.failure());
        EXPECT_EQ(session->state(), SESSION_STOPPING_RECORD);
        // Checked on the worker's own turn: once it returns, the posted reactions go on at once.
        EXPECT_TRUE(answers.seen.empty());
    });
    settle();
    EXPECT_EQ(state(), SESSION_CLOSED);
    EXPECT_EQ(DestroyingFactory::destroyed(), std::vector<std::string>{identity});
    EXPECT_EQ(answers.seen, std::vector<std::string>{"result []"});

    run([&] { session->close(answers.result(), answers.failure()); });
    EXPECT_EQ(answers.seen, (std::vector<std::string>{"result []", "failure 100003"}));
}

TEST_F(SessionOwningCopyTest, AVisibleSessionEndCommentHoldsTheSessionUntilItIsAnswered)
{
    const SmartPtr<RemoteAccessConfigurationValue> configuration = RemoteAccessConfigurationValue::createWithDefaults();
    configuration->sessionEndCommentsRequested = true;
    Comment asked = Comment::createDefaultSessionEndComment();
    asked.displayMode = 2;
    configuration->sessionComments(asked);
    open(configuration);
    run([&] { session->close(answers.result(), answers.failure()); });
    settle();
    EXPECT_EQ(state(), SESSION_COLLECTING_COMMENTS);
    EXPECT_TRUE(answers.seen.empty());

    run([&] { session->addSessionCommentValue(asked.key, "done"); });
    settle();
    EXPECT_EQ(state(), SESSION_CLOSED);
    EXPECT_EQ(answers.seen, std::vector<std::string>{"result []"});
}
