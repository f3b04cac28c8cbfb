// The owning copy of a session with a support case assigned to its supporter, one customer with
// his confirmation hook, the real access control, a recorder on the recording endpoint double
// and chats that record what is posted: the automatic presenter for the first client by the
// customer's answer, the controller rules, the emergency stop, the participant lists, the
// first-client time, the log events' way into both chats with their rate per calling process,
// the guard of the owner-only functions, a foreign copy's forwarding of this process's events
// while a user here takes part, the recorder's events and the comments; and a recording
// through the ZOZ viewer endpoint, whose movie and page are read back from the session's log
// folder (the movie by the independent reader of swf_recording_check.py) and whose entries
// Python's xml.etree reads from the XML session log.
#include "doubles/PresenterRemoteAccess.h"
#include "doubles/RecordingRemoteAccessEndpoint.h"
#include "support/ChatWithRecord.h"
#include "support/ConsoleLog.h"
#include "support/CommandOutput.h"
#include "support/RecordLookupRefusals.h"
#include "support/SteppedTimer.h"
#include "support/TempFolder.h"
#include "support/TestNetwork.h"
#include "support/XmlByPython.h"

#include "domainmodel/session/AccessControlService.h"
#include "domainmodel/chat/Chat.h"
#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/session/LogEventService.h"
#include "domainmodel/session/RecorderEntity.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionCreationHelper.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/log/ChatToFileService.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/resource/LocalWindowsSessionResource.h"
#include "domainmodel/user/Supporter.h"
#include "middleware/common/Addr.h"
#include "remote_access/zoz/ZozRemoteAccessEndpoint.h"
#include "recording/flash/FlashRecorderServer.h"
#include "service/ServiceRepository.h"
#include "support/UserDoubles.h"
#include "delegate/QueuedCalls.h"
#include "threading/Posting.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace application::dm;
using test_support::TestLoggedOnUser;

namespace {

using TestSupporter = test_support::Configured<Supporter>;

// Counts what the session asks of its billing-time meter.
class CountingMeter : public Taxameter {
public:
    void start() override { calls.push_back("start"); }
    void stop() override { calls.push_back("stop"); }
    std::vector<std::string> calls;
};

// Records every posting; a log event as its id and texts.
class RecordingChat : public Chat {
public:
    void postLog(const std::string&, const LogEvent& event) override { logged.push_back(event); }
    void postChat(const std::string&, const UserIdentity&, const std::string&) override {}
    void postComment(const std::string&, const Comment& comment) override { comments.push_back(comment); }
    void postToLocalOnly(const std::string&, const LogEvent& event) override { localOnly.push_back(event); }
    void setChatRecord(const ChatRecord&) override {}
    ChatRecord getChatRecord() const override { return {}; }
    ChatIdentity identity() const override { return ChatIdentity("Chat~1"); }

    std::vector<LogID> ids() const
    {
        std::vector<LogID> seen;
        for (const LogEvent& event : logged)
            seen.push_back(event.id);
        return seen;
    }

    std::vector<LogEvent> logged;
    std::vector<LogEvent> localOnly;
    std::vector<Comment> comments;
};

// The session with its members within reach of the fixture, which wires them as the
// creation of the owning copy would.
class WiredSession : public SessionImpl {
public:
    using SessionImpl::mConfiguredComments;
    using SessionImpl::mLogPaths;
    using SessionImpl::mRecorder;
    using SessionImpl::mRemoteAccess;
    using SessionImpl::mAccessControl;
    using SessionImpl::mConfiguration;
    using SessionImpl::mFirstClientTime;
    using SessionImpl::mInquiry;
    using SessionImpl::mInquiryChat;
    using SessionImpl::mLogEventWriter;
    using SessionImpl::mPresenter;
    using SessionImpl::mSessionChat;
    using SessionImpl::mSessionOwner;
    using SessionImpl::mState;
    using SessionImpl::mSupporter;
    using SessionImpl::mTaxameter;
    using SessionImpl::onInquiryOfLocalSessionChanged;
    using SessionImpl::ownerProcessGuard;
    using SessionImpl::installResourceCommandGuard;
    using SessionImpl::resourceCommandGuard;
    using SessionImpl::followServerConnection;
    using SessionImpl::mCreationTime;

    // Takes the RPC service and enters the remote functions into its receiver table, as the
    // end of the creation would, without the rest of the owning copy's set-up.
    void enterRemoteFunctions()
    {
        DistributedDO_Base::onCreationDone();
        registerRemoteFunctions();
    }
};

struct Answers {
    std::vector<std::string> seen;
    SessionImpl::ResultCallback result()
    {
        return [this](const std::string& text) { seen.push_back(text); };
    }
    SessionImpl::FailureCallback failure()
    {
        return [this](hx::ErrorID error) { seen.push_back(std::to_string(error)); };
    }
};

class SessionParts : public ::testing::Test, protected test_support::UserFixture {
protected:
    SessionParts()
    {
        run([this] {
            repository().creator().registerType<TestSupporter>();
            objects->localRepository().creator().registerType<AccessControlService>();
            objects->localRepository().creator().registerType<RecorderEntity>();
            endpoint.reset(new test_support::RecordingRemoteAccessEndpoint(calls));
            remoteAccess = new test_support::PresenterRemoteAccess(endpoint);
        });
        supporter = create<TestSupporter>();
        customer = create<TestLoggedOnUser>();
        run([this] {
            openCase();
            configuration = RemoteAccessConfigurationValue::createWithDefaults();
            configuration->askForSupportPermissionByGuest = true;
            customer->hookGeneralConfirmationRequestFromMainView(
                [this](const LoggedOnUser::AnswerCallback& answer, const UserIdentity&, const std::string&,
                       const std::string&) {
                    ++questions;
                    answer(hookAnswer);
                });
            wireSession();
        });
    }
    ~SessionParts() override
    {
        hx::time::test_clock::freeze(false);
        run([this] {
            cases->local->current.reset();
            session->onShutdownBegin();
            session.reset();
            remoteAccess.reset();
            endpoint.reset();
            access.reset();
            inquiry.reset();
            secondCustomer.reset();
            customer.reset();
            supporter.reset();
        });
    }

    // The support case, with the supporter assigned and no customer yet.
    void openCase()
    {
        inquiry = new Inquiry;
        inquiry->bind(nullptr, nullptr, "Inquiry~7");
        inquiry->updateAssignedSupporter(SmartPtr<Supporter>(supporter.get()));
    }
    void wireSession()
    {
        access = objects->createLocal_w_Name<AccessControlService>(
            "AccessControlService~S1", SmartPtr<Supporter>(supporter.get()), inquiry, configuration);
        caseChat = new RecordingChat;
        sessionChat = new RecordingChat;
        SmartPtr<LogEventToChatService> writer(new LogEventToChatService);
        writer->set(LogEventToChatService::Chats(caseChat, sessionChat));
        session = new WiredSession;
        session->bind(services, objects, "Session~S1");
        session->mSupporter = SmartPtr<Supporter>(supporter.get());
        session->mSessionOwner = OwnerOfInquiryDescription::createBySupporter(session->mSupporter);
        session->mInquiry = inquiry;
        session->mConfiguration = configuration;
        session->mAccessControl = access;
        session->mInquiryChat = caseChat;
        session->mSessionChat = sessionChat;
        session->mLogEventWriter = writer;
        session->mState = SESSION_OPEN;
        session->mRemoteAccess = remoteAccess;
        session->mLogPaths = logPaths;
        session->enterRemoteFunctions();
        session->followServerConnection();
    }
    // This computer's running support case is one whose session is the wired one.
    void theSessionIsTheRunningCases()
    {
        run([this] {
            const SmartPtr<test_support::CaseDouble> running = cases->addCase("Inquiry~7");
            running->mAssignedSession = SmartPtr<Session>(session.get());
            running->answers.assignedSessionIdentity = session->getAddr();
            cases->local->current = running;
        });
    }
    // The customer joins the case; the session reacts on a later turn, as to the case's
    // change announcement.
    void customerJoins()
    {
        run([this] {
            customerEntry = ClientInInquiryDescription::createByUser(SmartPtr<User>(customer.get()));
            inquiry->updateUserDescription(customerEntry);
            inquiry->updateUserIdentity(customerEntry);
            inquiry->notifyChange();
        });
        settle();
        caseChanged();
    }
    // Two customers of the support case join in one change of it, as the case's record shows
    // them when both arrived between two of its announcements; the first is the fixture's own.
    void twoCustomersJoinAtOnce()
    {
        secondCustomer = create<TestLoggedOnUser>();
        run([this] {
            customerEntry = ClientInInquiryDescription::createByUser(SmartPtr<User>(customer.get()));
            secondEntry = ClientInInquiryDescription::createByUser(SmartPtr<User>(secondCustomer.get()));
            for (const Inquiry::Entry& entry : {customerEntry, secondEntry}) {
                inquiry->updateUserDescription(entry);
                inquiry->updateUserIdentity(entry);
            }
            inquiry->notifyChange();
        });
        settle();
        caseChanged();
    }
    void leaves(const Inquiry::Entry& entry)
    {
        run([&] {
            entry->leaveReason(LeavedByUser);
            inquiry->updateUserDescription(entry);
        });
        caseChanged();
    }
    // Someone of another process, whose user record is not held here, is made presenter.
    void presents(const std::string& address, const std::string& name)
    {
        LastingUserDescription::Fields fields;
        fields.userIdentity = Identity(address);
        fields.displayName = name;
        fields.userType = "LoggedOnUser";
        run([&] { session->setPresenter(LastingUserDescription::create(fields)); });
        settle();
    }
    void caseChanged()
    {
        run([this] { session->onInquiryOfLocalSessionChanged(); });
        settle();
    }
    // The customer leaves the case and comes back in two of its changes, as a client that was
    // cut off and started again does.
    void leavesAndComesBack()
    {
        for (const LeaveInquiryReason reason : {LeavedByUser, UnknownLeaveReason}) {
            run([&] {
                customerEntry->leaveReason(reason);
                inquiry->updateUserDescription(customerEntry);
                inquiry->notifyChange();
            });
            settle();
            caseChanged();
        }
    }
    // The customer's questions wait in held for the answers the test gives.
    void holdTheQuestions()
    {
        run([this] {
            customer->hookGeneralConfirmationRequestFromMainView(
                [this](const LoggedOnUser::AnswerCallback& answer, const UserIdentity&, const std::string&,
                       const std::string&) { held.push_back(answer); });
        });
    }
    // A new case and session, with none of the questions held before.
    void freshCaseWithHeldQuestions()
    {
        held.clear();
        run([this] {
            session->onShutdownBegin();
            openCase();
            wireSession();
        });
        holdTheQuestions();
    }
    void answer(size_t question, LoggedOnUser::UserAnswer given)
    {
        run([&] { held.at(question)(given); });
        settle();
    }
    void requestTheScreen()
    {
        run([this] {
            session->startPresentScreen(customerIdentity(), [](const std::string&) {}, [](hx::ErrorID) {});
        });
        settle();
    }
    UserIdentity customerIdentity() const { return UserIdentity(customerEntry->userIdentity()); }
    UserIdentity ownerIdentity() const { return session->mSessionOwner->userIdentity(); }
    std::string customerName() const { return customerEntry->lastingUserDescription()->displayName(); }
    std::string ownerName() const { return session->mSessionOwner->displayName(); }
    template <class Call> std::vector<std::string> answersOf(Call call)
    {
        Answers answers;
        run([&] { call(answers.result(), answers.failure()); });
        settle();
        return answers.seen;
    }
    // A call of the session's remote function as it arrives from the process named caller.
    void callFrom(const std::string& caller, const std::string& name, const std::string& params, Answers& answers)
    {
        run([&] {
            rpc->rcv().invoke(session->getIdentity() + "::" + name, params, answers.result(), answers.failure(),
                              caller);
        });
        settle();
    }
    template <class A> static std::string paramsOf(const A& value)
    {
        sl::JsonMessage message;
        sl::RpcProperty<A>::serialize(message, const_cast<A*>(&value));
        return message.asCompactString();
    }

    SmartPtr<TestSupporter> supporter;
    SmartPtr<TestLoggedOnUser> customer;
    SmartPtr<Inquiry> inquiry;
    SmartPtr<RemoteAccessConfigurationValue> configuration;
    SmartPtr<AccessControlService> access;
    SmartPtr<RecordingChat> caseChat;
    SmartPtr<RecordingChat> sessionChat;
    SmartPtr<WiredSession> session;
    test_support::TempFolder temp;
    boost::shared_ptr<LogPaths> logPaths{new LogPaths(temp / "Protokolle", "2015-03-02-101112_12345678",
                                                      "2015-03-02-101112_12345678", temp / "recording_player.swf")};
    std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
    boost::shared_ptr<test_support::RecordingRemoteAccessEndpoint> endpoint;
    SmartPtr<test_support::PresenterRemoteAccess> remoteAccess;
    Inquiry::Entry customerEntry;
    SmartPtr<TestLoggedOnUser> secondCustomer;
    Inquiry::Entry secondEntry;
    LoggedOnUser::UserAnswer hookAnswer = LoggedOnUser::Yes;
    int questions = 0;
    std::vector<LoggedOnUser::AnswerCallback> held;
};

const std::vector<std::string> kSuccess{"[]"};
const std::vector<std::string> kWrongState{std::to_string(hx::sl_WrongState)};

TEST_F(SessionParts, ParticipantsAreTheCasesClientsWithTheAssignedSupporterLast)
{
    run([&] {
        EXPECT_FALSE(session->mainParticipant());
        EXPECT_TRUE(session->mainParticipantIdentity().empty());
        EXPECT_EQ(session->participantsWithOwner().list.size(), 1u);
    });
    customerJoins();
    run([&] {
        EXPECT_EQ(session->participants().entries().size(), 1u);
        const LastingUserDescriptions withOwner = session->participantsWithOwner();
        ASSERT_EQ(withOwner.list.size(), 2u);
        EXPECT_TRUE(withOwner.list.front()->isSameUser(customerIdentity()));
        EXPECT_TRUE(withOwner.list.back()->isSameUser(ownerIdentity()));
        EXPECT_EQ(session->mainParticipantIdentity(), customerIdentity());
        EXPECT_TRUE(session->isInSession(customerIdentity()));
        EXPECT_TRUE(session->isSessionOwner(SmartPtr<User>(supporter.get())));
        EXPECT_FALSE(session->isSessionOwner(SmartPtr<User>(customer.get())));
    });
}

TEST_F(SessionParts, TheFirstClientsAnswerDecidesWhetherHePresentsWithTheOwnerAsController)
{
    const struct {
        LoggedOnUser::UserAnswer answer;
        std::vector<LogID> logged;
    } cases[] = {
        {LoggedOnUser::Yes,
         {LOG_SESSION_PRESENT_ACCEPTED, LOG_SESSION_PRESENT_START, LOG_SESSION_CONTROL_START}},
        {LoggedOnUser::No, {LOG_SESSION_PRESENT_DENIED}},
        {LoggedOnUser::TimedOut, {LOG_SESSION_PRESENT_TIMEOUT}},
        // No question could be put: no decision of the person, nothing logged.
        {LoggedOnUser::NotAskable, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        hookAnswer = c.answer;
        run([this] {
            session->onShutdownBegin();
            wireSession();
        });
        customerJoins();
        ASSERT_EQ(caseChat->ids(), c.logged); // the lines' parameters are read below
        EXPECT_EQ(sessionChat->ids(), c.logged);
        const bool yes = c.answer == LoggedOnUser::Yes;
        run([&] {
            EXPECT_EQ(session->isCurrentPresentingParticipant(customerIdentity()), yes);
            EXPECT_EQ(session->currentControlingParticipantIdentity(), yes ? ownerIdentity() : UserIdentity());
        });
        if (yes) {
            const std::vector<std::string> names{customerName(), "ROLE_CLIENT"};
            EXPECT_EQ(caseChat->logged[1].parameters, names);
            const std::vector<std::string> controlNames{ownerName(), customerName()};
            EXPECT_EQ(caseChat->logged[2].parameters, controlNames);
        }
    }
}

// The customer's "Ja" may come a good while after his access question was put, at his arrival
// or with the supporter's present request: by then he may have left the case, or the session may
// be closing, which removes the customers who joined after it began and keeps those who were in
// the case before. Nobody presents for a customer who is gone or in a session that ends, nobody
// controls, the chats say nothing of an agreement, and one who comes back is asked again.
TEST_F(SessionParts, ALateYesOfACustomerWhoLeftOrInAClosingSessionMakesNobodyPresenter)
{
    enum class Asked { AtHisArrival, ByThePresentRequest };
    enum class Then { HeLeaves, TheCloseRemovesHim, TheCloseKeepsHim, TheYesLandsWhileCloseWaitsForTheRecorder };
    const auto yes = [&] { held.back()(LoggedOnUser::Yes); };
    for (const Asked asked : {Asked::AtHisArrival, Asked::ByThePresentRequest})
        for (const Then then : {Then::HeLeaves, Then::TheCloseRemovesHim, Then::TheCloseKeepsHim,
                                Then::TheYesLandsWhileCloseWaitsForTheRecorder}) {
            SCOPED_TRACE(testing::Message() << (asked == Asked::AtHisArrival ? "at his arrival" : "to present")
                                            << ", then case " << int(then));
            freshCaseWithHeldQuestions();
            customerJoins();
            if (asked == Asked::ByThePresentRequest) {
                run([&] {
                    held.back()(LoggedOnUser::No);
                    session->startPresentScreen(customerIdentity(), [](const std::string&) {}, [](hx::ErrorID) {});
                });
                settle();
            }
            ASSERT_EQ(held.size(), asked == Asked::AtHisArrival ? 1u : 2u);
            run([&] {
                customerEntry->initialJoinDateTime(DateTime(1600000000, 0));
                inquiry->updateUserDescription(customerEntry);
                session->mCreationTime = DateTime(then == Then::TheCloseRemovesHim ? 1500000000 : 1700000000, 0);
            });
            caseChat->logged.clear();
            sessionChat->logged.clear();
            Answers closed;
            switch (then) {
            case Then::HeLeaves:
                run([&] {
                    customerEntry->leaveReason(LeavedByUser);
                    inquiry->updateUserDescription(customerEntry);
                    inquiry->notifyChange();
                });
                settle();
                run(yes);
                break;
            case Then::TheCloseRemovesHim:
            case Then::TheCloseKeepsHim:
                run([&] { session->close(closed.result(), closed.failure()); });
                settle();
                run(yes);
                break;
            case Then::TheYesLandsWhileCloseWaitsForTheRecorder:
                run([&] { session->setupRecorder(); });
                settle();
                run([&] { session->mRecorder->setCurrenState(RecorderEntity::RECORDER_RECORDING); });
                settle();
                endpoint->recording = true;
                run([&] {
                    const SmartPtr<RecorderEntity> recorder = session->mRecorder;
                    hx::threading::post2current(hx::delegate::makeFunctorBox(std::function<void()>(yes)));
                    hx::threading::post2current(hx::delegate::makeFunctorBox(std::function<void()>([&, recorder] {
                        endpoint->recording = false;
                        recorder->notifyChange();
                    })));
                    session->close(closed.result(), closed.failure());
                });
                break;
            }
            settle();
            caseChanged();
            bool stays = false, presents = false, controls = false;
            run([&] {
                stays = inquiry->clientsWithinInquiry().contains(customerIdentity());
                presents = static_cast<bool>(session->currentPresentingParticipant());
                controls = static_cast<bool>(session->currentControlingParticipant());
            });
            EXPECT_EQ(stays, then == Then::TheCloseKeepsHim || then == Then::TheYesLandsWhileCloseWaitsForTheRecorder);
            EXPECT_FALSE(presents) << "he presents";
            EXPECT_FALSE(controls) << "someone controls";
            const LogID agreement[] = {LOG_SESSION_PRESENT_ACCEPTED, LOG_SESSION_PRESENT_START,
                                       LOG_SESSION_CONTROL_START};
            for (const auto* chat : {caseChat.get(), sessionChat.get()}) {
                const std::vector<LogID> logged = chat->ids();
                for (const LogID agreed : agreement)
                    EXPECT_EQ(std::count(logged.begin(), logged.end(), agreed), 0) << "logged " << int(agreed);
            }
            run([&] { session->mRecorder.reset(); });
            if (then != Then::HeLeaves)
                continue;
            // His answer did not count, so it is no consent either: back in the case, he is asked
            // again when the supporter wants his screen.
            const size_t questionsBefore = held.size();
            run([&] {
                customerEntry->leaveReason(UnknownLeaveReason);
                inquiry->updateUserDescription(customerEntry);
                inquiry->notifyChange();
            });
            settle();
            caseChanged();
            run([&] {
                session->startPresentScreen(customerIdentity(), [](const std::string&) {}, [](hx::ErrorID) {});
            });
            settle();
            EXPECT_EQ(held.size(), questionsBefore + 1) << "he was not asked on his return";
            run([&] { presents = static_cast<bool>(session->currentPresentingParticipant()); });
            EXPECT_FALSE(presents) << "he presents on his return without a question";
        }
}

// The supporter's request for the screen crosses the question of the customer's arrival: the
// customer sees one question, whose answer decides both, also where the case changed meanwhile
// (the question of one who takes part stays open); once answered, a request asks anew.
TEST_F(SessionParts, ARequestWhileTheCustomersQuestionIsOpenAsksNoSecondQuestion)
{
    holdTheQuestions();
    customerJoins();
    run([&] {
        inquiry->updateUserDescription(customerEntry);
        inquiry->notifyChange();
    });
    settle();
    caseChanged();
    requestTheScreen();
    ASSERT_EQ(held.size(), 1u);
    caseChat->logged.clear();
    answer(0, LoggedOnUser::Yes);
    run([&] { EXPECT_EQ(session->currentPresentingParticipantIdentity(), customerIdentity()); });
    EXPECT_EQ(caseChat->ids(), (std::vector<LogID>{LOG_SESSION_PRESENT_ACCEPTED, LOG_SESSION_PRESENT_START,
                                                   LOG_SESSION_CONTROL_START}));
    // Each answered question, a yes or a no, lets the next request ask again (once the access
    // he granted is revoked).
    run([&] {
        access->revokeAccessOf(customerIdentity());
        session->resetPresenter();
    });
    requestTheScreen();
    ASSERT_EQ(held.size(), 2u);
    answer(1, LoggedOnUser::No);
    requestTheScreen();
    EXPECT_EQ(held.size(), 3u);
}

// A customer who left with his question open (his client was cut off, its dialog with it) and
// came back is a new asked person: the supporter's request asks him again, and the late answer
// of the question he left, its time-out or a "Nein", neither closes the new one nor reaches the
// chats; the new question's answer decides.
TEST_F(SessionParts, ACustomerBackFromLeavingWithHisQuestionOpenIsAskedAgain)
{
    holdTheQuestions();
    customerJoins();
    ASSERT_EQ(held.size(), 1u) << "asked at his arrival";
    leavesAndComesBack();
    requestTheScreen();
    ASSERT_EQ(held.size(), 2u) << "not asked on his return";
    caseChat->logged.clear();
    answer(0, LoggedOnUser::No);
    EXPECT_TRUE(caseChat->ids().empty()) << "the left question's answer was logged";
    requestTheScreen();
    EXPECT_EQ(held.size(), 2u) << "the new question is still open";
    answer(1, LoggedOnUser::Yes);
    run([&] { EXPECT_EQ(session->currentPresentingParticipantIdentity(), customerIdentity()); });
    EXPECT_EQ(caseChat->ids(), (std::vector<LogID>{LOG_SESSION_PRESENT_ACCEPTED, LOG_SESSION_PRESENT_START}));
}

// The question he left may also end after he has answered the new one: its time-out, or an
// answer of a dialog that outlived his leaving, must then neither reach the chats nor undo the
// new answer, which alone decides whether he presents.
TEST_F(SessionParts, TheLateEndOfALeftQuestionAfterTheNewAnswerChangesNothing)
{
    struct Case {
        LoggedOnUser::UserAnswer newAnswer;
        LoggedOnUser::UserAnswer lateAnswer;
    };
    const Case cases[] = {
        {LoggedOnUser::Yes, LoggedOnUser::TimedOut},
        {LoggedOnUser::Yes, LoggedOnUser::No},
        {LoggedOnUser::No, LoggedOnUser::Yes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "new " << c.newAnswer << ", late " << c.lateAnswer);
        freshCaseWithHeldQuestions();
        customerJoins();
        ASSERT_EQ(held.size(), 1u) << "asked at his arrival";
        leavesAndComesBack();
        requestTheScreen();
        ASSERT_EQ(held.size(), 2u) << "not asked on his return";
        answer(1, c.newAnswer);
        caseChat->logged.clear();
        answer(0, c.lateAnswer);
        EXPECT_TRUE(caseChat->ids().empty()) << "the left question's end was logged";
        run([&] {
            EXPECT_EQ(session->isCurrentPresentingParticipant(customerIdentity()), c.newAnswer == LoggedOnUser::Yes);
        });
    }
}

TEST_F(SessionParts, OnlyTheFirstClientsArrivalAsksAndSetsTheFirstClientTime)
{
    customerJoins();
    DateTime first;
    run([&] {
        first = session->mFirstClientTime;
        EXPECT_TRUE(session->sessionHadAtLeastOneClient());
    });
    EXPECT_EQ(questions, 1);
    // Further changes of the case neither ask again nor move the first-client time.
    run([&] { session->resetPresenter(); });
    caseChanged();
    caseChanged();
    EXPECT_EQ(questions, 1);
    run([&] {
        EXPECT_EQ(session->mFirstClientTime, first);
        EXPECT_FALSE(session->currentPresentingParticipant());
    });
}

TEST_F(SessionParts, APresenterWhoRestartsIsReportedOnceHisUserChanges)
{
    customerJoins();
    caseChat->logged.clear();
    run([&] {
        customer->setSubLifeSign(life_sign::Restarting | life_sign::LoggedOff);
        customer->setMainLifeSign(life_sign::NotReachable);
    });
    settle();
    ASSERT_FALSE(caseChat->logged.empty());
    EXPECT_EQ(caseChat->logged.back().id, LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT);
    EXPECT_EQ(caseChat->logged.back().parameters, (std::vector<std::string>{customerName(), "ROLE_CLIENT"}));
}

// Bob, whose user record the store answers late, takes the presenting over from the customer,
// who takes it back before Bob's record or the time-out of its lookup comes: the customer's
// life signs are logged neither under Bob's name meanwhile, nor no more after the late answer.
TEST_F(SessionParts, ThePresentersLifeSignsAreLoggedForThePresenterTheSessionNames)
{
    customerJoins();
    const std::vector<std::pair<std::string, hx::ErrorID>> lateAnswers{{"his record", hx::NoError},
                                                                       {"a time-out", hx::sl_TimeOut}};
    for (const auto& [name, error] : lateAnswers) {
        SCOPED_TRACE(name);
        // A new address per row: a record answered before leaves its proxy held here.
        const std::string bob = "P/LoggedOnUser~Bob" + std::to_string(error);
        caseChat->logged.clear();
        presents(bob, "Bob");
        run([&] { customer->setMainLifeSign(life_sign::NotReachable); });
        settle();
        EXPECT_EQ(caseChat->ids(), (std::vector<LogID>{LOG_SESSION_PRESENT_START})) << "logged under Bob's name";
        run([&] { customer->setMainLifeSign(life_sign::AtInteractiveDesktop); });
        run([&] { session->setPresenter(customerEntry->lastingUserDescription()); });
        settle();
        run([&] { rpc->answerSubscriptions(bob, "LoggedOnUser", error); });
        settle();
        caseChat->logged.clear();
        run([&] { customer->setMainLifeSign(life_sign::NotReachable); });
        settle();
        EXPECT_EQ(caseChat->ids(), (std::vector<LogID>{LOG_SESSION_PRESENTER_DISCONNECTED_CONNECTION}))
            << "the customer, who presents, is no longer followed";
        run([&] { customer->setMainLifeSign(life_sign::AtInteractiveDesktop); });
        settle();
    }
}

// The pauses of the retries pass on the test clock, whose timer the test ticks.
class SessionPartsRetry : public test_support::WithSteppedTimer, public SessionParts {
protected:
    void letPass(int ms)
    {
        hx::time::test_clock::advance(uint64_t(ms) * 1000);
        steppedTimer.ticks(2);
        settle();
    }
    // The store's lookups of the record at the address, and an answer to the latest.
    size_t lookups(const std::string& address)
    {
        size_t asked = 0;
        run([&] { asked = rpc->subscriptions(address); });
        return asked;
    }
    void refuseLatest(const std::string& address, hx::ErrorID error)
    {
        run([&] {
            for (auto call = rpc->calls.rbegin(); call != rpc->calls.rend(); ++call)
                if (call->method == "kvs::subscribe" && call->params == "[\"" + address + "\"]")
                    return call->failure(error);
        });
        settle();
    }
};

// The store timed out the lookup of the presenter's record, or answered it with a record it
// could not read: it is asked for again after a pause that doubles, so that his restarts and
// lost connections are logged. A lookup refused otherwise is not asked again, nor one for
// someone who no longer presents; the next presenter's first time-out waits the first pause.
TEST_F(SessionPartsRetry, APresentersRecordWhoseLookupTimedOutIsAskedForAgainAfterAPause)
{
    using hx::time::RetryBackOff;
    customerJoins();
    const auto& cases = test_support::recordLookupRefusals();
    for (size_t row = 0; row < cases.size(); ++row) {
        SCOPED_TRACE(cases[row].name);
        const std::string bob = "P/LoggedOnUser~Bob" + std::to_string(row);
        presents(bob, "Bob");
        ASSERT_EQ(lookups(bob), 1u);
        refuseLatest(bob, cases[row].refusal);
        letPass(RetryBackOff::cFirstPauseMs);
        if (cases[row].askedAgain) {
            ASSERT_EQ(lookups(bob), 2u) << "not asked again after the first pause";
            refuseLatest(bob, cases[row].refusal);
            letPass(RetryBackOff::cFirstPauseMs);
            EXPECT_EQ(lookups(bob), 2u) << "the second pause is twice as long";
            letPass(RetryBackOff::cFirstPauseMs);
            ASSERT_EQ(lookups(bob), 3u);
            refuseLatest(bob, cases[row].refusal);
        } else {
            EXPECT_EQ(lookups(bob), 1u) << "a final refusal was asked again";
        }
        const size_t asked = lookups(bob);
        const std::string carl = "P/LoggedOnUser~Carl" + std::to_string(row);
        presents(carl, "Carl");
        refuseLatest(carl, hx::sl_TimeOut);
        letPass(RetryBackOff::cFirstPauseMs);
        EXPECT_EQ(lookups(carl), 2u) << "Bob's long pause held Carl's lookup back";
        refuseLatest(carl, hx::sl_TimeOut);
        run([&] { session->setPresenter(customerEntry->lastingUserDescription()); });
        settle();
        letPass(RetryBackOff::cLongestPauseMs);
        EXPECT_EQ(lookups(bob), asked) << "Bob was asked for again while Carl presents, or after a refusal";
        EXPECT_EQ(lookups(carl), 2u) << "Carl was asked for again while he no longer presents";
    }
}

// The presenter's record was still missing when the connection came back: the store had timed
// its lookup out again and again while the connection failed, so that its pause grew to 16 s, or
// the drop itself failed the lookup that was owed, which no pause asks again. When the connection
// comes back his record is asked for at once, and a time-out of that lookup waits the first pause
// only, and his lost connection reaches the case's chat, which the supporter reads, right away.
TEST_F(SessionPartsRetry, ANewConnectionAsksForThePresentersMissingRecordAtOnce)
{
    using hx::time::RetryBackOff;
    customerJoins();
    for (const bool timedOut : {false, true}) {
        SCOPED_TRACE(timedOut ? "timed out again and again" : "failed by the drop");
        const std::string bob = std::string("P/LoggedOnUser~Bob") + (timedOut ? "TimedOut" : "Dropped");
        presents(bob, "Bob");
        if (timedOut) {
            for (int pause = RetryBackOff::cFirstPauseMs; pause <= 4 * RetryBackOff::cFirstPauseMs; pause *= 2) {
                refuseLatest(bob, hx::sl_TimeOut);
                letPass(pause);
            }
            refuseLatest(bob, hx::sl_TimeOut);
            ASSERT_EQ(lookups(bob), 4u);
        }
        run([&] { rpc->setConnected(false); });
        settle();
        if (!timedOut) {
            refuseLatest(bob, hx::sl_ConnectionClosed);
            letPass(RetryBackOff::cLongestPauseMs);
            ASSERT_EQ(lookups(bob), 1u) << "a lookup the drop failed went again after a pause";
        }
        const size_t asked = lookups(bob);
        run([&] { rpc->setConnected(true); });
        settle();
        ASSERT_EQ(lookups(bob), asked + 1) << "the new connection did not ask for the missing record at once";
        // The new connection's first time-out waits the first pause, not the one grown before.
        refuseLatest(bob, hx::sl_TimeOut);
        letPass(RetryBackOff::cFirstPauseMs);
        ASSERT_EQ(lookups(bob), asked + 2) << "the pause grown on the failing connection held the lookup back";
        caseChat->logged.clear();
        run([&] {
            for (auto call = rpc->calls.rbegin(); call != rpc->calls.rend(); ++call)
                if (call->method == "kvs::subscribe" && call->params == "[\"" + bob + "\"]")
                    return call->success(R"([[["$home","HOME_OFFLINE"],["$type","LoggedOnUser"],["$value","[]"]]])");
        });
        settle();
        EXPECT_EQ(caseChat->ids(), (std::vector<LogID>{LOG_SESSION_PRESENTER_DISCONNECTED_CONNECTION}));
        // A change notice that leaves the connection as it was asks nothing.
        run([&] { rpc->setConnected(true); });
        settle();
        EXPECT_EQ(lookups(bob), asked + 2);
    }
}

TEST_F(SessionParts, ControllerRules)
{
    customerJoins();
    const UserIdentity client = customerIdentity();
    // The presenter may not control himself; someone who does not control has nothing to stop.
    EXPECT_EQ(answersOf([&](auto r, auto f) { session->startControlingPresenter(client, r, f); }), kWrongState);
    caseChat->logged.clear();
    run([&] { session->resetControler(); });
    EXPECT_EQ(answersOf([&](auto r, auto f) { session->stopControlingPresenter(client, r, f); }), kSuccess);
    EXPECT_TRUE(caseChat->logged.empty());
    // The owner takes control again, then stops it while the customer presents.
    EXPECT_EQ(answersOf([&](auto r, auto f) { session->startControlingPresenter(ownerIdentity(), r, f); }), kSuccess);
    EXPECT_EQ(answersOf([&](auto r, auto f) { session->stopControlingPresenter(ownerIdentity(), r, f); }), kSuccess);
    ASSERT_EQ(caseChat->ids(), (std::vector<LogID>{LOG_SESSION_CONTROL_START, LOG_SESSION_CONTROL_STOP_OF_OTHER}));
    const std::vector<std::string> names{ownerName(), customerName()};
    EXPECT_EQ(caseChat->logged[1].parameters, names);
    // Without a presenter, a new controller is logged with an empty second name.
    caseChat->logged.clear();
    run([&] {
        session->resetPresenter();
        session->setControler(session->participantsWithOwner().find(ownerIdentity()));
    });
    ASSERT_EQ(caseChat->ids(), std::vector<LogID>{LOG_SESSION_CONTROL_START});
    EXPECT_EQ(caseChat->logged[0].parameters, (std::vector<std::string>{ownerName(), ""}));
}

// Nobody made presenter or controller while nobody is: the same participant, so the session
// announces nothing, as at every change of its case before anyone presents.
TEST_F(SessionParts, NobodyMadePresenterOrControllerWhileNobodyIsAnnouncesNothing)
{
    struct Changes : hx::delegate::CallBack {
        int count = 0;
        void onChange() { ++count; }
    } changes;
    run([&] { session->getChangeEvent().connect(&changes, &Changes::onChange); });
    run([&] {
        session->resetPresenter();
        session->resetControler();
    });
    settle();
    EXPECT_EQ(changes.count, 0);
    customerJoins();
    bool presenting = false;
    run([&] { presenting = bool(session->currentPresentingParticipant()); });
    ASSERT_TRUE(presenting);
    changes.count = 0;
    run([&] { session->resetPresenter(); });
    settle();
    EXPECT_EQ(changes.count, 1) << "a presenter who goes is announced";
    run([&] { changes.disconnect_all(); });
}

TEST_F(SessionParts, TheEmergencyStopRevokesAccessAndEndsOnlyAPresentation)
{
    customerJoins();
    const UserIdentity client = customerIdentity();
    run([&] { EXPECT_TRUE(access->hasAccessGranted(client)); });
    EXPECT_EQ(answersOf([&](auto r, auto f) { session->emergencyRemoteAccessStop(client, r, f); }), kSuccess);
    run([&] {
        EXPECT_FALSE(access->hasAccessGranted(client));
        EXPECT_FALSE(session->currentPresentingParticipant());
        EXPECT_EQ(session->currentControlingParticipantIdentity(), ownerIdentity());
    });
    EXPECT_EQ(caseChat->logged.back().id, LOG_SESSION_CONTROL_EMERGENCY_STOP);
    // Not presenting any more: access revoked all the same, then refused.
    EXPECT_EQ(answersOf([&](auto r, auto f) { session->emergencyRemoteAccessStop(client, r, f); }), kWrongState);
}

// The presenter's own process stops his presentation over the wire, as does the owner's; a
// third process is refused and changes nothing.
TEST_F(SessionParts, TheEmergencyStopFromAnotherProcessComesOnlyFromThePresenterOrTheOwner)
{
    customerJoins();
    const UserIdentity client = customerIdentity();
    const auto homeOf = [](const std::string& address) { return service::middleware::Addr(address).location(); };
    struct Case {
        const char* name;
        std::string caller;
        bool stops;
    };
    const std::vector<Case> cases{
        {"presenter", homeOf(client), true},
        {"owner", homeOf(ownerIdentity()), true},
        {"third", "stranger.$1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string caller = c.caller;
        ASSERT_FALSE(caller.empty());
        run([&] {
            access->grantAccess(client);
            session->setPresenter(session->participantsWithOwner().find(client));
        });
        Answers answers;
        callFrom(caller, "emergencyRemoteAccessStop", paramsOf(client), answers);
        EXPECT_EQ(answers.seen, c.stops ? kSuccess : std::vector<std::string>{std::to_string(hx::hx_AccessDenied)});
        run([&] {
            EXPECT_EQ(access->hasAccessGranted(client), !c.stops);
            EXPECT_EQ(session->isCurrentPresentingParticipant(client), !c.stops);
        });
    }
}

// Another process starts or stops a presentation only for its own user, or as the owner's; a
// third process naming the customer is refused and changes nothing, though access was granted
// before and a new start would be admitted at once.
TEST_F(SessionParts, PresentingFromAnotherProcessIsForItsOwnUserOrTheOwnersAlone)
{
    customerJoins();
    const UserIdentity client = customerIdentity();
    const auto homeOf = [](const std::string& address) { return service::middleware::Addr(address).location(); };
    const std::vector<std::pair<const char*, std::string>> callers{
        {"presenter", homeOf(client)}, {"owner", homeOf(ownerIdentity())}, {"third", "stranger.$1"}};
    for (const bool start : {true, false}) {
        const std::string function = start ? "startPresentScreen" : "stopPresentScreen";
        for (const auto& [name, caller] : callers) {
            SCOPED_TRACE(function + " from " + name);
            const bool admitted = std::string(name) != "third";
            run([&] {
                access->grantAccess(client);
                session->setPresenter(start ? SessionImpl::Description()
                                            : session->participantsWithOwner().find(client));
            });
            Answers answers;
            callFrom(caller, function, paramsOf(client), answers);
            EXPECT_EQ(answers.seen, admitted ? kSuccess : std::vector<std::string>{std::to_string(hx::hx_AccessDenied)});
            run([&] { EXPECT_EQ(session->isCurrentPresentingParticipant(client), start == admitted); });
        }
    }
}

// A call whose arguments do not decode never reaches the stop, and its caller does not judge
// the next stop from this process.
TEST_F(SessionParts, AnUndecodableEmergencyStopLeavesTheOwnProcesssStopFree)
{
    customerJoins();
    const UserIdentity client = customerIdentity();
    Answers refused;
    callFrom("stranger.$1", "emergencyRemoteAccessStop", "[1]", refused);
    EXPECT_EQ(refused.seen, std::vector<std::string>{std::to_string(hx::sl_DataContentError)});
    run([&] { EXPECT_TRUE(session->isCurrentPresentingParticipant(client)); });
    EXPECT_EQ(answersOf([&](auto r, auto f) { session->emergencyRemoteAccessStop(client, r, f); }), kSuccess);
    run([&] { EXPECT_FALSE(access->hasAccessGranted(client)); });
}

TEST_F(SessionParts, GrantAndRevokeGoToTheAccessControl)
{
    customerJoins();
    const UserIdentity client = customerIdentity();
    EXPECT_EQ(answersOf([&](auto r, auto f) { session->revokeAccess(client, r, f); }), kSuccess);
    run([&] { EXPECT_FALSE(access->hasAccessGranted(client)); });
    EXPECT_EQ(answersOf([&](auto r, auto f) { session->grantAccess(client, r, f); }), kSuccess);
    run([&] { EXPECT_TRUE(access->hasAccessGranted(client)); });
}

TEST_F(SessionParts, LogEventsOfOtherProcessesAreLimitedPerCallerAndRefusedOnceClosed)
{
    hx::time::test_clock::freeze(true);
    const LogEvent event{LOG_SESSION_PARTICIPANT_ADDED, {"Ann", "ROLE_CLIENT"}};
    const auto fromPeer = [&](const std::string& caller, Answers& answers) {
        callFrom(caller, "logToSession", paramsOf(event), answers);
    };
    Answers flood, other, own;
    for (int i = 0; i < 21; ++i)
        fromPeer("peer-a", flood);
    fromPeer("peer-b", other);
    run([&] {
        for (int i = 0; i < 25; ++i)
            session->logToSession(event, own.result(), own.failure());
    });
    EXPECT_EQ(std::vector<std::string>(flood.seen.begin(), flood.seen.begin() + 20), std::vector<std::string>(20, "[]"));
    EXPECT_EQ(flood.seen.back(), std::to_string(hx::sl_WrongState));
    EXPECT_EQ(other.seen, kSuccess);
    EXPECT_EQ(own.seen, std::vector<std::string>(25, "[]"));
    EXPECT_EQ(caseChat->logged.size(), 46u);
    EXPECT_EQ(sessionChat->logged.size(), 46u);
    hx::time::test_clock::advance(1000 * 1000);
    Answers later;
    fromPeer("peer-a", later);
    EXPECT_EQ(later.seen, kSuccess);
    // A peer at its limit whose next call does not decode leaves this process's events free.
    for (int i = 0; i < 19; ++i)
        fromPeer("peer-a", later);
    EXPECT_EQ(later.seen, std::vector<std::string>(20, "[]"));
    Answers undecodable;
    callFrom("peer-a", "logToSession", "[1]", undecodable);
    EXPECT_EQ(undecodable.seen, std::vector<std::string>{std::to_string(hx::sl_DataContentError)});
    EXPECT_EQ(answersOf([&](auto r, auto f) { session->logToSession(event, r, f); }), kSuccess);
    // Closed: refused and dropped, also before creation ends the event is taken.
    run([&] { session->mState = SESSION_CLOSED; });
    EXPECT_EQ(answersOf([&](auto r, auto f) { session->logToSession(event, r, f); }), kWrongState);
    run([&] { session->mState = SessionState(-1); });
    EXPECT_EQ(answersOf([&](auto r, auto f) { session->logToSession(event, r, f); }), kSuccess);
    EXPECT_EQ(caseChat->logged.size(), 68u);
}

TEST_F(SessionParts, HiddenRecordingKeepsEventsInThisProcess)
{
    const LogEvent event{LOG_RECORDING_STARTED, {"0", "0", "m.swf", "m.html"}};
    run([&] {
        configuration->recordingHidden = true;
        session->writeToChatOrDirectToFile(event);
        configuration->recordingHidden = false;
        session->writeToChatOrDirectToFile(event);
    });
    EXPECT_EQ(caseChat->localOnly.size(), 1u);
    EXPECT_EQ(sessionChat->localOnly.size(), 1u);
    EXPECT_EQ(caseChat->logged.size(), 1u);
    EXPECT_EQ(sessionChat->logged.size(), 1u);
}

TEST_F(SessionParts, OwnerOnlyFunctionsAdmitTheOwnersProcessAlone)
{
    run([&] {
        const std::string home = ::service::middleware::Addr(supporter->getAddr()).location();
        ASSERT_FALSE(home.empty());
        const SessionImpl::CallerGuard guard = session->ownerProcessGuard();
        EXPECT_TRUE(guard(home));
        EXPECT_FALSE(guard(home + "x"));
        EXPECT_FALSE(guard(""));
        session->mSupporter.reset();
        EXPECT_FALSE(session->ownerProcessGuard()(""));
    });
}

TEST_F(SessionParts, TheOwnersProcessCommandsTheResourceOnlyWhileAUserHerePresentsInTheOpenSession)
{
    std::string owner;
    SessionImpl::CallerGuard guard;
    theSessionIsTheRunningCases();
    run([&] {
        owner = ::service::middleware::Addr(supporter->getAddr()).location();
        guard = session->resourceCommandGuard();
        // Until access was granted nobody presents, so nobody may command.
        EXPECT_FALSE(guard(owner));
    });
    customerJoins();
    run([&] {
        EXPECT_TRUE(guard(owner));
        EXPECT_FALSE(guard("other-client"));
        // The receiver refuses a call the guard does not admit.
        std::vector<hx::ErrorID> refused;
        rpc->rcv().registerHandler("Resource~1::reboot", [](auto&&...) { ADD_FAILURE() << "served"; }, guard);
        rpc->rcv().invoke("Resource~1::reboot", "[]", [](const std::string&) {},
                          [&](hx::ErrorID error) { refused.push_back(error); }, "other-client");
        EXPECT_EQ(refused, std::vector<hx::ErrorID>{hx::hx_AccessDenied});
        EXPECT_EQ(hx::hx_AccessDenied, 100560u);
        session->mState = SESSION_STOPPING_RECORD;
        EXPECT_FALSE(guard(owner));
        session->mState = SESSION_OPEN;
        // Only the running case's session decides: without a running case, or with one whose
        // session is at another address, nobody may command.
        cases->local->current->answers.assignedSessionIdentity = "elsewhere/Session~S1";
        EXPECT_FALSE(guard(owner));
        cases->local->current.reset();
        EXPECT_FALSE(guard(owner));
    });
    theSessionIsTheRunningCases();
    run([&] {
        EXPECT_TRUE(guard(owner));
        // A presenter of another process, the customer of another computer, is no user here.
        LastingUserDescription::Fields elsewhere;
        elsewhere.userType = "LoggedOnUser";
        elsewhere.userIdentity = Identity("elsewhere/User~9");
        session->setPresenter(LastingUserDescription::create(elsewhere));
        EXPECT_FALSE(guard(owner));
        session->resetPresenter();
        EXPECT_FALSE(guard(owner));
    });
}

// Any client can have this process build a copy of a session whose entry he wrote; that copy
// neither admits its owner to the resource's commands nor, once gone, locks out the owner of the
// running case's session.
TEST_F(SessionParts, AnotherSessionCopyNeitherAdmitsItsOwnerToTheResourceNorTakesItFromTheRunningCase)
{
    run([&] {
        repository().creator().registerType<WindowsSessionResourceImpl>();
        objects->localRepository().creator().registerType<LocalWindowsSessionResource>();
    });
    theSessionIsTheRunningCases();
    customerJoins();
    std::string owner;
    SmartPtr<WiredSession> planted;
    run([&] {
        owner = ::service::middleware::Addr(supporter->getAddr()).location();
        session->installResourceCommandGuard();
        SmartPtr<Supporter> stranger(new Supporter);
        stranger->setAddress(::service::middleware::Addr("P/Supporter~x"), true);
        planted = new WiredSession;
        planted->bind(services, objects, "Session~planted");
        planted->mSessionOwner = OwnerOfInquiryDescription::createBySupporter(stranger);
        planted->mPresenter = session->participantsWithOwner().find(customerIdentity());
        planted->mState = SESSION_OPEN;
        planted->installResourceCommandGuard();
    });
    const auto answerTo = [&](const std::string& command, const std::string& caller) {
        std::vector<std::string> heard;
        run([&] {
            const auto resource = objects->instance<LocalWindowsSessionResource>()->resource();
            ASSERT_TRUE(resource);
            rpc->rcv().invoke(resource->getIdentity() + "::" + command, "[]",
                              [&](const std::string& text) { heard.push_back(text); },
                              [&](hx::ErrorID error) { heard.push_back(std::to_string(error)); }, caller);
        });
        settle();
        return heard;
    };
    const std::vector<std::string> refused{"100560"};
    EXPECT_EQ(answerTo("runAs", "P"), refused);
    EXPECT_EQ(answerTo("logoff", "P"), refused);
    // Admitted, the log-off fails only for want of a session-command runner here.
    const std::vector<std::string> admitted{std::to_string(hx::melko_NotImplemented)};
    EXPECT_EQ(answerTo("logoff", owner), admitted);
    run([&] { planted.reset(); });
    EXPECT_EQ(answerTo("logoff", owner), admitted);
    EXPECT_EQ(answerTo("runAs", "P"), refused);
}

// Every copy of a session in this process hears the process's log events, and a copy stays until
// shutdown: the copy of a case the customer left, or only looked up, must not tell its owner
// what he does in the next one.
TEST_F(SessionParts, AForeignCopyPassesThisProcesssEventsOnOnlyWhileAUserHereTakesPart)
{
    struct Copy {
        SmartPtr<Inquiry> inquiry;
        SmartPtr<WiredSession> session;
        Inquiry::Entry customer;
    };
    std::vector<Copy> copies;
    // The session of another process's case, as the repository builds its copy here.
    const auto copyFrom = [&](const std::string& process) {
        Copy copy;
        SmartPtr<Supporter> owner(new Supporter);
        owner->setAddress(::service::middleware::Addr(process + "/Supporter~s"), true);
        copy.inquiry = new Inquiry;
        copy.inquiry->bind(nullptr, nullptr, "Inquiry~" + process);
        copy.inquiry->updateAssignedSupporter(owner);
        copy.session = new WiredSession;
        copy.session->setAddress(::service::middleware::Addr(process + "/Session~" + process), true);
        copy.session->bind(services, objects, "Session~" + process);
        copy.session->set(SessionCreationHelper::create({}, {}, {}, copy.inquiry, {}, {}, SessionNameIdentity(), "",
                                                        {}, DateTime()));
        copy.session->onCreationDone();
        copy.session->setStateWord(DistributedDO_Base::cInSync);
        return copy;
    };
    const auto customerIn = [&](Copy& copy, LeaveInquiryReason reason) {
        if (!copy.customer)
            copy.customer = ClientInInquiryDescription::createByUser(SmartPtr<User>(customer.get()));
        copy.customer->leaveReason(reason);
        copy.inquiry->updateUserDescription(copy.customer);
        copy.inquiry->updateUserIdentity(copy.customer);
        copy.inquiry->notifyChange();
    };
    // The requests to the owners, by their method text.
    const auto toldOf = [&](const LogEvent& event) {
        std::vector<std::string> told;
        run([&] {
            rpc->clientCalls.clear();
            objects->instance<LogEventService>()->logEvent()(event);
            for (const auto& call : rpc->clientCalls)
                told.push_back(call.method);
        });
        return told;
    };
    run([&] {
        for (const char* process : {"left", "joined", "lookedUp"})
            copies.push_back(copyFrom(process));
        customerIn(copies[0], UnknownLeaveReason);
        customerIn(copies[0], LeavedByUser);
        customerIn(copies[1], UnknownLeaveReason);
    });
    settle();
    EXPECT_EQ(toldOf(LogEvent{LOG_TOOL_DEPLOY_START, {"tool"}}),
              std::vector<std::string>{"joined/Session~joined::logToSession"});
    run([&] { customerIn(copies[1], LeavedByUser); });
    settle();
    EXPECT_TRUE(toldOf(LogEvent{LOG_TOOL_DEPLOY_SUCCESS, {"tool"}}).empty());
    run([&] {
        for (Copy& copy : copies)
            copy.session->onShutdownBegin();
        copies.clear();
    });
}

TEST_F(SessionParts, TheMeterRunsFromTheFirstChangeWithOneClientUntilTheLastClientLeft)
{
    SmartPtr<CountingMeter> meter(new CountingMeter);
    run([&] {
        configuration->closeSessionIfLastClientHasLeft = false;
        session->mTaxameter = meter;
    });
    // Never had a client: nothing to stop.
    caseChanged();
    EXPECT_TRUE(meter->calls.empty());
    customerJoins();
    EXPECT_EQ(meter->calls, std::vector<std::string>{"start"});
    run([&] {
        customerEntry->leaveReason(LeavedByUser);
        inquiry->updateUserDescription(customerEntry);
    });
    caseChanged();
    EXPECT_EQ(meter->calls, (std::vector<std::string>{"start", "stop"}));
    run([&] {
        EXPECT_TRUE(session->isOpen()); // the setting is off: the session stays open
        session->mTaxameter.reset();
    });
}

// A colleague whom the owner pulled into the case stands in its participant list as a
// customer does, but he is no client: the meter, the session's end at the last client's
// leaving and the first question go by the customers alone.
TEST_F(SessionParts, AColleagueInTheCaseIsNoClientOfTheMeterOrTheFirstQuestion)
{
    SmartPtr<CountingMeter> meter(new CountingMeter);
    SmartPtr<TestSupporter> colleague = create<TestSupporter>();
    run([&] {
        configuration->closeSessionIfLastClientHasLeft = false;
        session->mTaxameter = meter;
        const Inquiry::Entry entry = ClientInInquiryDescription::createByUser(SmartPtr<User>(colleague.get()));
        inquiry->updateUserDescription(entry);
        inquiry->updateUserIdentity(entry);
    });
    caseChanged();
    run([&] {
        EXPECT_EQ(session->participants().entries().size(), 1u);
        EXPECT_FALSE(session->mainParticipant());
        EXPECT_FALSE(session->sessionHadAtLeastOneClient());
        EXPECT_FALSE(session->currentPresentingParticipant());
    });
    EXPECT_TRUE(meter->calls.empty());
    customerJoins();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(meter->calls, std::vector<std::string>{"start"});
    run([&] { EXPECT_EQ(session->mainParticipantIdentity(), customerIdentity()); });
    // The customer leaves while the colleague stays, and comes back.
    const auto customerLeaves = [&](LeaveInquiryReason reason) {
        run([&] {
            customerEntry->leaveReason(reason);
            inquiry->updateUserDescription(customerEntry);
        });
        caseChanged();
    };
    customerLeaves(LeavedByUser);
    run([&] { EXPECT_TRUE(session->lastGuestHasLeftSession()); });
    customerLeaves(UnknownLeaveReason);
    EXPECT_EQ(meter->calls, (std::vector<std::string>{"start", "stop", "start"}));
    run([&] {
        session->mTaxameter.reset();
        colleague.reset();
    });
}

// Two customers of one support case who arrive together bill the session's time as one who
// arrives alone does: the meter runs from that change until the last of them has left.
TEST_F(SessionParts, TheMeterRunsFromTheChangeInWhichTwoCustomersArriveTogether)
{
    SmartPtr<CountingMeter> meter(new CountingMeter);
    run([&] {
        configuration->closeSessionIfLastClientHasLeft = false;
        session->mTaxameter = meter;
    });
    twoCustomersJoinAtOnce();
    ASSERT_FALSE(meter->calls.empty()) << "the meter did not start";
    EXPECT_EQ(meter->calls.front(), "start");
    leaves(customerEntry);
    EXPECT_EQ(std::count(meter->calls.begin(), meter->calls.end(), "stop"), 0) << "stopped with a customer there";
    leaves(secondEntry);
    EXPECT_EQ(meter->calls.back(), "stop");
    run([&] { session->mTaxameter.reset(); });
}

// The owner's own account signed in at a second computer joins the case as a colleague: his
// entry fits the owner's as the same user would, but he is another participant. The owner
// keeps controlling the customer's screen, or presenting his own, and the colleague's screen
// is not shown for the owner's.
TEST_F(SessionParts, TheOwnersAccountJoiningFromAnotherComputerTakesNeitherPresenterNorController)
{
    SmartPtr<TestSupporter> colleague = create<TestSupporter>();
    for (const bool ownerPresents : {false, true}) {
        SCOPED_TRACE(ownerPresents ? "the owner presents" : "the owner controls");
        run([&] {
            for (Supporter* account : {static_cast<Supporter*>(supporter.get()), static_cast<Supporter*>(colleague.get())})
                account->companyAccountIdentity(CompanyAccountIdentity("CompanyAccount~1"));
            session->onShutdownBegin();
            openCase();
            wireSession();
        });
        if (ownerPresents)
            run([&] { session->setPresenter(session->participantsWithOwner().find(ownerIdentity())); });
        else
            customerJoins();
        caseChat->logged.clear();
        run([&] {
            const Inquiry::Entry entry = ClientInInquiryDescription::createByUser(SmartPtr<User>(colleague.get()));
            inquiry->updateUserDescription(entry);
            inquiry->updateUserIdentity(entry);
        });
        caseChanged();
        run([&] {
            EXPECT_EQ(session->currentPresentingParticipantIdentity(),
                      ownerPresents ? ownerIdentity() : customerIdentity());
            if (!ownerPresents) {
                EXPECT_EQ(session->currentControlingParticipantIdentity(), ownerIdentity());
            }
        });
        EXPECT_TRUE(caseChat->ids().empty()) << "the chats tell of a new presenter or controller";
    }
    run([&] { colleague.reset(); });
}

// The presenting customer's program is killed and he comes back in a new one: his entry in the
// case is the same, under the new program's address. He presents on under that address, the
// owner still controls, and his new program may stop the presentation.
TEST_F(SessionParts, APresenterWhoComesBackInANewProgramPresentsOnUnderItsAddress)
{
    customerJoins();
    secondCustomer = create<TestLoggedOnUser>();
    UserIdentity renewed;
    run([&] {
        renewed = UserIdentity(secondCustomer->getAddr());
        customerEntry->userIdentity(renewed);
        inquiry->updateUserDescription(customerEntry);
        inquiry->updateUserIdentity(customerEntry);
    });
    caseChanged();
    run([&] {
        EXPECT_EQ(session->currentPresentingParticipantIdentity(), renewed);
        EXPECT_EQ(session->currentControlingParticipantIdentity(), ownerIdentity());
    });
    Answers stopped;
    callFrom(service::middleware::Addr(renewed).location(), "emergencyRemoteAccessStop", paramsOf(renewed), stopped);
    EXPECT_EQ(stopped.seen, kSuccess);
    run([&] {
        EXPECT_FALSE(session->currentPresentingParticipant());
        EXPECT_FALSE(access->hasAccessGranted(renewed));
    });
}

// Drives the recorder's state; the session hears of it on later turns.
class SessionRecording : public SessionParts {
protected:
    SessionRecording()
    {
        run([this] {
            configuration->recordingHidden = false;
            session->setupRecorder();
            ASSERT_TRUE(session->mRecorder);
        });
        settle();
    }
    void recorderIs(RecorderEntity::RecorderState state)
    {
        run([&] { session->mRecorder->setCurrenState(state); });
        settle();
    }
};

TEST_F(SessionRecording, StopIsLoggedWithTheDurationRoundedToWholeSeconds)
{
    const std::string movie = logPaths->recordingSWF_FileName();
    const std::string wrapper = logPaths->recordingWrapperFileName();
    const struct {
        uint32_t ms;
        std::string seconds;
    } cases[] = {{1499, "1"}, {1500, "2"}, {4294967295u, "0"}};
    for (const auto& c : cases) {
        caseChat->logged.clear();
        endpoint->durationMs = c.ms;
        endpoint->sizeBytes = 4096;
        recorderIs(RecorderEntity::RECORDER_RECORDING);
        run([&] { EXPECT_TRUE(session->isRecording()); });
        recorderIs(RecorderEntity::RECORDER_STOPPED);
        run([&] { EXPECT_FALSE(session->isRecording()); });
        ASSERT_EQ(caseChat->logged.size(), 2u);
        EXPECT_EQ(caseChat->logged[0].id, LOG_RECORDING_STARTED);
        EXPECT_EQ(caseChat->logged[0].parameters, (std::vector<std::string>{"0", "0", movie, wrapper}));
        EXPECT_EQ(caseChat->logged[1].id, LOG_RECORDING_STOPPED);
        EXPECT_EQ(caseChat->logged[1].parameters, (std::vector<std::string>{c.seconds, "4096", movie, wrapper}));
    }
}

TEST_F(SessionRecording, PauseIsLoggedForTheOwnerOnlyWhileRecording)
{
    recorderIs(RecorderEntity::RECORDER_RECORDING);
    recorderIs(RecorderEntity::RECORDER_PAUSED);
    run([&] { EXPECT_TRUE(session->isPauseRecording()); });
    recorderIs(RecorderEntity::RECORDER_RECORDING);
    const std::vector<std::string> owner{ownerName(), "ROLE_SUPPORTER"};
    ASSERT_EQ(caseChat->ids(),
              (std::vector<LogID>{LOG_RECORDING_STARTED, LOG_RECORDING_PAUSED, LOG_RECORDING_CONTINUE}));
    EXPECT_EQ(caseChat->logged[1].parameters, owner);
    EXPECT_EQ(caseChat->logged[2].parameters, owner);
}

TEST_F(SessionRecording, AHiddenRecordingIsLoggedInThisProcessOnly)
{
    run([&] { configuration->recordingHidden = true; });
    recorderIs(RecorderEntity::RECORDER_RECORDING);
    EXPECT_TRUE(caseChat->logged.empty());
    ASSERT_EQ(sessionChat->localOnly.size(), 1u);
    EXPECT_EQ(sessionChat->localOnly[0].id, LOG_RECORDING_STARTED);
}

TEST_F(SessionRecording, StartingAsksTheRecorder)
{
    run([&] {
        endpoint->recordable = false;
        EXPECT_EQ(session->startRecording(), hx::melko_NotImplemented);
        session->mRecorder.reset();
        EXPECT_EQ(session->startRecording(), hx::sl_WrongState);
    });
}

// close waits for its recorder while queued calls run; what lands in that wait finds the
// session closing: a second close is refused as for a session that is not open, and a shutdown
// ends the wait without the recorder it took away.
TEST_F(SessionRecording, CallsThatLandWhileCloseWaitsForTheRecorderFindItClosing)
{
    Answers second;
    const struct {
        const char* what;
        std::function<void()> lands;
        std::vector<std::string> secondAnswers;
    } cases[] = {
        {"a second close", [&] { session->close(second.result(), second.failure()); }, kWrongState},
        {"the shutdown", [&] { session->onShutdownBegin(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        second.seen.clear();
        run([this] {
            session->onShutdownBegin();
            wireSession();
            session->setupRecorder();
        });
        settle();
        recorderIs(RecorderEntity::RECORDER_RECORDING);
        endpoint->recording = true;
        Answers first;
        run([&] {
            const SmartPtr<RecorderEntity> recorder = session->mRecorder;
            const auto post = [](std::function<void()> call) {
                hx::threading::post2current(hx::delegate::makeFunctorBox(std::move(call)));
            };
            post(c.lands);
            post([this, recorder] {
                endpoint->recording = false;
                recorder->notifyChange();
            });
            session->close(first.result(), first.failure());
        });
        settle();
        const std::vector<LogID> logged = caseChat->ids();
        EXPECT_EQ(std::count(logged.begin(), logged.end(), LOG_SESSION_CLOSE), 1);
        EXPECT_EQ(second.seen, c.secondAnswers);
        EXPECT_NE(first.seen, kWrongState);
    }
}

// A chat that files what the session posts in its record at once, as a chat without server
// records does, so the session-log writer reads it.
class FilingChat : public test_support::ChatWithRecord {
public:
    void postLog(const std::string& sender, const LogEvent& event) override { file(sender, event); }
    void postToLocalOnly(const std::string& sender, const LogEvent& event) override { file(sender, event); }

private:
    void file(const std::string& sender, const LogEvent& event)
    {
        SmartPtr<Posting> posting(new Posting);
        posting->postType = LOG;
        posting->senderName = sender;
        posting->time = DateTime(1700000000, ++mPosted);
        posting->tokens = event.parameters;
        posting->tokens.push_back(std::to_string(event.id));
        add(posting);
        notifyChange();
    }
    int mPosted = 0;
};

// The session's recorder on the ZOZ viewer endpoint, which writes the recording, with the XML
// session log written from the session's chats: the files land under the session's log paths.
// A movie of the session's name lies in the log folder already, so the log paths and the
// recorder both pass on to the next free name.
class SessionRecordingFiles : public SessionParts {
protected:
    SessionRecordingFiles()
    {
        run([this] {
            viewerServices.reset(new service::ServiceRepository);
            viewerServices->registerType(service::NetworkConnectionService::cTypeName,
                                         SmartPtr<service::Service>(new test_support::TestNetwork(true)));
            viewer.reset(new service::ZozRemoteAccessEndpoint(*viewerServices));
            viewerAccess = new test_support::PresenterRemoteAccess(viewer);
            viewerAccess->presenterAvailable(true);

            hx::io::Path(folder, false).CreatePath();
            std::ofstream(folder + "/" + name + ".swf") << "an earlier movie";
            paths.reset(new LogPaths(temp / "Protokolle", name, name, temp / "recording_player.swf"));
            paths->createLogDirectory();

            SmartPtr<LogEventToChatService> toChats(new LogEventToChatService);
            toChats->set(LogEventToChatService::Chats(caseLog, sessionLog));
            session->mLogEventWriter = toChats;
            session->mInquiryChat = caseLog;
            session->mSessionChat = sessionLog;
            session->mRemoteAccess = viewerAccess;
            session->mLogPaths = paths;
            logWriter = new ChatToFileService;
            logWriter->set(paths);
            logWriter->set(ChatToFileService::Chats(caseLog.get(), sessionLog.get()));
            logWriter->set(SmartPtr<Session>(session.get()));
            logWriter->set(session->mSessionOwner);
            logWriter->onCreationDone();
            configuration->recordingHidden = false;
            session->setupRecorder();
            ASSERT_TRUE(session->mRecorder);
        });
        settle();
    }
    ~SessionRecordingFiles() override
    {
        run([this] {
            session->mRecorder.reset();
            logWriter->onShutdownBegin();
            logWriter.reset();
            session->mRemoteAccess = remoteAccess;
            viewerAccess.reset();
            viewer.reset();
            viewerServices.reset();
        });
    }
    std::vector<std::string> recordingEntries() const
    {
        std::vector<std::string> entries;
        for (const std::string& line : test_support::readByPython(paths->logFile().GetCanonicalPath()))
            if (line.rfind("SessionRecording ", 0) == 0)
                entries.push_back(line.substr(0, line.find(" DateTime=")) + line.substr(line.find(" Duration=")));
        return entries;
    }

    const std::string name = "2015-03-02-101112_12345678";
    const std::string folder = temp / ("Protokolle/" + name);
    boost::shared_ptr<LogPaths> paths;
    SmartPtr<FilingChat> caseLog{new FilingChat};
    SmartPtr<FilingChat> sessionLog{new FilingChat};
    SmartPtr<ChatToFileService> logWriter;
    std::unique_ptr<service::ServiceRepository> viewerServices;
    boost::shared_ptr<service::ZozRemoteAccessEndpoint> viewer;
    SmartPtr<test_support::PresenterRemoteAccess> viewerAccess;
};

TEST_F(SessionRecordingFiles, ARecordingLeavesMovieAndPageUnderTheLogPathsAndIsInTheSessionLog)
{
    const std::string movie = name + "_1.swf", page = name + "_1.html";
    run([&] {
        EXPECT_EQ(paths->recordingSWF_FileName(), movie);
        EXPECT_EQ(session->startRecording(), hx::NoError);
    });
    settle();
    run([&] {
        EXPECT_TRUE(session->isRecording());
        const std::string path = viewer->recorder()->getMoviePath();
        EXPECT_EQ(path.substr(path.size() - std::min(path.size(), name.size() + movie.size() + 1)), name + "/" + movie);
        EXPECT_TRUE(viewer->isPause()) << "until a desktop is shown";
        session->stopRecording();
        EXPECT_EQ(viewer->recorder()->getState(), service::recording::RecorderRMI::STOPPED);
    });
    settle();

    struct stat info {};
    ASSERT_EQ(stat((folder + "/" + movie).c_str(), &info), 0);
    const QJsonObject read = test_support::commandJson(std::string("python3 ") + MELKO_SWF_CHECK + " movie '" +
                                                       folder + "/" + movie + "'");
    ASSERT_FALSE(read.contains("error")) << read["error"].toString().toStdString();
    EXPECT_FALSE(read["meta_records"].toArray().isEmpty()) << "the recorder's control slots";
    std::ifstream html(folder + "/" + page);
    const std::string text((std::istreambuf_iterator<char>(html)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("src=\"" + movie + "\""), std::string::npos) << "the page names the movie beside it";
    std::ifstream earlier(folder + "/" + name + ".swf");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(earlier)), std::istreambuf_iterator<char>()),
              "an earlier movie");

    EXPECT_EQ(recordingEntries(),
              (std::vector<std::string>{
                  "SessionRecording Link=" + page + " Movie=" + movie + " Duration=0 Size=0",
                  "SessionRecording Link=" + page + " Movie=" + movie + " Duration=0 Size=" +
                      std::to_string(info.st_size)}));
}

// A start whose movie cannot be made, here as a file stands where the session's log folder
// should be, records nothing: the session neither shows nor logs a recording and its stop logs
// no end, while the recorder's error record tells why.
TEST_F(SessionRecordingFiles, AStartWhoseMovieCannotBeMadeIsNeitherShownNorLogged)
{
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "no folder";
    test_support::ConsoleLog log(hx::LogError);
    run([&] { session->startRecording(); });
    settle();
    run([&] {
        EXPECT_NE(viewer->recordingStartError(), hx::NoError);
        EXPECT_FALSE(session->isRecording());
        session->stopRecording();
    });
    settle();
    EXPECT_NE(log.stop().find("could not create path '"), std::string::npos);
    for (const FilingChat* chat : {caseLog.get(), sessionLog.get()})
        for (const auto& entry : chat->record)
            for (const LogID id : {LOG_RECORDING_STARTED, LOG_RECORDING_STOPPED})
                EXPECT_NE(entry.second->tokens.back(), std::to_string(id));
}

// Comments configured for every moment: a visible and an invisible one each.
class SessionCommentsTest : public SessionParts {
protected:
    SessionCommentsTest()
    {
        run([this] {
            for (int timing : {1, 2, 3}) {
                configuration->sessionComments(comment(timing * 10, timing, 2));
                configuration->sessionComments(comment(timing * 10 + 1, timing, timing == 2 ? 0 : 4));
            }
            configuration->sessionStartCommentsRequested = true;
            configuration->firstGuestEnterCommentsRequested = true;
            configuration->sessionEndCommentsRequested = false;
            session->configureSessionCommentsBase();
        });
    }
    static Comment comment(int key, int timing, int displayMode)
    {
        Comment made(key, "question " + std::to_string(key));
        made.timing = timing;
        made.displayMode = displayMode;
        made.presetValue = "preset " + std::to_string(key);
        return made;
    }
    std::vector<int32_t> active() const
    {
        std::vector<int32_t> keys;
        for (const auto& entry : session->currentActiveSessionComments())
            keys.push_back(entry.first);
        return keys;
    }
};

TEST_F(SessionCommentsTest, StartCommentsAreAskedAndInvisibleOnesAnsweredWithTheirPresetValue)
{
    run([&] {
        EXPECT_FALSE(session->hasOutStandingSessionComments()); // no end comment was asked for
        session->configureStartSessionComments();
        EXPECT_EQ(active(), (std::vector<int32_t>{10, 11}));
        session->handleInvisibleSessionStartComments();
        EXPECT_EQ(active(), std::vector<int32_t>{10});
        // An unknown id changes nothing; the asked comment is answered and posted to both chats.
        session->addSessionCommentValue(99, "x");
        session->addSessionCommentValue(10, "answer");
        EXPECT_TRUE(active().empty());
    });
    // Display mode 4 stays out of the support-case chat.
    ASSERT_EQ(sessionChat->comments.size(), 2u);
    EXPECT_EQ(sessionChat->comments[0].value, "preset 11");
    EXPECT_EQ(sessionChat->comments[1].value, "answer");
    ASSERT_EQ(caseChat->comments.size(), 1u);
    EXPECT_EQ(caseChat->comments[0].key, 10);
}

TEST_F(SessionCommentsTest, FirstGuestCommentsMoveOnceAtTheFirstChangeWithOneClient)
{
    customerJoins();
    run([&] { EXPECT_EQ(active(), std::vector<int32_t>{20}); });
    // The invisible one (display mode 0) went to both chats with its preset value.
    ASSERT_EQ(caseChat->comments.size(), 1u);
    EXPECT_EQ(caseChat->comments[0].value, "preset 21");
    run([&] { session->ignoreRemainingComments(); });
    caseChanged();
    run([&] {
        EXPECT_TRUE(active().empty());
        EXPECT_FALSE(session->hasSessionComments());
    });
}

// The first guest's comments belong to the moment the first customers arrive, also when two
// arrive together, and not to the later moment when one of them leaves the other alone.
TEST_F(SessionCommentsTest, FirstGuestCommentsMoveWhenTwoCustomersArriveTogether)
{
    twoCustomersJoinAtOnce();
    run([&] { EXPECT_EQ(active(), std::vector<int32_t>{20}); });
    ASSERT_EQ(caseChat->comments.size(), 1u);
    EXPECT_EQ(caseChat->comments[0].value, "preset 21");
    run([&] { session->ignoreRemainingComments(); });
    leaves(customerEntry);
    run([&] { EXPECT_TRUE(active().empty()); });
    EXPECT_EQ(caseChat->comments.size(), 1u);
}

TEST_F(SessionCommentsTest, TheSupportCasesFactsArePostedToTheSessionChatOnlyAndCollectingGoesOn)
{
    run([&] {
        inquiry->set(4711u);
        inquiry->descriptionTitle("Printer");
        SmartPtr<InquiryDescription> description(new InquiryDescription);
        description->bind(nullptr, nullptr, "InquiryDescription~7");
        description->description("It jams.");
        description->updateContentToServerIfChanged();
        session->mState = SESSION_COLLECTING_INQUIRY_COMMENTS;
        session->onInquiryDescriptionForLogFound(description, inquiry);
        EXPECT_TRUE(session->is(SESSION_COLLECTING_COMMENTS));
        EXPECT_TRUE(active().empty());
    });
    EXPECT_TRUE(caseChat->comments.empty());
    ASSERT_EQ(sessionChat->comments.size(), 6u);
    std::vector<std::string> values;
    for (const Comment& posted : sessionChat->comments)
        values.push_back(posted.value);
    for (const char* fact : {"4711", "Printer", "It jams."})
        EXPECT_NE(std::find(values.begin(), values.end(), fact), values.end()) << fact;
}

TEST_F(SessionCommentsTest, EndCommentsCountAsOutstandingOnceConfigured)
{
    run([&] {
        configuration->sessionEndCommentsRequested = true;
        session->configureSessionCommentsBase();
        EXPECT_TRUE(session->hasOutStandingSessionComments());
        session->configureSessionEndComments();
        EXPECT_EQ(active(), std::vector<int32_t>{30});
        EXPECT_TRUE(session->hasOutStandingSessionComments());
    });
}

} // namespace
