// The course of a remote-support session between two clients of the test connection server,
// run as the command of `testing/connection-server run -- …`: client A's supporter holds the
// owning copy of his support case's session, client B's customer has joined the case and holds
// a foreign copy. The recorder on the recording endpoint double is mirrored into the published
// recording flags and into both chats of every participant, a hidden recording only into the
// owner's; the billing-time meter runs while the customer is in the case, and his transfers end
// when he leaves. Comments are answered in the owner's chats and session log only, and the
// case's facts are filed at the end. Closing walks through every closing state, waits for a
// recorder that keeps recording and for a visible session-end comment, and answers its caller
// only once the case has erased the session.
#include "e2e/SessionOnTheServer.h"

#include "domainmodel/chat/ChatRecord.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryReasons.h"
#include "domainmodel/session/LogEvent.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/chat/Posting.h"
#include "domainmodel/session/RemoteAccess.h"
#include "domainmodel/session/Task.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/log/LogPaths.h"
#include "threading/Posting.h"
#include "support/TempFolder.h"
#include "time/Clock.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

using namespace application::dm;

namespace {

// The owning copy with the states it announced, each once in the order it took them, so one
// run of the closing rules that passes several states shows all of them.
class WalkedSession : public test_support::ObservedSession {
public:
    void notifyChange() override
    {
        if (state() != (walk.empty() ? SessionState(-1) : walk.back()))
            walk.push_back(state());
        ObservedSession::notifyChange();
    }
    SmartPtr<test_support::RecordedRemoteAccess> remoteAccess() const
    {
        return ::dynamic_pointer_cast<test_support::RecordedRemoteAccess>(mRemoteAccess);
    }

    std::vector<SessionState> walk;
};

// A file transfer of the session, aimed at one user; it notes when it is aborted.
class TransferDouble : public Task {
public:
    TransferDouble(const SessionIdentity& session, const UserIdentity& target) : mSession(session), mTarget(target) {}
    SessionIdentity sessionIdentity() const override { return mSession; }
    UserIdentity targetUser() const override { return mTarget; }
    void abort(const Result& result) override
    {
        aborted = true;
        if (!result.empty())
            hx::threading::post2current(
                hx::delegate::makeFunctorBox(boost::function<void()>([result] { result(hx::NoError); })));
    }
    std::string taskType() const override { return Task::cUpload; }
    void activate() override {}

    bool aborted = false;

private:
    SessionIdentity mSession;
    UserIdentity mTarget;
};

// An event number as the last token of a log posting writes it.
std::string number(LogID id)
{
    return std::to_string(static_cast<int32_t>(id));
}

// One posting as the test compares it: its event number (or "comment") and its other tokens.
std::vector<std::string> shown(const Posting& posting)
{
    std::vector<std::string> tokens = posting.tokens;
    if (!tokens.empty())
        tokens.pop_back();
    tokens.insert(tokens.begin(), posting.postType == COMMENT ? std::string("comment") : posting.tokens.back());
    return tokens;
}

// The chat's postings of one type in the chat's order; of the log postings only those of the
// listed events.
std::vector<std::vector<std::string>> postingsOf(const SmartPtr<Chat>& chat, PostType type,
                                                 const std::vector<std::string>& events = {})
{
    std::vector<std::vector<std::string>> seen;
    if (!chat)
        return seen;
    for (const auto& entry : chat->getChatRecord()) {
        const Posting& posting = *entry.second;
        if (posting.postType != type || posting.tokens.empty())
            continue;
        if (type == LOG && std::find(events.begin(), events.end(), posting.tokens.back()) == events.end())
            continue;
        seen.push_back(shown(posting));
    }
    return seen;
}

size_t matches(const std::string& text, const std::string& pattern)
{
    const std::regex expression(pattern);
    return static_cast<size_t>(std::distance(std::sregex_iterator(text.begin(), text.end(), expression),
                                             std::sregex_iterator()));
}

const std::vector<std::string> cRecorderEvents{number(LOG_RECORDING_STARTED), number(LOG_RECORDING_STOPPED),
                                                number(LOG_RECORDING_PAUSED), number(LOG_RECORDING_CONTINUE)};

class ConnectionServerSessionCourse : public test_support::SessionOnTheServer {
protected:
    void SetUp() override
    {
        SessionOnTheServer::SetUp();
        a.run([&] { a.objects->distributedRepository()->creator().registerType<WalkedSession>(); });
    }

    WalkedSession& owning() { return dynamic_cast<WalkedSession&>(*a.session); }

    // The prepared case as a support case the supporter opened, with its description on the
    // server and the customer's facts; its session gathers them when it closes.
    void makeSupportCase()
    {
        auto answer = a.answer();
        a.run([&] {
            a.repository().create(std::string(InquiryDescription::type()), caseName, std::string(),
                                  a.onSuccess(answer), a.onFailure(answer));
        });
        ASSERT_TRUE(a.answered(answer));
        a.run([&] {
            const auto description = ::dynamic_pointer_cast<InquiryDescription>(answer->object);
            ASSERT_TRUE(description);
            description->description(cDescription);
            description->updateContentToServerIfChanged();
            a.inquiry->set(description);
            a.inquiry->set(SupporterCreatedSupportCase);
            a.inquiry->descriptionTitle("Printer");
            a.inquiry->clientInformation(
                Inquiry::InquiryClientInformation::create("Berg GmbH", "Bernd Berg", "030 1234", "K-4711"));
        });
        ASSERT_TRUE(a.recordEventually(std::string(InquiryDescription::type()) + "~" + caseName,
                                       [](const auto& fields) {
                                           const auto text = fields.find("Description");
                                           return text != fields.end() && text->second == cDescription;
                                       }));
    }
    // B's copies of the session's two chats, found by their identities.
    void followChats()
    {
        std::string caseChat, sessionChat;
        a.run([&] {
            caseChat = a.session->inquiryChat()->identity();
            sessionChat = a.session->sessionChatIdentity();
        });
        customerCaseChat = findChat(caseChat);
        customerSessionChat = findChat(sessionChat);
        ASSERT_TRUE(customerCaseChat && customerSessionChat);
    }
    SmartPtr<Chat> findChat(const std::string& identity)
    {
        auto answer = b.answer();
        b.run([&] { b.objects->findChat(Identity(identity), b.onSuccess(answer), b.onFailure(answer)); });
        if (!b.answered(answer))
            return {};
        SmartPtr<Chat> found;
        b.run([&] { found = ::dynamic_pointer_cast<Chat>(answer->object); });
        return found;
    }
    // Once the customer is the owner's one client and, by his agreement, presents with the
    // owner as controller, as both of his chats show.
    bool customerPresents()
    {
        return a.eventually([&] { return a.session->hasOneClient(); }) && b.eventually([&] {
                   return postingsOf(customerCaseChat, LOG, {number(LOG_SESSION_CONTROL_START)}).size() == 1 &&
                          postingsOf(customerSessionChat, LOG, {number(LOG_SESSION_CONTROL_START)}).size() == 1;
               });
    }
    // The owner's recorder: a presenter to record and an endpoint that can record.
    void presenterToRecord()
    {
        a.run([&] {
            test_support::RecordedRemoteAccess::newestEndpoint()->recordable = true;
            owning().remoteAccess()->presenterAvailable(true);
        });
    }
    std::string ownerName()
    {
        return a.read<std::string>([&] { return a.session->sessionOwner()->displayName(); });
    }
    std::vector<std::string> recordingFiles()
    {
        std::vector<std::string> files;
        a.run([&] {
            files = {a.session->logPaths()->recordingSWF_FileName(), a.session->logPaths()->recordingWrapperFileName()};
        });
        return files;
    }
    std::string sessionLog()
    {
        return test_support::readFile(
            a.read<std::string>([&] { return a.session->logPaths()->logFile().GetCanonicalPath(); }));
    }

    static constexpr const char* cDescription = "The printer prints nothing.";
    SmartPtr<Chat> customerCaseChat;
    SmartPtr<Chat> customerSessionChat;
};

} // namespace

TEST_F(ConnectionServerSessionCourse, TheRecordingReachesEveryParticipantAndTheMeterAndTransfersFollowTheCustomer)
{
    auto settings = configuration();
    settings->recordingHidden = false;
    settings->closeSessionIfLastClientHasLeft = false;
    ASSERT_NO_FATAL_FAILURE(startAndJoin(settings));
    ASSERT_NO_FATAL_FAILURE(followChats());
    ASSERT_TRUE(customerPresents());

    // The meter runs from the first change that shows the customer.
    ASSERT_TRUE(a.eventually([&] { return a.session->taxameter() && a.session->taxameter()->isRunning(); }));

    // A transfer to the customer and one to the supporter.
    const UserIdentity customer(b.customerAddress()), supporter(a.supporterAddress());
    SmartPtr<TransferDouble> toCustomer, toSupporter;
    a.run([&] {
        const SessionIdentity session(a.session->getAddr());
        toCustomer = new TransferDouble(session, customer);
        toSupporter = new TransferDouble(session, supporter);
        a.session->tasks()->addTask(SmartPtr<Task>(toCustomer.get()));
        a.session->tasks()->addTask(SmartPtr<Task>(toSupporter.get()));
    });

    // Started, paused, resumed and stopped after 1499 ms with 2048 bytes: each change reaches
    // both chats of the customer, and his copy shows the recording flags.
    presenterToRecord();
    const auto endpoint = test_support::RecordedRemoteAccess::newestEndpoint();
    a.run([&] {
        EXPECT_EQ(a.session->startRecording(), hx::NoError);
        endpoint->recording = true;
    });
    ASSERT_TRUE(b.eventually([&] { return b.session->isRecording() && !b.session->isPauseRecording(); }));
    a.run([&] { a.session->pauseRecording(); });
    ASSERT_TRUE(b.eventually([&] { return b.session->isPauseRecording(); }));
    a.run([&] { a.session->resumeRecording(); });
    ASSERT_TRUE(b.eventually([&] { return !b.session->isPauseRecording(); }));
    a.run([&] {
        endpoint->recording = false;
        endpoint->durationMs = 1499;
        endpoint->sizeBytes = 2048;
        a.session->stopRecording();
    });
    ASSERT_TRUE(b.eventually([&] { return !b.session->isRecording(); }));

    const std::vector<std::string> files = recordingFiles();
    const std::vector<std::vector<std::string>> expected{
        {number(LOG_RECORDING_STARTED), "0", "0", files[0], files[1]},
        {number(LOG_RECORDING_PAUSED), ownerName(), "ROLE_SUPPORTER"},
        {number(LOG_RECORDING_CONTINUE), ownerName(), "ROLE_SUPPORTER"},
        {number(LOG_RECORDING_STOPPED), "1", "2048", files[0], files[1]}};
    EXPECT_TRUE(b.eventually([&] {
        return postingsOf(customerCaseChat, LOG, cRecorderEvents) == expected &&
               postingsOf(customerSessionChat, LOG, cRecorderEvents) == expected;
    }));
    const std::string started = a.read<std::string>([&] {
        const auto paths = a.session->logPaths();
        return "startRecording " + paths->recordingFile().GetCanonicalPath() + " " +
               paths->embeddedPlayer().GetCanonicalPath();
    });
    EXPECT_EQ(test_support::RecordedRemoteAccess::newestCalls(),
              (std::vector<std::string>{started, "pauseRecording", "resumeRecording", "stopRecording"}));
    EXPECT_EQ(matches(sessionLog(), "<SessionRecording [^>]*Duration=\"1\" Size=\"2048\""), 1u);

    // The customer leaves: his transfer ends, the supporter's goes on, the meter stops.
    ASSERT_TRUE(b.leaveCase());
    EXPECT_TRUE(a.eventually([&] { return toCustomer->aborted && !a.session->taxameter()->isRunning(); }));
    a.run([&] { EXPECT_FALSE(toSupporter->aborted); });
}

TEST_F(ConnectionServerSessionCourse, CommentsStayWithTheOwnerAndTheCasesFactsAreFiledAtTheEnd)
{
    ASSERT_NO_FATAL_FAILURE(makeSupportCase());
    auto settings = configuration();
    settings->sessionStartCommentsRequested = true;
    settings->firstGuestEnterCommentsRequested = true;
    settings->sessionEndCommentsRequested = false;
    Comment start = Comment::createDefaultSessionStartComment();
    start.displayMode = 4;
    start.presetValue = "remote";
    Comment guest = Comment::createDefaultFirstGuestComment();
    guest.displayMode = 0;
    guest.presetValue = "on time";
    Comment end = Comment::createDefaultSessionEndComment();
    for (const Comment& comment : {start, guest, end})
        settings->sessionComments(comment);
    ASSERT_NO_FATAL_FAILURE(startAndJoin(settings));
    ASSERT_NO_FATAL_FAILURE(followChats());

    // The invisible start comment went to the session chat alone; the invisible first-guest
    // comment reaches both chats once the customer is there, never asked.
    const std::vector<std::string> startPosted{"comment", start.name, std::to_string(start.key), "remote"};
    const std::vector<std::string> guestPosted{"comment", guest.name, std::to_string(guest.key), "on time"};
    ASSERT_TRUE(a.eventually([&] {
        return postingsOf(a.session->sessionChat(), COMMENT) ==
                   std::vector<std::vector<std::string>>{startPosted, guestPosted} &&
               postingsOf(a.session->inquiryChat(), COMMENT) == std::vector<std::vector<std::string>>{guestPosted};
    }));
    // Comments never leave the owner's process: the customer's chats have the session's start,
    // which was posted before them, but no comment.
    ASSERT_TRUE(b.eventually([&] {
        return postingsOf(customerCaseChat, LOG, {number(LOG_SESSION_START)}).size() == 1 &&
               postingsOf(customerSessionChat, LOG, {number(LOG_SESSION_START)}).size() == 1;
    }));
    b.run([&] {
        EXPECT_TRUE(postingsOf(customerCaseChat, COMMENT).empty());
        EXPECT_TRUE(postingsOf(customerSessionChat, COMMENT).empty());
    });

    // No session-end comment is asked for; an answer to no active comment changes nothing.
    a.run([&] {
        EXPECT_FALSE(a.session->hasOutStandingSessionComments());
        a.session->addSessionCommentValue(end.key, "late");
    });
    a.run([&] {
        EXPECT_FALSE(a.session->hasSessionComments());
        EXPECT_EQ(postingsOf(a.session->sessionChat(), COMMENT).size(), 2u);
    });

    // Closing files the case's six facts in the session chat only.
    std::vector<std::string> answers;
    unsigned int caseNumber = 0;
    a.run([&] {
        caseNumber = a.inquiry->id();
        a.session->close([&answers](const std::string& text) { answers.push_back(text); },
                         [&answers](hx::ErrorID error) { answers.push_back(std::to_string(error)); });
    });
    ASSERT_TRUE(a.eventually([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<std::string>{"[]"});
    std::vector<std::vector<std::string>> facts{startPosted, guestPosted};
    for (const Comment& fact :
         {Comment::createDefaultInquiryIDComment(std::to_string(caseNumber)),
          Comment::createDefaultInquiryClientIDComment("K-4711"),
          Comment::createDefaultInquiryCompanyComment("Berg GmbH"),
          Comment::createDefaultInquiryClientNameComment("Bernd Berg"),
          Comment::createDefaultInquiryDescriptionTitle("Printer"),
          Comment::createDefaultInquiryDescriptionContent(cDescription)})
        facts.push_back({"comment", fact.name, std::to_string(fact.key), fact.presetValue});
    a.run([&] {
        EXPECT_EQ(postingsOf(a.session->sessionChat(), COMMENT), facts);
        EXPECT_EQ(postingsOf(a.session->inquiryChat(), COMMENT), std::vector<std::vector<std::string>>{guestPosted});
    });
    const std::string log = sessionLog();
    EXPECT_EQ(matches(log, "<SessionDescription "), facts.size()) << log;
    EXPECT_EQ(matches(log, "<SessionDescription [^>]*Description=\"The printer prints nothing.\""), 1u) << log;
}

TEST_F(ConnectionServerSessionCourse, CloseWalksEveryStateWaitsForRecorderAndCommentAndAnswersAfterTheCaseErasedIt)
{
    ASSERT_NO_FATAL_FAILURE(makeSupportCase());
    auto settings = configuration();
    settings->recordingHidden = true;
    settings->closeSessionIfLastClientHasLeft = false;
    settings->sessionEndCommentsRequested = true;
    Comment asked = Comment::createDefaultSessionEndComment();
    asked.displayMode = 2;
    settings->sessionComments(asked);
    // The customer joins two seconds of the process clock after the session began: the join's
    // stamp is the customer's estimate of the server's clock and the session's the supporter's,
    // each off by up to half its first round trip, and on a loaded machine a join a few
    // milliseconds later was stamped earlier.
    ASSERT_NO_FATAL_FAILURE(startAndFollow(settings));
    hx::time::test_clock::advance(2000 * 1000);
    ASSERT_TRUE(b.joinCase(caseName));
    ASSERT_NO_FATAL_FAILURE(followChats());
    ASSERT_TRUE(customerPresents());
    const UserIdentity customer(b.customerAddress());
    a.run([&] { EXPECT_TRUE(a.session->hasOutStandingSessionComments()); });

    // A hidden recording that the endpoint keeps up after the recorder was stopped.
    presenterToRecord();
    const auto endpoint = test_support::RecordedRemoteAccess::newestEndpoint();
    a.run([&] {
        EXPECT_EQ(a.session->startRecording(), hx::NoError);
        endpoint->recording = true;
    });
    ASSERT_TRUE(a.eventually([&] { return a.session->isRecording(); }));

    // close waits 5000 ms of the process clock for the recorder (the queued call lets them pass
    // during the wait) and leaves the session stopping the recording.
    std::vector<std::string> answers;
    std::string assignedAtAnswer = "not answered";
    bool shutDownAtAnswer = false;
    const auto result = [&](const std::string& text) {
        answers.push_back(text);
        assignedAtAnswer = a.inquiry->assignedSession();
        shutDownAtAnswer = a.session->shutdownBegun();
    };
    const auto failure = [&](hx::ErrorID error) { answers.push_back(std::to_string(error)); };
    a.run([&] {
        hx::threading::post2current(hx::delegate::makeFunctorBox(
            boost::function<void()>([] { hx::time::test_clock::advance(5000 * 1000); })));
        const uint64_t before = hx::time::time_ms();
        a.session->close(result, failure);
        EXPECT_GE(hx::time::time_ms() - before, 5000u);
        EXPECT_EQ(a.session->state(), SESSION_STOPPING_RECORD);
    });
    // The customer's copy reads the session closed from the next update of the entry, and the
    // customer, who joined after the session began, is out of the case.
    EXPECT_TRUE(b.eventually([&] { return b.session->state() == SESSION_CLOSED; }));
    EXPECT_TRUE(b.eventually([&] {
        const Inquiry::Entry entry = b.inquiry->find(customer);
        return entry && entry->leaveReason() == KickedBySupporter;
    }));
    a.run([&] {
        EXPECT_EQ(a.session->state(), SESSION_STOPPING_RECORD);
        EXPECT_TRUE(answers.empty());
    });

    // Once the recording stopped after 1500 ms, the session gathers the comments and waits for
    // the asked one; a second close is refused meanwhile.
    a.run([&] {
        endpoint->recording = false;
        endpoint->durationMs = 1500;
        endpoint->notifyChange();
    });
    ASSERT_TRUE(a.eventually([&] { return a.session->state() == SESSION_COLLECTING_COMMENTS; }));
    a.run([&] { a.session->close(result, failure); });
    a.run([] {});
    // The customer's chats have the session's end but not the hidden recording.
    EXPECT_TRUE(b.eventually([&] {
        return postingsOf(customerCaseChat, LOG, {number(LOG_SESSION_CLOSE)}).size() == 1 &&
               postingsOf(customerSessionChat, LOG, {number(LOG_SESSION_CLOSE)}).size() == 1;
    }));
    b.run([&] {
        EXPECT_TRUE(postingsOf(customerCaseChat, LOG, cRecorderEvents).empty());
        EXPECT_TRUE(postingsOf(customerSessionChat, LOG, cRecorderEvents).empty());
    });
    a.run([&] {
        EXPECT_EQ(answers, std::vector<std::string>{"100003"});
        EXPECT_EQ(a.session->state(), SESSION_COLLECTING_COMMENTS);
        EXPECT_TRUE(a.session->isWaitingForFinishingComments());
        answers.clear();
        a.session->addSessionCommentValue(asked.key, "printer fixed");
    });
    ASSERT_TRUE(a.eventually([&] { return !answers.empty(); }));
    a.run([&] {
        EXPECT_EQ(answers, std::vector<std::string>{"[]"});
        EXPECT_EQ(assignedAtAnswer, "");
        EXPECT_TRUE(shutDownAtAnswer);
        EXPECT_EQ(owning().walk,
                  (std::vector<SessionState>{SESSION_OPEN, SESSION_STOPPING_RECORD, SESSION_START_COLLECTING_COMMENTS,
                                             SESSION_COLLECTING_INQUIRY_COMMENTS, SESSION_COLLECTING_COMMENTS,
                                             SESSION_GENERATE_REPORT, SESSION_CLOSED}));
    });

    // The hidden recording is in the owner's chats and session log only.
    const std::vector<std::string> files = recordingFiles();
    const std::vector<std::vector<std::string>> recorded{
        {number(LOG_RECORDING_STARTED), "0", "0", files[0], files[1]},
        {number(LOG_RECORDING_STOPPED), "2", "0", files[0], files[1]}};
    a.run([&] {
        EXPECT_EQ(postingsOf(a.session->inquiryChat(), LOG, cRecorderEvents), recorded);
        EXPECT_EQ(postingsOf(a.session->sessionChat(), LOG, cRecorderEvents), recorded);
    });
    EXPECT_EQ(matches(sessionLog(), "<SessionRecording [^>]*Duration=\"2\""), 1u);
}
