// The live read model of a support case in one process: bound the way the read-model factory
// binds it to a prepared case with a customer, an assigned supporter, a running session, chat,
// history, support notes and a description, it answers all 61 queries from the case, the
// references and its copies; the interface's type words, version and subscription rule; and
// the events each kind of change raises, counted per kind; a lookup of the session's chat that
// the store may answer later goes again, and a late answer, found or timed out, for a session or
// supporter the case left, or for the chat of a session it left, changes nothing.
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"

#include "domainmodel/chat/Chat.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "service/private/ChatFactory.h"
#include "support/CaseListRecord.h"
#include "support/ReadModelEvents.h"
#include "support/UserDoubles.h"
#include "time/RetryBackOff.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace application::dm;

namespace {

using TestSupporter = test_support::Configured<Supporter>;
using Counts = test_support::ReadModelEvents::Counts;

// A session of this process that names its own chat and counts the users given as participants.
class TestSession : public Session {
public:
    static std::string type() { return "TestSession"; }
    std::string getType() const override { return type(); }
    void serialize(sl::Message&) const override {}
    ChatIdentity sessionChatIdentity() const override { return chat; }
    bool isSessionParticipant(const SmartPtr<User>& user) const override { return participants.count(user.get()); }

    std::set<const User*> participants;
    ChatIdentity chat = "Chat~session";
};

// A chat of this process whose record the test sets.
class TestChat : public Chat {
public:
    void postLog(const std::string&, const LogEvent&) override {}
    void postChat(const std::string&, const UserIdentity&, const std::string&) override {}
    void postComment(const std::string&, const Comment&) override {}
    void postToLocalOnly(const std::string&, const LogEvent&) override {}
    void setChatRecord(const ChatRecord& now) override
    {
        record = now;
        notifyChange();
    }
    ChatRecord getChatRecord() const override { return record; }
    ChatIdentity identity() const override { return getIdentity(); }

    ChatRecord record;
};

// The chats by identity; a lookup answers on a later turn, the next ones with the store's
// failures while any are queued, and one of a late chat only when the test lets it answer.
class ChatsDouble : public application::service::ChatFactory {
public:
    void find(const Identity& chat, const Found& success, const Failure& failure) override
    {
        ++lookups();
        const SmartPtr<DomainObject> hit = known().count(chat) ? known()[chat] : nullptr;
        hx::ErrorID error = hit ? hx::NoError : hx::hx_DoesNotExists;
        if (!failures().empty()) {
            error = failures().front();
            failures().pop_front();
        }
        const auto delayed = late().find(chat);
        if (delayed != late().end())
            error = delayed->second;
        const std::function<void()> answer = [hit, error, success, failure] {
            if (error == hx::NoError)
                success(hit);
            else
                failure(error);
        };
        if (delayed != late().end())
            held().push_back(answer);
        else
            hx::threading::post2current(hx::delegate::makeFunctorBox(answer));
    }
    // Lets the late chats' lookups answer.
    static void answerLate()
    {
        for (const std::function<void()>& answer : held())
            hx::threading::post2current(hx::delegate::makeFunctorBox(answer));
        held().clear();
    }
    // The late chats with the answer each one's lookup gives (NoError: found).
    static std::map<std::string, hx::ErrorID>& late()
    {
        static std::map<std::string, hx::ErrorID> chats;
        return chats;
    }
    static std::vector<std::function<void()>>& held()
    {
        static std::vector<std::function<void()>> answers;
        return answers;
    }
    static std::map<std::string, SmartPtr<DomainObject>>& known()
    {
        static std::map<std::string, SmartPtr<DomainObject>> chats;
        return chats;
    }
    static std::deque<hx::ErrorID>& failures()
    {
        static std::deque<hx::ErrorID> queued;
        return queued;
    }
    static int& lookups()
    {
        static int count = 0;
        return count;
    }
};

// A case whose customers' computer list answers on a later turn with a list of this process.
class PreparedCase : public Inquiry {
public:
    void findComputerInquiries(const ComputerIdentity&, const FoundList& found, const Failure&) override
    {
        const SmartPtr<ComputerInquiries> answer(list.get());
        hx::threading::post2current(hx::delegate::makeFunctorBox([found, answer] { found(answer); }));
    }

    SmartPtr<test_support::CaseListRecord> list{new test_support::CaseListRecord};
};

ChatRecord postings(int count)
{
    ChatRecord record;
    for (int i = 0; i < count; ++i)
        record[{DateTime(1700000000 + i, 0), "Anna"}] = SmartPtr<Posting>(new Posting);
    return record;
}

// The answers as texts, so that one table holds them all.
std::string text(bool value) { return value ? "true" : "false"; }
std::string text(const std::string& value) { return value; }
std::string text(uint32_t value) { return std::to_string(value); }
std::string text(ReasonOfInquiryCreation value) { return std::to_string(static_cast<int>(value)); }
std::string text(const DateTime& value) { return std::to_string(value.totalMs()); }
std::string text(const ChatRecord& value) { return std::to_string(value.size()) + " postings"; }
template <class T> std::string text(const SmartPtr<T>& value) { return value ? value->getIdentity() : "null"; }

class LiveReadModel : public ::testing::Test, protected test_support::UserFixture {
protected:
    LiveReadModel()
    {
        run([this] {
            repository().creator().registerType<TestSupporter>();
            repository().creator().registerType<TestSession>();
            auto& local = objects->localRepository().creator();
            local.registerType<InquiryRdModelProjectionActive>();
            local.registerType<LogEventToChatService>();
            local.registerType<ChatsDouble>();
            inquiry = new PreparedCase;
            inquiry->bind(services, objects, "Inquiry~7");
            description = new InquiryDescription;
            description->bind(services, objects, "InquiryDescription~7");
            for (auto* chat : {&this->chat, &history, &notes, &sessionChat})
                *chat = new TestChat;
            chat->bind(services, objects, "Chat~chat");
            history->bind(services, objects, "Chat~history");
            notes->bind(services, objects, "Chat~notes");
            sessionChat->bind(services, objects, "Chat~session");
            ChatsDouble::known()["Chat~session"] = SmartPtr<DomainObject>(sessionChat.get());
        });
        anna = create<test_support::TestLoggedOnUser>();
        stranger = create<test_support::TestLoggedOnUser>();
        // On a computer of his own, so that he is not taken for Anna.
        run([this] { stranger->UserImpl::computer(Identity("Computer~XYZ")); });
    }
    ~LiveReadModel() override
    {
        run([this] {
            ChatsDouble::known().clear();
            ChatsDouble::failures().clear();
            ChatsDouble::lookups() = 0;
            ChatsDouble::late().clear();
            ChatsDouble::held().clear();
            events.disconnect_all();
            model.reset();
            inquiry.reset();
            description.reset();
            chat.reset(), history.reset(), notes.reset(), sessionChat.reset();
            session.reset();
            bernd.reset();
        });
    }

    // The case with its customer, supporter, session and description as the table reads it.
    void prepareEverything()
    {
        run([this] {
            inquiry->set(42u);
            inquiry->set(ClientCreatedSupportCase);
            inquiry->set(std::string("Drucker ~ Etage 2"));
            inquiry->set(CompanyAccountNameIdentity("CompanyAccountName~acme"));
            inquiry->creationTime(DateTime(1700000000, 250));
            inquiry->clientInformation(Inquiry::InquiryClientInformation::create("ACME", "Anna", "+49 1", "K-17"));
            description->description("druckt nicht");
            description->updateContentToServerIfChanged();
            inquiry->set(description);
            inquiry->attendVeryFirstTime(anna, {}, {});
            anna->inquiryIdentity(InquiryIdentity("Inquiry~7"));
            bernd = objects->createDistributed<TestSupporter>();
            inquiry->overtakeInquiryBySupporter(bernd);
            session = objects->createDistributed<TestSession>();
            session->participants.insert(anna.get());
            inquiry->assignSession(session);
            inquiry->lastAssignedSessionTime(DateTime(1700003600, 0));
            chat->record = postings(1);
            history->record = postings(2);
        });
        settle();
    }
    // The model as the factory makes it, with what the case names so far.
    void makeModel()
    {
        run([this] {
            model = objects->localRepository().create_w_name<InquiryRdModelProjectionActive>(
                "InquiryRdModelProjection~7", SmartPtr<Inquiry>(inquiry.get()),
                InquiryRdModelProjectionActive::Chats(SmartPtr<Chat>(chat.get()), SmartPtr<Chat>(history.get())),
                SmartPtr<LoggedOnUser>(bernd ? anna.get() : nullptr), SmartPtr<Supporter>(bernd.get()),
                SmartPtr<Session>(session.get()), bernd ? description : SmartPtr<InquiryDescription>(),
                SmartPtr<Chat>(notes.get()));
            events.follow(*model);
        });
        settle();
        run([this] { events.take(); });
    }
    // The events one step raised once everything it started has answered.
    Counts eventsOf(const std::function<void()>& step)
    {
        run(step);
        settle();
        Counts counts;
        run([&] { counts = events.take(); });
        return counts;
    }

    SmartPtr<PreparedCase> inquiry;
    SmartPtr<InquiryDescription> description;
    SmartPtr<TestChat> chat, history, notes, sessionChat;
    SmartPtr<test_support::TestLoggedOnUser> anna, stranger;
    SmartPtr<TestSupporter> bernd;
    SmartPtr<TestSession> session;
    SmartPtr<InquiryRdModelProjectionActive> model;
    test_support::ReadModelEvents events;
};

TEST_F(LiveReadModel, AnswersTheSixtyOneQueriesOfAPreparedCase)
{
    prepareEverything();
    makeModel();
    struct Row {
        int slot;
        std::function<std::string(const InquiryRdModelProjection&)> query;
        std::string expected;
    };
    std::vector<Row> rows;
    run([&] {
        const SmartPtr<User> customer(anna.get());
        const SmartPtr<Supporter> supporter(bernd.get());
        const std::string supporterName = bernd->displayName();
        const std::string supporterAccount = bernd->accountName();
        const std::string annaAddress = anna->getAddr();
        const std::string berndIdentity = bernd->getIdentity();
        const SmartPtr<User> other(stranger.get());
        using M = const InquiryRdModelProjection&;
        rows = {
            {1, [](M m) { return text(m.inquiry()); }, "Inquiry~7"},
            {2, [](M m) { return m.identity(); }, "Inquiry~7"},
            {3, [](M m) { return text(m.inquiryId()); }, "42"},
            {4, [](M m) { return text(m.isValid()); }, "true"},
            {5, [](M m) { return text(m.reasonOfCreation()); }, "1"},
            {6, [](M m) { return text(m.reasonOfCreationIsAnSupportCase()); }, "true"},
            {7, [](M m) { return text(m.reasonOfCreationIsA_Session()); }, "false"},
            {8, [](M m) { return text(m.reasonOfCreationIsA_SupportCaseByClient()); }, "true"},
            {9, [](M m) { return text(m.isActiveInquiry()); }, "true"},
            {10, [other](M m) { return text(m.inquiryCanBeLookedAtByUser(other)); }, "true"},
            {11, [](M m) { return text(m.hasAssignedClient()); }, "true"},
            {12, [](M m) { return text(std::string(m.assignedClientIdentity())); }, annaAddress},
            {13, [](M m) { return text(m.assignedClient()); }, anna->getIdentity()},
            {14, [this](M m) { return text(m.isAssignedClient(anna)); }, "true"},
            {15, [customer](M m) { return text(m.isClientOfInquiry(customer)); }, "true"},
            {16, [](M m) { return text(m.hasAssignedSupporter()); }, "true"},
            {17, [](M m) { return m.assignedSupporterDisplayName(); }, supporterName},
            {18, [](M m) { return text(m.assignedSupporter()); }, berndIdentity},
            {19, [supporter](M m) { return text(m.isAssignedSupporter(supporter)); }, "true"},
            {20, [supporter](M m) { return text(m.isAssignedSupporterIdentity(supporter)); }, "true"},
            {21, [](M m) { return text(m.hasLastAssignedSupporter()); }, "true"},
            {22, [](M m) { return text(m.lastAssignedSupporter()); }, berndIdentity},
            {23, [supporter](M m) { return text(m.isReservedSupporter(supporter)); }, "true"},
            {24, [](M m) { return m.displayNameOfReservedSupporter(); }, supporterName},
            {25, [](M m) { return m.accountNameOfReservedSupporter(); }, supporterAccount},
            {26, [](M m) { return text(m.creationTime()); }, "1700000000250"},
            {27, [](M m) { return text(m.lastAssignedSessionEndTime()); }, "1700003600000"},
            {28, [](M m) { return m.assignedSessionIdentity(); }, session->getAddr()},
            {29, [](M m) { return text(m.assignedSession()); }, session->getIdentity()},
            {30, [](M m) { return text(m.hasAssignedSession()); }, "true"},
            {31, [](M m) { return text(m.assignedSessionChat()); }, "Chat~session"},
            {32, [](M m) { return m.assignedChatIdentity(); }, "Chat~chat"},
            {33, [](M m) { return m.assignedHistoryIdentity(); }, "Chat~history"},
            {34, [](M m) { return m.supportNotesIdentity(); }, "Chat~notes"},
            {35, [](M m) { return text(m.assignedChat()); }, "Chat~chat"},
            {36, [](M m) { return text(m.assignedHistory()); }, "Chat~history"},
            {37, [](M m) { return text(m.supportNotes()); }, "Chat~notes"},
            {38, [](M m) { return text(m.assignedChatRecords()); }, "1 postings"},
            {39, [](M m) { return text(m.assignedHistoryRecords()); }, "2 postings"},
            {40, [](M m) { return text(m.supportNotesRecords()); }, "0 postings"},
            {41, [](M m) { return text(m.hasAssignedChat()); }, "true"},
            {42, [customer](M m) { return text(m.isMySelfInteresstedInChat(customer)); }, "true"},
            {43, [](M m) { return m.logService() ? m.logService()->getType() : "null"; }, "LogEventToChatService"},
            {44, [](M m) { return m.inquiryDescriptionIdentity(); }, "InquiryDescription~7"},
            {45, [](M m) { return text(m.description()); }, "InquiryDescription~7"},
            {46, [](M m) { return m.descriptionContent(); }, "druckt nicht"},
            {47, [](M m) { return m.descriptionTitle(); }, "Drucker ~ Etage 2"},
            {48, [](M m) { return m.descriptionClientCompanyName(); }, "ACME"},
            {49, [](M m) { return m.descriptionClientName(); }, "Anna"},
            {50, [](M m) { return m.descriptionClientPhone(); }, "+49 1"},
            {51, [](M m) { return m.descriptionClientId(); }, "K-17"},
            {52, [](M m) { return text(std::string(m.companyNameIdentity())); }, "CompanyAccountName~acme"},
            {53, [](M m) { return text(m.isNew()); }, "false"},
            {54, [](M m) { return text(m.isUnclaimed()); }, "false"},
            {55, [](M m) { return text(m.isReserved()); }, "true"},
            {56, [](M m) { return text(m.isAssigned()); }, "true"},
            {57, [](M m) { return text(m.lostAssignedSupporter()); }, "false"},
            {58, [](M m) { return text(m.isWithActiveRemoteAccess()); }, "true"},
            // A case of this process alone is never in step with a server.
            {59, [](M m) { return text(m.isConnectedToServer()); }, "false"},
            {60, [](M m) { return text(m.isFinished()); }, "false"},
            {61, [](M m) { return text(m.isErased()); }, "false"},
        };
        ASSERT_EQ(rows.size(), 61u);
        for (const Row& row : rows)
            EXPECT_EQ(row.query(*model), row.expected) << "query " << row.slot;
    });
}

TEST_F(LiveReadModel, TheUserQueriesFollowTheKindAndStateOfTheCase)
{
    prepareEverything();
    makeModel();
    struct Step {
        const char* name;
        std::function<void()> change;
        // Who may look at the case and whom its chat concerns: Anna the customer and session
        // participant, Bernd the assigned and reserving supporter, and a stranger.
        bool annaLooks, berndLooks, strangerLooks, annaInterested, berndInterested;
    };
    for (const Step& s : std::vector<Step>{
             {"an open support case with a session", [] {}, true, true, true, true, true},
             {"a bare session", [&] { inquiry->set(EmptySessionForRemoteAccess_Or_Presentation); }, true, true,
              false, true, true},
             {"the session gone", [&] { inquiry->eraseKey("AssignedRemoteAccess"); }, true, true, false, false,
              true},
             {"closed", [&] { inquiry->close(); }, true, false, false, false, false},
             {"erased", [&] { inquiry->erase(); }, false, false, false, false, false},
         }) {
        SCOPED_TRACE(s.name);
        run(s.change);
        settle();
        run([&] {
            const SmartPtr<User> users[] = {SmartPtr<User>(anna.get()), SmartPtr<User>(bernd.get()),
                                            SmartPtr<User>(stranger.get())};
            EXPECT_EQ(model->inquiryCanBeLookedAtByUser(users[0]), s.annaLooks);
            EXPECT_EQ(model->inquiryCanBeLookedAtByUser(users[1]), s.berndLooks);
            EXPECT_EQ(model->inquiryCanBeLookedAtByUser(users[2]), s.strangerLooks);
            EXPECT_EQ(model->isMySelfInteresstedInChat(users[0]), s.annaInterested);
            EXPECT_EQ(model->isMySelfInteresstedInChat(users[1]), s.berndInterested);
            EXPECT_FALSE(model->isMySelfInteresstedInChat(users[2]));
        });
    }
    run([&] {
        EXPECT_TRUE(model->isFinished() && model->isErased());
        EXPECT_EQ(model->displayNameOfReservedSupporter(), "") << "closing dropped the reservation";
        EXPECT_EQ(model->accountNameOfReservedSupporter(), "");
    });
}

TEST_F(LiveReadModel, AskTheCaseForTheAssignmentAndTheReferenceForTheSupporterObject)
{
    prepareEverything();
    run([&] {
        // Only the case and its description: the rest the model looks up itself.
        model = objects->localRepository().create_w_name<InquiryRdModelProjectionActive>(
            "InquiryRdModelProjection~7", SmartPtr<Inquiry>(inquiry.get()), description);
        EXPECT_TRUE(model->isFinished()) << "before the first update";
        EXPECT_TRUE(model->hasAssignedSupporter());
        EXPECT_FALSE(model->isAssigned()) << "the supporter's lookup has not answered";
        EXPECT_FALSE(model->isUnclaimed()) << "reserved";
        EXPECT_EQ(model->assignedChatIdentity(), "");
        EXPECT_EQ(model->supportNotesIdentity(), "");
    });
    settle();
    run([&] {
        EXPECT_FALSE(model->isFinished());
        EXPECT_EQ(model->assignedSupporter().get(), bernd.get());
        EXPECT_EQ(model->lastAssignedSupporter().get(), bernd.get());
        EXPECT_EQ(model->assignedClient().get(), anna.get());
        EXPECT_EQ(model->assignedSession().get(), session.get());
    });
}

// A session's end reaches the model as more than one update of the case, in the order the server
// sends them: a summary made after the case let the session go must still find its end page.
TEST_F(LiveReadModel, KeepsTheSessionTheCaseLetGoAsItsLast)
{
    prepareEverything();
    makeModel();
    run([&] {
        ASSERT_TRUE(model->hasAssignedSession());
        EXPECT_EQ(model->lastAssignedSession().get(), session.get()) << "the assigned one while it is there";
    });
    eventsOf([&] { inquiry->eraseKey("AssignedRemoteAccess"); });
    run([&] {
        EXPECT_FALSE(model->hasAssignedSession());
        EXPECT_EQ(model->lastAssignedSession().get(), session.get());
    });
}

// A posting goes to the session's chat besides the case's own, so the model looks that chat up
// as the session arrives. Neither the case nor the session needs to change again while the
// supporter works in it; the clock moves only when the test moves it.
class SessionChatLookup : public LiveReadModel {
protected:
    SessionChatLookup() { hx::time::test_clock::freeze(true); }
    ~SessionChatLookup() override { hx::time::test_clock::freeze(false); }

    // The prepared case's model, whose first lookup of the session's chat failed with error.
    void makeModelWhoseChatLookupFailed(hx::ErrorID error)
    {
        prepareEverything();
        run([&] { ChatsDouble::failures().push_back(error); });
        makeModel();
        run([&] {
            ASSERT_EQ(ChatsDouble::lookups(), 1);
            ASSERT_FALSE(model->assignedSessionChat());
        });
    }
    // Lets the store's first pause pass; true once the session's chat is bound within half a
    // second after, as the retry starts on the timer's own thread.
    bool boundAfterTheFirstPause()
    {
        hx::time::test_clock::advance(uint64_t(hx::time::RetryBackOff::cFirstPauseMs) * 1000);
        bool bound = false;
        for (int turn = 0; turn < 50 && !bound; ++turn) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            settle();
            run([&] { bound = model->assignedSessionChat().get() == sessionChat.get(); });
        }
        return bound;
    }
};

// A store that timed the lookup out, or sent a record it could not read, may answer a moment
// later: the lookup goes again after the pause. A chat the store does not have waits for a
// change, as asking again would change nothing.
class SessionChatLookupFailure : public SessionChatLookup,
                                 public ::testing::WithParamInterface<std::pair<hx::ErrorID, bool>> {};

TEST_P(SessionChatLookupFailure, GoesAgainAfterAPauseOnlyWhenTheStoreMayAnswerLater)
{
    const auto [error, triedAgain] = GetParam();
    makeModelWhoseChatLookupFailed(error);
    EXPECT_EQ(boundAfterTheFirstPause(), triedAgain);
    run([&] { EXPECT_EQ(ChatsDouble::lookups(), triedAgain ? 2 : 1); });
}

INSTANTIATE_TEST_SUITE_P(StoreAnswers, SessionChatLookupFailure,
                         ::testing::Values(std::make_pair(hx::sl_TimeOut, true),
                                           std::make_pair(hx::sl_DataContentError, true),
                                           std::make_pair(hx::hx_DoesNotExists, false)));

// A change of the case stops the retry that waits and looks up what is missing itself, the
// session's chat too.
TEST_F(SessionChatLookup, AChangeOfTheCaseLooksTheMissingChatUpAtOnce)
{
    makeModelWhoseChatLookupFailed(hx::sl_TimeOut);
    run([&] { inquiry->set(std::string("Drucker ~ Etage 3")); });
    settle();
    run([&] {
        EXPECT_EQ(ChatsDouble::lookups(), 2);
        EXPECT_EQ(model->assignedSessionChat().get(), sessionChat.get());
    });
}

// A case that goes from one session straight to another looks up the new session's chat only,
// and an answer for the chat of the session it left, found or timed out, leaves the new one's
// chat bound: whether that lookup was still owed when the case went on, or had failed before
// and would have gone again.
struct LeftChat {
    bool owedAtTheChange;
    hx::ErrorID answer;
};

class LeftSessionsChat : public SessionChatLookup, public ::testing::WithParamInterface<LeftChat> {};

TEST_P(LeftSessionsChat, AnsweringLateLeavesTheNewSessionsChatBound)
{
    const auto [owedAtTheChange, answer] = GetParam();
    if (owedAtTheChange) {
        prepareEverything();
        run([&, answer = answer] { ChatsDouble::late()["Chat~session"] = answer; });
        makeModel();
        run([&] { ASSERT_EQ(ChatsDouble::held().size(), 1u); });
    } else {
        makeModelWhoseChatLookupFailed(hx::sl_TimeOut);
        run([&, answer = answer] { ChatsDouble::late()["Chat~session"] = answer; });
    }
    SmartPtr<TestChat> nextChat;
    run([&] {
        nextChat = new TestChat;
        nextChat->bind(services, objects, "Chat~next");
        ChatsDouble::known()["Chat~next"] = SmartPtr<DomainObject>(nextChat.get());
        SmartPtr<TestSession> next = objects->createDistributed<TestSession>();
        next->chat = "Chat~next";
        inquiry->assignSession(next);
    });
    settle();
    run([&] {
        ASSERT_EQ(model->assignedSessionChat().get(), nextChat.get());
        ChatsDouble::answerLate();
    });
    settle();
    run([&] {
        EXPECT_EQ(model->assignedSessionChat().get(), nextChat.get()) << "the left session's chat answered";
        nextChat.reset();
    });
}

INSTANTIATE_TEST_SUITE_P(LateAnswers, LeftSessionsChat,
                         ::testing::Values(LeftChat{true, hx::NoError}, LeftChat{true, hx::sl_TimeOut},
                                           LeftChat{false, hx::NoError}, LeftChat{false, hx::sl_TimeOut}),
                         [](const ::testing::TestParamInfo<LeftChat>& info) {
                             return std::string(info.param.owedAtTheChange ? "Owed" : "FailedBefore") +
                                    (info.param.answer == hx::NoError ? "Found" : "TimedOut");
                         });

// The case goes from its session to two of another process in turn, whose records the store
// answers late, and on to a third of this process before those answers come: the late record of
// the one, and the late time-out of the other's lookup, leave the model on the session the case
// names, so that the customer's window and his postings stay with it.
TEST_F(LiveReadModel, LateAnswersForSessionsTheCaseLeftMeanwhileLeaveTheOneItNames)
{
    prepareEverything();
    makeModel();
    const std::vector<std::pair<std::string, hx::ErrorID>> left{{"P/TestSession~Found", hx::NoError},
                                                                {"P/TestSession~TimedOut", hx::sl_TimeOut}};
    for (const auto& [address, answer] : left) {
        run([&, address = address] {
            SmartPtr<TestSession> elsewhere(new TestSession);
            elsewhere->bind(services, objects, "TestSession~elsewhere");
            elsewhere->setAddress(service::middleware::Addr(address), true);
            inquiry->assignSession(elsewhere);
        });
        settle();
    }
    SmartPtr<TestSession> third;
    run([&] {
        third = objects->createDistributed<TestSession>();
        inquiry->assignSession(third);
    });
    settle();
    run([&] { ASSERT_EQ(model->assignedSession().get(), third.get()); });
    for (const auto& [address, answer] : left) {
        run([&, address = address, answer = answer] { rpc->answerSubscriptions(address, "TestSession", answer); });
        settle();
        run([&] { EXPECT_EQ(model->assignedSession().get(), third.get()) << "after the late answer for " << address; });
    }
    run([&] {
        model.reset();
        third.reset();
    });
}

// The case goes from Bernd to a supporter of another process, whose record the store answers
// late, and on to Carl of this process before that answer comes: the late record, or the late
// time-out of its lookup, leaves Carl the model's supporter, whom the customer's window shows
// and whose life signs it follows, and its last supporter.
TEST_F(LiveReadModel, ALateAnswerForASupporterTheCaseWentOnFromLeavesTheOneItNames)
{
    prepareEverything();
    makeModel();
    SmartPtr<TestSupporter> carl;
    for (const hx::ErrorID answer : {hx::NoError, hx::sl_TimeOut}) {
        const std::string left = "P/Supporter~Left" + std::to_string(int(answer));
        run([&] {
            SmartPtr<TestSupporter> elsewhere(new TestSupporter);
            elsewhere->bind(services, objects, "Supporter~elsewhere" + std::to_string(int(answer)));
            elsewhere->setAddress(service::middleware::Addr(left), true);
            // Of a company of his own, so that he is not taken for Bernd or Carl.
            elsewhere->companyAccountIdentity(CompanyAccountIdentity("CompanyAccount~elsewhere"));
            inquiry->overtakeInquiryBySupporter(elsewhere);
        });
        settle();
        run([&] {
            carl = objects->createDistributed<TestSupporter>();
            inquiry->overtakeInquiryBySupporter(carl);
        });
        settle();
        run([&] {
            ASSERT_EQ(model->assignedSupporter().get(), carl.get());
            rpc->answerSubscriptions(left, "Supporter", answer);
        });
        settle();
        run([&] {
            EXPECT_EQ(model->assignedSupporter().get(), carl.get()) << "after the late answer for " << left;
            EXPECT_EQ(model->lastAssignedSupporter().get(), carl.get()) << "after the late answer for " << left;
        });
    }
    run([&] {
        model.reset();
        carl.reset();
    });
}

TEST_F(LiveReadModel, NamesItsTypeAndVersionAndDrawsANewSubscriberAtOnceAndOnlyThen)
{
    makeModel();
    run([&] {
        EXPECT_EQ(model->InquiryRdModelProjection::getType(), "InquiryRdModelProjection");
        EXPECT_EQ(model->getType(), "InquiryRdModelProjectionActive");
        EXPECT_EQ(model->getVersion(), "1.0");
        EXPECT_EQ(model->getIdentity(), "InquiryRdModelProjection~7");
        test_support::ReadModelEvents subscriber;
        model->subscribeInquiryModelChange(&subscriber, &test_support::ReadModelEvents::onModel);
        EXPECT_EQ(subscriber.take(), (Counts{{"model", 1}}));
        EXPECT_EQ(subscriber.lastModel, model.get());
        model->subscribeInquiryModelChange(&subscriber, &test_support::ReadModelEvents::onModel);
        EXPECT_EQ(subscriber.take(), Counts{}) << "the connection existed already";
    });
}

TEST_F(LiveReadModel, HearsNothingOnceItsShutdownBegan)
{
    makeModel();
    run([&] { model->onShutdownBegin(); });
    EXPECT_EQ(eventsOf([&] {
                  inquiry->close();
                  chat->setChatRecord(postings(3));
                  notes->setChatRecord(postings(1));
              }),
              Counts{});
    run([&] {
        EXPECT_FALSE(model->isFinished()) << "the copies stay as they were";
        EXPECT_EQ(model->assignedChat().get(), chat.get()) << "the references stay held";
    });
}

TEST_F(LiveReadModel, EachChangeRaisesItsOwnEvents)
{
    prepareEverything();
    makeModel();
    struct Step {
        const char* name;
        std::function<void()> change;
        Counts expected;
    };
    // The case announces each of its changes once: the update raises the model event when a copy
    // changed, the model's own connection to the case always once more.
    for (const Step& s : std::vector<Step>{
             {"a chat posting", [&] { chat->setChatRecord(postings(2)); }, {{"chat", 1}}},
             {"a history posting", [&] { history->setChatRecord(postings(3)); }, {{"history", 1}}},
             {"a support note", [&] { notes->setChatRecord(postings(1)); }, {{"notes", 1}, {"model", 1}}},
             {"a key the model does not copy", [&] { inquiry->setPersistantKey("cSomething", "[1]"); },
              {{"model", 1}}},
             {"the customer information dropped", [&] { inquiry->eraseKey("cClientInformation"); }, {{"model", 2}}},
             // Emptied at once and once more from the queue; the last assigned supporter stays.
             {"the supporter unassigned", [&] { inquiry->unassignSupporter(); },
              {{"supporter", 2}, {"model", 3}}},
             {"the case closed", [&] { inquiry->close(); }, {{"model", 2}}},
             // A finished case keeps no session chat.
             {"the session announces a change", [&] { session->notifyChange(); }, {{"session", 1}, {"model", 1}}},
             // Its copy follows at the case's next change; the query reads the object itself.
             {"the description text",
              [&] {
                  description->description("druckt wieder");
                  description->updateContentToServerIfChanged();
              },
              {{"model", 1}}},
         }) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(eventsOf(s.change), s.expected);
    }
    run([&] {
        EXPECT_FALSE(events.supporter) << "the supporter event carries the empty reference";
        EXPECT_EQ(model->lastAssignedSupporter().get(), bernd.get());
        EXPECT_TRUE(model->isFinished());
        EXPECT_FALSE(model->isErased());
        EXPECT_EQ(model->descriptionClientName(), "");
        EXPECT_EQ(model->descriptionContent(), "druckt wieder");
        EXPECT_TRUE(model->hasAssignedSession());
        EXPECT_FALSE(model->assignedSessionChat());
    });
}

// A case archived or deleted while this client was away reaches it only as its record reported
// removed (the sync flags drop to 0): the model counts the case ended then and says so; a lost
// connection (flag 2 only) ends nothing.
TEST_F(LiveReadModel, ARecordReportedRemovedEndsTheCaseButALostConnectionDoesNot)
{
    prepareEverything();
    run([&] { inquiry->addState(ServerDO::cOnServer | ServerDO::cCurrent); });
    makeModel();
    EXPECT_EQ(eventsOf([&] { inquiry->removeState(ServerDO::cCurrent); }), (Counts{{"model", 1}}));
    run([&] { EXPECT_FALSE(model->isFinished()) << "a lost connection"; });
    EXPECT_EQ(eventsOf([&] { inquiry->removeState(ServerDO::cOnServer); }), (Counts{{"model", 2}}));
    run([&] {
        EXPECT_TRUE(model->isFinished());
        EXPECT_FALSE(model->isErased());
    });
    EXPECT_EQ(eventsOf([&] { inquiry->notifyChange(); }), (Counts{{"model", 1}})) << "it ended once";
    run([&] { EXPECT_TRUE(model->isFinished()); });
}

} // namespace
