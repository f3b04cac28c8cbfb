// The support case's session link: starting a session fresh or from the archive through a
// recording session factory, noting the session, finishing and erasing it, the two decimal
// policies of the showing user, the end time of the last session and the archive record read
// at each of its versions.
#include "domainmodel/inquiry/Inquiry.h"

#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/computer/ComputerIODevicesPolicy.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/session/SessionArchive.h"
#include "service/private/SessionFactory.h"
#include "support/DistributedFixture.h"
#include "support/InquiryDouble.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace application::dm;
using application::service::SessionFactory;
using test_support::InquiryDouble;

namespace {

using Config = SmartPtr<RemoteAccessConfigurationValue>;

// The server's clock runs far ahead of this computer's, so that its time shows.
const DateTime cServerNow(2000000000, 0);

// Now on the server's clock, give or take a minute of test run.
bool isServerNow(const DateTime& time)
{
    return time.seconds >= cServerNow.seconds && time.seconds < cServerNow.seconds + 60;
}

// A session of this process with the values an archive takes from it; it has no remote
// function "close".
class LinkedSession : public Session {
public:
    static std::string type() { return "LinkedSession"; }
    std::string getType() const override { return type(); }
    // Its entry holds nothing: the test reads the fields of this copy only.
    void serialize(sl::Message&) const override {}
    SessionNameIdentity sessionNameIdentity() const override { return name; }
    std::string sessionNameLockCode() const override { return lockCode; }
    ChatIdentity sessionChatIdentity() const override { return chat; }
    Config remoteAccessConfig() const override { return config; }
    DateTime creationTime() const override { return created; }

    SessionNameIdentity name{"SessionName~4711"};
    std::string lockCode = "L0CK";
    ChatIdentity chat{"Chat~c1"};
    Config config = RemoteAccessConfigurationValue::createWithDefaults();
    DateTime created{1700000000, 250};
};

// A session that offers "close" and counts the calls.
class ClosableSession : public LinkedSession {
public:
    static std::string type() { return "ClosableSession"; }
    std::string getType() const override { return type(); }
    void onCreationDone() override
    {
        LinkedSession::onCreationDone();
        registerFunction("close", &Session::close);
    }
    void close(const ResultCallback& result, const FailureCallback&) override
    {
        ++closes;
        result("[]");
    }
    int closes = 0;
};

// One call that reached the factory, with the arguments in the order it got them.
struct FactoryCall {
    std::string operation;
    SmartPtr<Inquiry> inquiry;
    Config configuration;
    std::string name, lockCode, chat;
    DateTime created;
    std::string destroyed;
};

// The factory the repository makes for each session operation: it records the call and
// answers on a later turn with the prepared session, as the real one does.
class RecordingSessionFactory : public SessionFactory {
public:
    static std::vector<FactoryCall>& calls()
    {
        static std::vector<FactoryCall> recorded;
        return recorded;
    }
    static SmartPtr<Session>& answer()
    {
        static SmartPtr<Session> session;
        return session;
    }

    void createSession(const SmartPtr<Inquiry>& inquiry, const Config& configuration, const SmartPtr<Supporter>&,
                       const Found& success, const Failure&) override
    {
        calls().push_back({"createSession", inquiry, configuration, "", "", "", {}, ""});
        found(success);
    }
    void createSessionWithName(const SmartPtr<Inquiry>& inquiry, const Config& configuration,
                               const SessionNameIdentity& name, const std::string& lockCode, const ChatIdentity& chat,
                               const DateTime& created, const SmartPtr<Supporter>&, const Found& success,
                               const Failure&) override
    {
        calls().push_back({"createSessionWithName", inquiry, configuration, name, lockCode, chat, created, ""});
        found(success);
    }
    void destroy(const SmartPtr<Session>& session, const Done& done, const Failure&) override
    {
        calls().push_back({"destroy", {}, {}, "", "", "", {}, session->getIdentity()});
        hx::threading::post2current(hx::delegate::makeFunctorBox(done));
    }

private:
    static void found(const Found& success)
    {
        const SmartPtr<DomainObject> session(answer().get());
        hx::threading::post2current(hx::delegate::makeFunctorBox([success, session] { success(session); }));
    }
};

// What reached the caller of an asynchronous operation.
struct LinkOutcome {
    int done = 0;
    std::vector<hx::ErrorID> failures;
    Inquiry::Done onDone()
    {
        return [this] { ++done; };
    }
    Inquiry::Failure onFailure()
    {
        return [this](hx::ErrorID error) { failures.push_back(error); };
    }
};

class InquirySessionLink : public ::testing::Test, protected test_support::DistributedFixture {
protected:
    InquirySessionLink()
    {
        RecordingSessionFactory::calls().clear();
        run([this] {
            objects->localRepository().creator().registerType<RecordingSessionFactory>();
            repository().creator().registerType<LinkedSession>();
            repository().creator().registerType<ClosableSession>();
            inquiry = new InquiryDouble;
            inquiry->bind(services, objects, "Inquiry~1");
            session = objects->createDistributed<LinkedSession>();
            RecordingSessionFactory::answer() = session;
            rpc->answerServerTime(cServerNow);
        });
    }
    ~InquirySessionLink() override
    {
        run([this] {
            RecordingSessionFactory::answer().reset();
            inquiry.reset();
            session.reset();
        });
    }

    std::string key(const char* name)
    {
        std::string value;
        run([&] { value = inquiry->get(name); });
        return value;
    }
    bool has(const char* name)
    {
        bool present = false;
        run([&] { present = inquiry->getPersistantValues().count(name) || inquiry->get(name) != ""; });
        return present;
    }
    // Every call to the server from index first on, and each one those answers bring, fails
    // with error.
    void failEveryCallFrom(size_t first, hx::ErrorID error)
    {
        for (int round = 0; round < 4; ++round) {
            settle();
            run([&] {
                for (; first < rpc->calls.size(); ++first)
                    rpc->calls[first].failure(error);
            });
        }
        settle();
    }
    // The session is noted: the link, the open tag and its archive.
    void noteSession()
    {
        run([this] { inquiry->assignSession(session); });
    }

    SmartPtr<InquiryDouble> inquiry;
    SmartPtr<LinkedSession> session;
};

TEST_F(InquirySessionLink, AFreshCaseCreatesASessionWithTheGivenConfigurationAndNotesIt)
{
    const Config given = RemoteAccessConfigurationValue::createWithDefaults();
    LinkOutcome outcome;
    run([&] {
        inquiry->startSession(given, {}, outcome.onDone(), outcome.onFailure());
        EXPECT_EQ(0, outcome.done) << "never inside the call";
        EXPECT_EQ("", inquiry->get("AssignedRemoteAccess")) << "nothing written before the session exists";
    });
    settle();

    const auto& calls = RecordingSessionFactory::calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("createSession", calls[0].operation);
    // The factory takes the case first and the configuration second.
    EXPECT_EQ(inquiry.get(), calls[0].inquiry.get());
    EXPECT_EQ(given.get(), calls[0].configuration.get());
    EXPECT_EQ(1, outcome.done);
    EXPECT_TRUE(outcome.failures.empty());
    std::string address;
    run([&] { address = session->getAddr(); });
    EXPECT_EQ(address, key("AssignedRemoteAccess"));
    EXPECT_EQ("[true]", key("cHasRemoteAccessOpen"));
    EXPECT_NE("", key("SessionArchive"));
    run([&] {
        EXPECT_TRUE(inquiry->isTaggedForHavingRemoteAccess());
        EXPECT_FALSE(inquiry->getPersistantValues().count("AssignedRemoteAccess")) << "the link expires";
    });
}

TEST_F(InquirySessionLink, ACaseWithAnArchiveRestoresTheArchivedSessionEvenWhileItIsStillAssigned)
{
    run([&] {
        session->config->askForSupportPermissionByGuest = true;
        session->config->ioDevicePolicy = Blackscreen_noInput;
    });
    noteSession();
    LinkOutcome outcome;
    const Config ignored = RemoteAccessConfigurationValue::createWithDefaults();
    run([&] { inquiry->startSession(ignored, {}, outcome.onDone(), outcome.onFailure()); });
    settle();

    const auto& calls = RecordingSessionFactory::calls();
    ASSERT_EQ(1u, calls.size());
    const FactoryCall& call = calls[0];
    EXPECT_EQ("createSessionWithName", call.operation);
    EXPECT_EQ(inquiry.get(), call.inquiry.get());
    ASSERT_TRUE(call.configuration);
    EXPECT_NE(ignored.get(), call.configuration.get());
    EXPECT_EQ(static_cast<uint32_t>(Blackscreen_noInput), call.configuration->ioDevicePolicy);
    EXPECT_TRUE(call.configuration->askForSupportPermissionByGuest) << "the company's choice stays";
    EXPECT_EQ("SessionName~4711", call.name);
    EXPECT_EQ("L0CK", call.lockCode);
    EXPECT_EQ("Chat~c1", call.chat);
    EXPECT_EQ(DateTime(1700000000, 250), call.created);
    EXPECT_EQ(1, outcome.done);
}

TEST_F(InquirySessionLink, AnAnswerAfterShutdownIsDroppedWithoutWritingOrCalling)
{
    LinkOutcome outcome;
    run([&] {
        inquiry->startSession(RemoteAccessConfigurationValue::createWithDefaults(), {}, outcome.onDone(),
                              outcome.onFailure());
        inquiry->onShutdownBegin();
    });
    settle();

    EXPECT_EQ(1u, RecordingSessionFactory::calls().size());
    EXPECT_EQ(0, outcome.done);
    EXPECT_TRUE(outcome.failures.empty());
    EXPECT_EQ("", key("AssignedRemoteAccess"));
    EXPECT_EQ("", key("SessionArchive"));
}

TEST_F(InquirySessionLink, NotingASessionCopiesItsConfigurationAndWritesNothingTheSecondTime)
{
    Config own;
    run([&] {
        own = session->config;
        own->askForSupportPermissionByGuest = true;
    });
    noteSession();
    run([&] {
        EXPECT_EQ(own.get(), session->config.get());
        EXPECT_TRUE(session->config->askForSupportPermissionByGuest) << "the running session keeps its flag";
        const SmartPtr<SessionArchive> archive = inquiry->sessionArchive();
        ASSERT_TRUE(archive);
        EXPECT_NE(own.get(), archive->configuration().get());
        EXPECT_TRUE(archive->configuration()->askForSupportPermissionByGuest);
        EXPECT_EQ("L0CK", archive->sessionNameLockCode()) << "restoring needs the lock code";

        inquiry->setPersistantKey("lastmodified", "[\"2001-02-03T04:05:06+00:00\"]");
        const ServerDO::Values before = inquiry->getPersistantValues();
        inquiry->assignSession(session);
        EXPECT_EQ(before, inquiry->getPersistantValues());
    });
}

TEST_F(InquirySessionLink, FinishingWithoutANotedSessionClearsTheLeftoversAndSucceedsWithoutDestroying)
{
    noteSession();
    run([&] { inquiry->eraseKey("AssignedRemoteAccess"); }); // its writer has gone
    LinkOutcome outcome;
    run([&] {
        EXPECT_TRUE(inquiry->isTaggedForHavingRemoteAccess());
        inquiry->finishSession(outcome.onDone(), outcome.onFailure());
        EXPECT_EQ(0, outcome.done);
    });
    settle();

    EXPECT_EQ(1, outcome.done);
    EXPECT_TRUE(outcome.failures.empty());
    EXPECT_TRUE(RecordingSessionFactory::calls().empty()) << "no session \"\" is asked for";
    EXPECT_EQ("", key("cHasRemoteAccessOpen"));
    EXPECT_EQ("", key("SessionArchive"));
    run([&] {
        EXPECT_FALSE(inquiry->isTaggedForHavingRemoteAccess());
        EXPECT_FALSE(inquiry->sessionArchive());
        EXPECT_NE("", inquiry->get("cEndTimeOfLastAssignedSession"));
        EXPECT_TRUE(isServerNow(inquiry->lastAssignedSessionTime()));
    });
}

// A session that ended by itself cleared the link and wrote its end time; a close after it
// must keep that time. Only a link that expired with its writer, its tag left, a case that
// never had a session or one whose stored end is no time gets the finishing's time. A bare
// session ends erased either way.
TEST_F(InquirySessionLink, FinishingWithoutALinkWritesAnEndTimeOnlyWhereNoSessionWroteOne)
{
    const DateTime written(1900000000, 125);
    const std::string writtenText = ServerDO::valueText(written);
    struct Case {
        const char* name;
        ReasonOfInquiryCreation reason;
        bool tagLeft;
        std::string stored; // the text under the end time's key; none when empty
        bool endKept;
        const char* state;
    };
    for (const Case& c :
         {Case{"the session cleared its link", SupporterCreatedSupportCase, false, writtenText, true, ""},
          Case{"the link expired with its writer", SupporterCreatedSupportCase, true, writtenText, false, ""},
          Case{"no session yet", SupporterCreatedSupportCase, false, "", false, ""},
          Case{"another program's end that is no time", SupporterCreatedSupportCase, false, "[1900000000]", false,
               ""},
          // Its text reads as the zero time, which no session ended at.
          Case{"another program's end that is no date", SupporterCreatedSupportCase, false, "[\"gestern\"]", false,
               ""},
          Case{"a bare session that cleared its link", SessionForRemoteHostAccess, false, writtenText, true, "[2]"},
          Case{"a bare session whose link expired", SessionForRemoteHostAccess, true, writtenText, false, "[2]"}}) {
        SCOPED_TRACE(c.name);
        run([&] {
            inquiry->eraseKey("ExplicitState");
            inquiry->changeReasonOfCreation(c.reason);
            inquiry->eraseKey("cEndTimeOfLastAssignedSession");
            if (c.tagLeft)
                inquiry->assignSession(session);
            inquiry->eraseKey("AssignedRemoteAccess");
            if (!c.stored.empty())
                inquiry->setPersistantKey("cEndTimeOfLastAssignedSession", c.stored);
        });
        LinkOutcome outcome;
        run([&] { inquiry->finishSession(outcome.onDone(), outcome.onFailure()); });
        settle();

        EXPECT_EQ(1, outcome.done);
        EXPECT_FALSE(has("cHasRemoteAccessOpen"));
        EXPECT_FALSE(has("SessionArchive"));
        EXPECT_EQ(c.state, key("ExplicitState"));
        run([&] {
            // Read as stored: an unreadable end reads as the moving now.
            DateTime end;
            ASSERT_TRUE(ServerDO::readValue(inquiry->get("cEndTimeOfLastAssignedSession"), &end))
                << inquiry->get("cEndTimeOfLastAssignedSession");
            if (c.endKept)
                EXPECT_EQ(written.toISO8601_w_MS(), end.toISO8601_w_MS());
            else
                EXPECT_TRUE(isServerNow(end)) << end.toISO8601_w_MS();
        });
    }
}

TEST_F(InquirySessionLink, FinishingASessionThatIsGoneErasesTheLinkAndFailsWithTheLookUpError)
{
    noteSession();
    LinkOutcome outcome;
    size_t answered = 0;
    run([&] {
        inquiry->setExpiringKey("AssignedRemoteAccess", "H/Session~gone");
        answered = rpc->calls.size();
        inquiry->finishSession(outcome.onDone(), outcome.onFailure());
    });
    // The server knows no such session: every question about it fails.
    failEveryCallFrom(answered, hx::hx_DoesNotExists);

    EXPECT_EQ("", key("AssignedRemoteAccess"));
    EXPECT_EQ("", key("cHasRemoteAccessOpen"));
    EXPECT_EQ("", key("SessionArchive"));
    EXPECT_EQ(0, outcome.done);
    EXPECT_EQ(std::vector<hx::ErrorID>{hx::hx_DoesNotExists}, outcome.failures);
    EXPECT_TRUE(RecordingSessionFactory::calls().empty()) << "there was nothing to destroy";
}

// The link empties while the store looks the session up, which it then answers as missing: one
// that expired with its writer leaves the open tag and the archive of a session gone, which go
// as they would for a link found empty, and no session wrote its end, so the finishing does. One
// that the session cleared itself as it ended keeps the end time the session wrote.
TEST_F(InquirySessionLink, ALinkThatEmptiesWhileTheStoreLooksTheSessionUpLeavesNoOpenTag)
{
    const DateTime written(1900000000, 125);
    struct Case {
        const char* name;
        bool sessionCleared;
    };
    for (const Case& c : {Case{"the link expired with its writer", false},
                          Case{"the session cleared its link as it ended", true}}) {
        SCOPED_TRACE(c.name);
        noteSession();
        LinkOutcome outcome;
        size_t asked = 0;
        run([&] {
            inquiry->eraseKey("cEndTimeOfLastAssignedSession");
            inquiry->setExpiringKey("AssignedRemoteAccess", "H/Session~gone");
            asked = rpc->calls.size();
            inquiry->finishSession(outcome.onDone(), outcome.onFailure());
        });
        run([&] {
            inquiry->eraseKey("AssignedRemoteAccess");
            if (!c.sessionCleared)
                return;
            inquiry->eraseKey("cHasRemoteAccessOpen");
            inquiry->eraseKey("SessionArchive");
            inquiry->lastAssignedSessionTime(written);
        });
        failEveryCallFrom(asked, hx::hx_DoesNotExists);

        EXPECT_EQ("", key("cHasRemoteAccessOpen"));
        EXPECT_EQ("", key("SessionArchive"));
        EXPECT_EQ(std::vector<hx::ErrorID>{hx::hx_DoesNotExists}, outcome.failures);
        run([&] {
            const DateTime end = inquiry->lastAssignedSessionTime();
            if (c.sessionCleared)
                EXPECT_EQ(written.toISO8601_w_MS(), end.toISO8601_w_MS());
            else
                EXPECT_TRUE(isServerNow(end) && inquiry->get("cEndTimeOfLastAssignedSession") != "")
                    << end.toISO8601_w_MS();
        });
    }
}

TEST_F(InquirySessionLink, FinishingWhileTheStoreDoesNotAnswerTheLookUpKeepsTheSessionAndFails)
{
    struct Case {
        const char* name;
        ReasonOfInquiryCreation reason;
        hx::ErrorID lookUp;
    };
    int slowSessions = 0; // each case's session has an address of its own
    for (const Case& c : {Case{"support case, time-out", SupporterCreatedSupportCase, hx::sl_TimeOut},
                          Case{"bare session, time-out", EmptySessionForRemoteAccess_Or_Presentation, hx::sl_TimeOut},
                          Case{"support case, connection lost", SupporterCreatedSupportCase,
                               hx::sl_ConnectionClosed}}) {
        SCOPED_TRACE(c.name);
        noteSession();
        const std::string slow = "H/Session~slow" + std::to_string(++slowSessions);
        LinkOutcome outcome;
        size_t asked = 0;
        run([&] {
            inquiry->eraseKey("ExplicitState");
            inquiry->changeReasonOfCreation(c.reason);
            inquiry->setExpiringKey("AssignedRemoteAccess", slow);
            asked = rpc->calls.size();
            inquiry->finishSession(outcome.onDone(), outcome.onFailure());
        });
        // The store answers every question about the session with the same failure.
        failEveryCallFrom(asked, c.lookUp);

        EXPECT_EQ(slow, key("AssignedRemoteAccess"));
        EXPECT_EQ("[true]", key("cHasRemoteAccessOpen"));
        EXPECT_NE("", key("SessionArchive"));
        EXPECT_EQ("", key("ExplicitState")) << "the case stays";
        EXPECT_EQ(0, outcome.done);
        EXPECT_EQ(std::vector<hx::ErrorID>{c.lookUp}, outcome.failures);
        EXPECT_TRUE(RecordingSessionFactory::calls().empty());
    }
}

TEST_F(InquirySessionLink, FinishingWhenTheLinkNamesAnObjectOfAnotherTypeFailsAndKeepsTheLink)
{
    noteSession();
    const SmartPtr<test_support::Note> note = createNote();
    std::string address;
    LinkOutcome outcome;
    run([&] {
        address = note->getAddr();
        inquiry->setExpiringKey("AssignedRemoteAccess", address);
        inquiry->finishSession(outcome.onDone(), outcome.onFailure());
    });
    settle();

    EXPECT_EQ(address, key("AssignedRemoteAccess"));
    EXPECT_EQ("[true]", key("cHasRemoteAccessOpen"));
    EXPECT_EQ(0, outcome.done);
    EXPECT_EQ(std::vector<hx::ErrorID>{hx::sl_WrongType}, outcome.failures);
    EXPECT_TRUE(RecordingSessionFactory::calls().empty());
}

TEST_F(InquirySessionLink, FinishingAsksTheNotedSessionToCloseAndFailsWhenItCannot)
{
    SmartPtr<ClosableSession> closable;
    run([&] { closable = objects->createDistributed<ClosableSession>(); });
    struct Case {
        const char* name;
        SmartPtr<Session> noted;
        int closes;
        std::vector<hx::ErrorID> failures;
    };
    for (const Case& c : {Case{"a session with close", closable, 1, {}},
                          Case{"a session without close", session, 0, {hx::sl_UnknownMethod}}}) {
        SCOPED_TRACE(c.name);
        int closesBefore = 0;
        run([&] {
            inquiry->assignSession(c.noted);
            closesBefore = closable->closes;
        });
        LinkOutcome outcome;
        run([&] { inquiry->finishSession(outcome.onDone(), outcome.onFailure()); });
        settle();
        EXPECT_EQ(c.closes, closable->closes - closesBefore);
        EXPECT_EQ(c.failures.empty() ? 1 : 0, outcome.done);
        EXPECT_EQ(c.failures, outcome.failures);
        EXPECT_TRUE(RecordingSessionFactory::calls().empty());
    }
    run([&] { closable.reset(); });
}

TEST_F(InquirySessionLink, ErasingRemovesTheMatchingLinkEndsABareSessionAndDestroysTheSession)
{
    struct Case {
        const char* name;
        ReasonOfInquiryCreation reason;
        bool namesTheNotedSession;
        bool linkRemains;
        const char* state;
    };
    for (const Case& c : {Case{"support case", SupporterCreatedSupportCase, true, false, ""},
                          Case{"bare session", EmptySessionForRemoteAccess_Or_Presentation, true, false, "[2]"},
                          Case{"another session of a support case", SupporterCreatedSupportCase, false, true, ""},
                          Case{"another session of a bare session", SessionForRemoteHostAccess, false, true,
                               "[2]"}}) {
        SCOPED_TRACE(c.name);
        RecordingSessionFactory::calls().clear();
        SmartPtr<LinkedSession> other;
        run([&] {
            inquiry->eraseKey("ExplicitState");
            inquiry->changeReasonOfCreation(c.reason);
            inquiry->assignSession(session);
            other = objects->createDistributed<LinkedSession>();
        });
        const SmartPtr<LinkedSession> erased = c.namesTheNotedSession ? session : other;
        std::string identity;
        run([&] { identity = erased->getAddr(); });
        LinkOutcome outcome;
        run([&] { inquiry->eraseSession(hx::melko_Success, SessionIdentity(identity), outcome.onDone(),
                                        outcome.onFailure()); });
        settle();

        EXPECT_EQ(c.linkRemains, has("AssignedRemoteAccess"));
        EXPECT_EQ(c.linkRemains, has("cHasRemoteAccessOpen"));
        EXPECT_EQ(c.linkRemains, has("SessionArchive"));
        EXPECT_EQ(!c.linkRemains, has("cEndTimeOfLastAssignedSession"));
        EXPECT_EQ(c.state, key("ExplicitState"));
        ASSERT_EQ(1u, RecordingSessionFactory::calls().size());
        EXPECT_EQ("destroy", RecordingSessionFactory::calls()[0].operation);
        run([&] { EXPECT_EQ(erased->getIdentity(), RecordingSessionFactory::calls()[0].destroyed); });
        EXPECT_EQ(1, outcome.done);
        run([&] {
            inquiry->eraseKey("cEndTimeOfLastAssignedSession");
            other.reset();
        });
    }
}

TEST_F(InquirySessionLink, ThePoliciesOfTheShowingUserAreDecimalTextsWithTheirDefaults)
{
    struct Case {
        const char* stored; // nullptr for no key
        int32_t devices;
        int32_t end;
    };
    for (const Case& c : {Case{nullptr, 17, 0}, Case{"", 17, 0}, Case{"not a number", 17, 0}, Case{"3", 3, 3},
                          Case{"[4]", 17, 0}, Case{"36", 36, 36}}) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        run([&] {
            inquiry->eraseKey("cIODevicesPolicy");
            inquiry->eraseKey("cShowingUserEndPolicy");
            if (c.stored) {
                inquiry->setPersistantKey("cIODevicesPolicy", c.stored);
                inquiry->setPersistantKey("cShowingUserEndPolicy", c.stored);
            }
            EXPECT_EQ(c.devices, inquiry->computerIoDevicePolicyOfShowingUser());
            EXPECT_EQ(c.end, inquiry->sessionEndPolicyOfShowingUser());
        });
    }
    run([&] {
        inquiry->eraseKey("lastmodified");
        inquiry->setComputerIoDevicePolicyOfShowingUser(static_cast<ComputerIODevicesPolicy>(Blackscreen_noInput |
                                                                                             DisableEffects));
        inquiry->setSessionEndPolicyOfShowingUser(LogOffUser);
        EXPECT_EQ("36", inquiry->get("cIODevicesPolicy"));
        EXPECT_EQ("2", inquiry->get("cShowingUserEndPolicy"));
        EXPECT_EQ("", inquiry->get("lastmodified")) << "the policies write no stamp";
    });
}

TEST_F(InquirySessionLink, TheEndOfTheLastSessionIsNowForACaseThatNeverHadOne)
{
    run([&] {
        EXPECT_TRUE(isServerNow(inquiry->lastAssignedSessionTime()));
        inquiry->lastAssignedSessionTime(DateTime(1600000000, 5));
        EXPECT_EQ(DateTime(1600000000, 5), inquiry->lastAssignedSessionTime());
        EXPECT_EQ("", inquiry->get("lastmodified"));
    });
}

// An open case's summary shows this end: a stored text that is no date, as another program may
// write, is no session's end any more than a missing one, and must not show as 1970-01-01.
TEST_F(InquirySessionLink, AStoredEndThatIsNoDateIsNowAsAMissingOneIs)
{
    for (const char* stored : {"[\"gestern\"]", "[\"\"]", "[1900000000]", "kein JSON"}) {
        run([&] {
            inquiry->setPersistantKey("cEndTimeOfLastAssignedSession", stored);
            const DateTime end = inquiry->lastAssignedSessionTime();
            EXPECT_TRUE(isServerNow(end)) << stored << " reads as " << end.toISO8601_w_MS();
        });
    }
}

TEST(SessionArchiveRecord, ReadsWhatEachVersionCarries)
{
    // A configuration record that differs from the defaults in the IO-device policy.
    const Config differing = RemoteAccessConfigurationValue::createWithDefaults();
    differing->ioDevicePolicy = Blackscreen_noInput;
    const std::string wrapped = ServerDO::valueText(*differing);
    const std::string config = wrapped.substr(1, wrapped.size() - 2);
    struct Case {
        std::string text;
        bool readsConfig;
        bool readsTime;
    };
    const std::string head = R"([["%s","SessionName~9","Chat~2","lock")";
    const auto record = [&](const std::string& version, const std::string& tail) {
        std::string text = head;
        text.replace(text.find("%s"), 2, version);
        return text + tail + "]]";
    };
    for (const Case& c : {Case{record("1.0", ""), false, false},
                          Case{record("1.1", "," + config), true, false},
                          Case{record("1.2", "," + config + R"(,"2024-05-06T07:08:09.010Z")"), true, true},
                          Case{record("*", "," + config + R"(,"2024-05-06T07:08:09.010Z")"), true, true}}) {
        SCOPED_TRACE(c.text);
        SessionArchive archive;
        ASSERT_TRUE(ServerDO::readValue(c.text, &archive));
        EXPECT_EQ("SessionName~9", archive.sessionNameIdentity());
        EXPECT_EQ("Chat~2", archive.sessionChatIdentity());
        EXPECT_EQ("lock", archive.sessionNameLockCode());
        ASSERT_TRUE(archive.configuration());
        EXPECT_EQ(c.readsConfig ? 4u : 1u, archive.configuration()->ioDevicePolicy);
        EXPECT_EQ(c.readsTime, archive.sessionCreationTime() != DateTime());
    }
}

TEST(SessionArchiveRecord, WritesVersionNameChatLockCodeConfigurationAndTimeAndReadsItBack)
{
    SessionArchive archive;
    ASSERT_TRUE(ServerDO::readValue(R"([["1.0","SessionName~9","Chat~2","lock"]])", &archive));
    const std::string text = ServerDO::valueText(archive);
    EXPECT_EQ(0u, text.find(R"([["1.2","SessionName~9","Chat~2","lock",["1.3",)")) << text;
    SessionArchive again;
    ASSERT_TRUE(ServerDO::readValue(text, &again));
    EXPECT_EQ(text, ServerDO::valueText(again));
    EXPECT_FALSE(ServerDO::readValue(R"([["1.1","a","b","c",["no configuration"]]])", &again));
    EXPECT_EQ(text, ServerDO::valueText(again)) << "a record that does not read changes nothing";
}

} // namespace
