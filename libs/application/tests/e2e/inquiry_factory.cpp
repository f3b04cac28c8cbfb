// The support-case factory against the store of the test connection server, run as the command
// of `testing/connection-server run -- …`: client A makes the cases of a company of each
// test's own through its repository, on the supporter's roads and the customer's, re-creates
// one from its archived copy and destroys cases; the store's records show what was written.
// Failing chats and a failing session start come from factory doubles in A's repository.
#include "e2e/SessionOnTheServer.h"

#include "domainmodel/DistributedDO.h"
#include "domainmodel/authentication/CompanyAccountName.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "service/private/ChatFactory.h"
#include "service/private/InquiryFactory.h"
#include "service/private/SessionFactory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace application::dm;
using application::service::DO_Repository;

namespace {

// Field of the list's record that holds the next number to hand out, kept in brackets: a fresh
// list whose first case took number 1 shows "[2]". A failed case moves it on as well.
const char* const cCounter = "InquiryIDCounter~Option";

// The answer of one request; written on A's worker.
struct FactoryOutcome {
    // Set last in every callback that sets it, so whoever sees it true also finds the error or the
    // case filled in. The held-chats test leaves it false and waits on `answers` instead.
    bool arrived = false;
    // Counts successes and failures together where a case is made, so that a second answer, or one
    // of each kind, shows as 2. Destroying and archiving do not count here.
    int answers = 0;
    hx::ErrorID error = hx::NoError;
    // Stays empty on failure. It is filled on A's worker and let go there too, in TearDown.
    SmartPtr<Inquiry> inquiry;
};
using OutcomePtr = std::shared_ptr<FactoryOutcome>;

// Chats that answer when the test says: every request waits in `pending`, in order.
class HeldChats : public application::service::ChatFactory {
public:
    // Copies of both callbacks, so that the test can still answer after create() has returned.
    struct Request {
        Found success;
        Failure failure;
    };
    // Answers nothing by itself; the position in the queue is the only sign of which chat was
    // asked for. For a new case that is 0 for the chat, 1 for the history and 2 for the notes.
    void create(const Found& success, const Failure& failure) override { pending().push_back({success, failure}); }
    static std::vector<Request>& pending()
    {
        // Static because the repository makes the factory from its registered type and the test
        // has no hold on that object. The queue therefore outlives a test, and the one that fills
        // it has to empty it.
        static std::vector<Request> requests;
        return requests;
    }
};

// Sessions that cannot be made.
class RefusedSessions : public application::service::SessionFactory {
public:
    // One code for every refusal, so that a test can tell this failure from any other that a road
    // might answer.
    static constexpr hx::ErrorID cRefusal = hx::hx_AccessDenied;
    // The success callback is left unnamed because it is never called; the refusal goes through
    // postFailure rather than by calling `failure` here.
    void createSession(const SmartPtr<Inquiry>&, const SmartPtr<RemoteAccessConfigurationValue>&,
                       const SmartPtr<Supporter>&, const Found&, const Failure& failure) override
    {
        DistributedDO::postFailure(failure, cRefusal);
    }
    void createSessionWithName(const SmartPtr<Inquiry>&, const SmartPtr<RemoteAccessConfigurationValue>&,
                               const SessionNameIdentity&, const std::string&, const ChatIdentity&, const DateTime&,
                               const SmartPtr<Supporter>&, const Found&, const Failure& failure) override
    {
        DistributedDO::postFailure(failure, cRefusal);
    }
    void destroy(const SmartPtr<Session>&, const Done&, const Failure& failure) override
    {
        DistributedDO::postFailure(failure, cRefusal);
    }
};

// The log folder is the first base, so it is constructed before the two clients and destroyed
// after them. Everything that touches A's objects goes through a.run, which has finished its step
// when it returns; the helpers below rely on that when they read results straight afterwards.
class ConnectionServerInquiryFactory : protected test_support::SessionLogFolder,
                                       public test_support::TwoClientsOnTheServer<test_support::SessionClient> {
protected:
    using Road = std::function<void(DO_Repository&, const DO_Repository::Found&, const DO_Repository::Failure&)>;

    // A failed ASSERT here skips the test body, but TearDown still runs and so has to cope with an
    // empty list and no outcomes.
    void SetUp() override
    {
        // Goes first, as the records below are made through client A.
        TwoClientsOnTheServer::SetUp();
        // A company of each test's own: the store keeps the records of the tests before.
        company = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(a.made<DomainObject>("CompanyAccount", company));
        const auto name = a.made<CompanyAccountName>("CompanyAccountName", company);
        ASSERT_TRUE(name);
        list = a.made<Inquiries>("Inquiries", company);
        ASSERT_TRUE(list);
        // Ties the name record to the account and gives the supporter both identities. The
        // supporter roads are handed no company, only this supporter, yet their cases are expected
        // to carry companyName().
        a.run([&] {
            name->set(CompanyAccountIdentity("CompanyAccount~" + company));
            a.supporter = a.objects->createDistributed<Supporter>();
            a.supporter->companyAccountIdentity(CompanyAccountIdentity("CompanyAccount~" + company));
            a.supporter->companyAccountNameIdentity(companyName());
        });
    }
    // Lets go of A's objects on A's worker. The cases are reset inside the outcomes, since
    // clearing the vector would not release an outcome that a callback still shares.
    void TearDown() override
    {
        a.run([&] {
            for (const OutcomePtr& outcome : outcomes)
                outcome->inquiry.reset();
            list.reset();
            archived.reset();
        });
    }

    // Built from `company` at each call, so a test that changes `company` after SetUp changes
    // which account its later roads look for.
    CompanyAccountNameIdentity companyName() const { return CompanyAccountNameIdentity("CompanyAccountName~" + company); }
    SmartPtr<RemoteAccessConfigurationValue> configuration() const
    {
        auto value = RemoteAccessConfigurationValue::createWithDefaults();
        value->sessionLogPath = logs.path();
        return value;
    }

    // Runs the road on A's worker and waits for its answer.
    OutcomePtr make(const Road& road)
    {
        // Shared with both callbacks, so an answer that comes after the wait has run out still
        // writes to a living outcome. Keeping it in `outcomes` lets TearDown release the case.
        auto outcome = std::make_shared<FactoryOutcome>();
        outcomes.push_back(outcome);
        a.run([&] {
            road(
                *a.objects,
                [outcome](const SmartPtr<DomainObject>& made) {
                    // An answer of another type leaves the pointer empty while the error stays
                    // NoError; that is why tests check the case as well as the code.
                    outcome->inquiry = ::dynamic_pointer_cast<Inquiry>(made);
                    ++outcome->answers;
                    outcome->arrived = true;
                },
                [outcome](hx::ErrorID error) {
                    outcome->error = error;
                    ++outcome->answers;
                    outcome->arrived = true;
                });
        });
        // Does not end the test: on a time-out the outcome goes back with NoError and no case, and
        // it is the caller's check of the case that stops it.
        EXPECT_TRUE(a.eventually([outcome] { return outcome->arrived; }));
        return outcome;
    }
    Road withoutSession()
    {
        // The road reads a.supporter when it runs on the worker, not when it is built, so the
        // tables of the tests can hold roads prepared beforehand.
        return [this](DO_Repository& objects, const auto& success, const auto& failure) {
            objects.createInquiryBySupporterWoSession(a.supporter, success, failure);
        };
    }
    Road withSession()
    {
        return [this](DO_Repository& objects, const auto& success, const auto& failure) {
            objects.createInquiryBySupporterWithSession(a.supporter, configuration(), success, failure);
        };
    }
    Road forRemoteHost()
    {
        return [this](DO_Repository& objects, const auto& success, const auto& failure) {
            objects.createInquiryBySupporterForRH_Access(a.supporter, configuration(), success, failure);
        };
    }
    // Needs five texts, in this order: client company, client name, phone, description, title.
    // {"Alt AG", "Otto", "040 99", "Alter Text", "Altfall"} makes a case titled "Altfall". The
    // user may be empty. Both are copied into the road, which runs after this call has returned.
    Road byCustomer(const SmartPtr<LoggedOnUser>& user, const std::vector<std::string>& texts)
    {
        return [this, user, texts](DO_Repository& objects, const auto& success, const auto& failure) {
            objects.createInquiryByClient(companyName(), user, texts[0], texts[1], texts[2], texts[3], texts[4], success,
                                          failure);
        };
    }
    // Waits for the destruction of the case and answers its code.
    hx::ErrorID destroy(const SmartPtr<Inquiry>& inquiry)
    {
        // Not kept in `outcomes`, as it never holds a case that TearDown would have to release.
        auto outcome = std::make_shared<FactoryOutcome>();
        a.run([&] {
            a.objects->destroyInquiry(
                inquiry, [outcome] { outcome->arrived = true; },
                [outcome](hx::ErrorID error) {
                    outcome->error = error;
                    outcome->arrived = true;
                });
        });
        EXPECT_TRUE(a.eventually([outcome] { return outcome->arrived; }));
        // Also NoError when no answer came in time; the expectation above has then already failed
        // the test.
        return outcome->error;
    }
    // The records a case owns besides its session, as the store names them.
    std::vector<std::string> ownRecords(const SmartPtr<Inquiry>& inquiry)
    {
        // The order is relied on by index: 0 the case, 1 its description, 2 the chat, 3 the
        // history, 4 the notes. Take the list before destroying the case, so that the names are at
        // hand for looking the records up afterwards.
        std::vector<std::string> records;
        a.run([&] {
            records = {inquiry->getIdentity(), inquiry->descriptionIdentity()};
            // The store keeps all three under one record type, so only the name part of each
            // identity is used for the key.
            for (const std::string& chat : {inquiry->chatIdentity(), inquiry->historyIdentity(), inquiry->notesIdentity()})
                records.push_back("ChatRecordOnServer~" + Identity(chat).name());
        });
        return records;
    }
    bool listed(const SmartPtr<Inquiry>& inquiry)
    {
        std::string identity;
        a.run([&] { identity = inquiry->getIdentity(); });
        // The list's new key reaches the store a little after the answer.
        return a.recordEventually("Inquiries~" + company, [&](const auto& fields) {
            // An entry has the case's identity both as its key and as its value. The count comes
            // first because at() throws on a missing key, which is the usual state while the entry
            // is still on its way.
            return fields.count(identity) && fields.at(identity) == identity;
        });
    }
    // Lets the answers still queued on the worker run.
    void settle()
    {
        // Several turns, because an answer that runs may queue another. Used where a test expects
        // nothing more to happen and so has no condition to wait for.
        for (int turn = 0; turn < 6; ++turn)
            a.run([] {});
    }

    // Doubles as the name part of the company's store keys, as in "Inquiries~" + company.
    std::string company;
    SmartPtr<Inquiries> list;
    // Held here rather than in an outcome, which only has room for a case; TearDown releases it on
    // the worker.
    SmartPtr<InquiryArchived> archived;
    std::vector<OutcomePtr> outcomes;
};

} // namespace

TEST_F(ConnectionServerInquiryFactory, TheSupporterRoadsNumberTheirCasesInTurnAndNameTheirParts)
{
    struct Case {
        const char* road;
        Road start;
        ReasonOfInquiryCreation reason;
        bool session;
    };
    const std::vector<Case> cases = {
        {"without session", withoutSession(), SupporterCreatedSupportCase, false},
        {"with session", withSession(), EmptySessionForRemoteAccess_Or_Presentation, true},
        {"for a remote host", forRemoteHost(), SessionForRemoteHostAccess, true},
    };
    // Runs through all rows without a reset, as the three cases share one list: they get 1, 2 and
    // 3, and the counter reads "[2]", "[3]" and "[4]" after them.
    unsigned int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        const OutcomePtr made = make(c.start);
        ASSERT_EQ(made->error, hx::NoError);
        ASSERT_TRUE(made->inquiry);
        ++number;
        EXPECT_EQ(stored("Inquiries~" + company, cCounter), "[" + std::to_string(number + 1) + "]");
        EXPECT_TRUE(listed(made->inquiry));
        a.run([&] {
            const Inquiry& inquiry = *made->inquiry;
            EXPECT_EQ(inquiry.id(), number);
            EXPECT_EQ(inquiry.reasonOfCreation(), c.reason);
            EXPECT_EQ(inquiry.descriptionTitle(), "Supportfall");
            EXPECT_EQ(inquiry.descriptionIdentity(), "InquiryDescription~" + Identity(inquiry.getIdentity()).name());
            EXPECT_EQ(Identity(inquiry.getIdentity()).type(), "Inquiry");
            EXPECT_TRUE(inquiry.isAssignedTo(a.supporter));
            EXPECT_EQ(inquiry.companyNameIdentity(), companyName());
            EXPECT_NE(inquiry.creationTime(), DateTime());
            // Joined, the four client texts are empty only if each of them is, so one comparison
            // covers them all.
            EXPECT_EQ(inquiry.descriptionClientCompanyName() + inquiry.descriptionClientName() +
                          inquiry.descriptionClientPhone() + inquiry.descriptionClientId(),
                      "");
            EXPECT_TRUE(inquiry.clientInformation());
            EXPECT_EQ(!inquiry.assignedSession().empty(), c.session);
        });
        const std::vector<std::string> records = ownRecords(made->inquiry);
        // "$type" serves as the test for existence: it is non-empty for a stored record, and the
        // tests of destruction expect an empty answer for the same key.
        for (const std::string& record : records)
            EXPECT_NE(stored(record, "$type"), "") << record;
        EXPECT_NE(records[2], records[3]);
        EXPECT_NE(records[3], records[4]);
        EXPECT_EQ(made->answers, 1);
    }
}

TEST_F(ConnectionServerInquiryFactory, TheCustomerRoadWritesTheFormAndMakesTheUserTheFirstParticipant)
{
    a.publishCustomer(std::make_shared<test_support::CustomerHook>());
    struct Case {
        const char* road;
        bool withUser;
        std::vector<std::string> texts;
        const char* title;
    };
    // The second row shows the fallback: an empty title becomes "Supportfall", the title the
    // supporter roads give, while the other empty texts stay empty.
    const std::vector<Case> cases = {
        {"form with user", true, {"Muster GmbH", "Erika Muster", "030 1234", "Der Drucker druckt nicht.", "Drucker"},
         "Drucker"},
        {"no user, no title", false, {"", "", "", "", ""}, "Supportfall"},
    };
    unsigned int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        SmartPtr<LoggedOnUser> user;
        a.run([&] { user = c.withUser ? SmartPtr<LoggedOnUser>(a.customer.get()) : SmartPtr<LoggedOnUser>(); });
        const OutcomePtr made = make(byCustomer(user, c.texts));
        ASSERT_EQ(made->error, hx::NoError);
        ASSERT_TRUE(made->inquiry);
        ++number;
        EXPECT_TRUE(listed(made->inquiry));
        std::string description;
        a.run([&] {
            const Inquiry& inquiry = *made->inquiry;
            EXPECT_EQ(inquiry.id(), number);
            EXPECT_EQ(inquiry.reasonOfCreation(), ClientCreatedSupportCase);
            EXPECT_EQ(inquiry.descriptionTitle(), c.title);
            EXPECT_EQ(inquiry.descriptionClientCompanyName(), c.texts[0]);
            EXPECT_EQ(inquiry.descriptionClientName(), c.texts[1]);
            EXPECT_EQ(inquiry.descriptionClientPhone(), c.texts[2]);
            EXPECT_EQ(inquiry.descriptionClientId(), "");
            EXPECT_FALSE(inquiry.isAssigned()) << "nobody supports a customer's new case yet";
            description = inquiry.descriptionIdentity();
        });
        // The description's text may reach the store after the answer, hence the wait. For an
        // empty text, a missing field and an empty one count alike.
        EXPECT_TRUE(a.recordEventually(description, [&](const auto& fields) {
            const auto text = fields.find("Description");
            return c.texts[3].empty() ? text == fields.end() || text->second.empty()
                                      : text != fields.end() && text->second == c.texts[3];
        }));
        if (c.withUser) {
            // The user may join after the case has been answered, so this waits for the count.
            // That nobody joins cannot be waited for; the other branch lets queued work run and
            // then looks once.
            EXPECT_TRUE(a.eventually([&] { return made->inquiry->getClients().size() == 1; }));
        } else {
            settle();
            a.run([&] { EXPECT_TRUE(made->inquiry->getClients().empty()); });
        }
    }
}

TEST_F(ConnectionServerInquiryFactory, ACaseMadeAgainFromItsArchivedCopyKeepsIdentityAndNumberWithNewParts)
{
    const OutcomePtr first = make(byCustomer({}, {"Alt AG", "Otto", "040 99", "Alter Text", "Altfall"}));
    ASSERT_EQ(first->error, hx::NoError);
    // Waits until the text is stored before the copy is taken, so that a missing "Alter Text" at
    // the end cannot come from archiving too early. The inner lambda fetches the case's name on
    // the worker, since the key is needed here on the test's thread.
    ASSERT_TRUE(a.recordEventually("InquiryDescription~" + [&] {
        std::string name;
        a.run([&] { name = Identity(first->inquiry->getIdentity()).name(); });
        return name;
    }(), [](const auto& fields) { return fields.count("Description") && fields.at("Description") == "Alter Text"; }));
    auto archiving = std::make_shared<FactoryOutcome>();
    a.run([&] {
        InquiryArchived::create(
            [this, archiving](const SmartPtr<InquiryArchived>& made) {
                archived = made;
                archiving->arrived = true;
            },
            [archiving](hx::ErrorID error) {
                archiving->error = error;
                archiving->arrived = true;
            },
            a.objects, first->inquiry);
    });
    ASSERT_TRUE(a.eventually([archiving] { return archiving->arrived; }));
    ASSERT_EQ(archiving->error, hx::NoError);

    // The case leaves the list and the store: destroyed without a session, it succeeds.
    const std::vector<std::string> before = ownRecords(first->inquiry);
    // Noted before the destruction, to be compared with the identity of the case made again.
    std::string identity;
    a.run([&] {
        identity = first->inquiry->getIdentity();
        // Erased separately, because destroying a case leaves its entry in the list; without this
        // step the later check of the list would pass on the old entry.
        list->eraseFromList(InquiryIdentity(identity));
    });
    EXPECT_EQ(destroy(first->inquiry), hx::NoError);
    for (const std::string& record : before)
        EXPECT_EQ(stored(record, "$type"), "") << record << " is still stored";

    const OutcomePtr again = make([this](DO_Repository& objects, const auto& success, const auto& failure) {
        const auto factory = objects.localRepository().create<application::service::InquiryFactory>();
        // Leaves only this lambda when it fails. No answer then arrives, make() runs out of time,
        // and the test stops at the check of the case below.
        ASSERT_TRUE(factory);
        factory->createAndAddFromInquiryArchive(archived, list, success, failure);
    });
    ASSERT_EQ(again->error, hx::NoError);
    ASSERT_TRUE(again->inquiry);
    a.run([&] {
        const Inquiry& inquiry = *again->inquiry;
        EXPECT_EQ(inquiry.getIdentity(), identity);
        EXPECT_EQ(inquiry.id(), 1u);
        EXPECT_EQ(inquiry.descriptionTitle(), "Altfall");
        EXPECT_EQ(inquiry.reasonOfCreation(), ClientCreatedSupportCase);
        EXPECT_EQ(inquiry.descriptionClientName(), "Otto");
        EXPECT_EQ(inquiry.descriptionIdentity(), "InquiryDescription~" + Identity(identity).name());
    });
    // The first case took number 1 and moved the counter to "[2]"; a number drawn for the second
    // making would have left "[3]".
    EXPECT_EQ(stored("Inquiries~" + company, cCounter), "[2]") << "no number drawn";
    EXPECT_TRUE(listed(again->inquiry));
    const std::vector<std::string> after = ownRecords(again->inquiry);
    // Starts at 2 because entries 0 and 1, the case and its description, keep their names; only
    // the three chats are new records.
    for (size_t chat = 2; chat < after.size(); ++chat)
        EXPECT_NE(after[chat], before[chat]) << "a new chat";
    EXPECT_TRUE(a.recordEventually(after[1], [](const auto& fields) {
        return fields.count("Description") && fields.at("Description") == "Alter Text";
    }));
}

TEST_F(ConnectionServerInquiryFactory, DestroyRemovesTheSessionTheChatsTheRecordAndTheDescription)
{
    const OutcomePtr made = make(withSession());
    ASSERT_EQ(made->error, hx::NoError);
    std::vector<std::string> records = ownRecords(made->inquiry);
    // ownRecords leaves the session out, so it is added here, before the destruction.
    a.run([&] { records.push_back(made->inquiry->assignedSession()); });
    // Without this check the empty answers after the destruction would prove nothing, as a record
    // that was never written gives the same.
    for (const std::string& record : records)
        ASSERT_NE(stored(record, "$type"), "") << record;
    EXPECT_EQ(destroy(made->inquiry), hx::NoError);
    for (const std::string& record : records)
        EXPECT_EQ(stored(record, "$type"), "") << record << " is still stored";
    // The outcome still holds the object, so A's copy can be asked after its record is gone: the
    // destruction has also cleared the present and the last supporter.
    a.run([&] {
        EXPECT_FALSE(made->inquiry->isAssigned());
        EXPECT_FALSE(made->inquiry->hasLastAssignedSupporter());
    });
    EXPECT_TRUE(listed(made->inquiry)) << "taking it off the list is the list's own step";
}

TEST_F(ConnectionServerInquiryFactory, FailedPartsAnswerTheFirstCodeOnlyAfterTheLastAndLeaveAGapInTheNumbers)
{
    // From here on A's repository makes its chats through the double, until the plain factory is
    // registered again below.
    a.run([&] { a.objects->localRepository().creator().registerType<HeldChats>(); });
    // Does not go through make(), which would wait for an answer that cannot come while the chats
    // are held back.
    auto outcome = std::make_shared<FactoryOutcome>();
    outcomes.push_back(outcome);
    a.run([&] {
        a.objects->createInquiryBySupporterWoSession(
            a.supporter, [outcome](const SmartPtr<DomainObject>&) { ++outcome->answers; },
            [outcome](hx::ErrorID error) {
                outcome->error = error;
                ++outcome->answers;
            });
    });
    // All three requests have to be queued before they are answered by index.
    ASSERT_TRUE(a.eventually([] { return HeldChats::pending().size() == 3; }));
    // The notes fail first, then the history; the description answers from the store.
    a.run([&] { HeldChats::pending()[2].failure(hx::sl_TimeOut); });
    a.run([&] { HeldChats::pending()[1].failure(hx::hx_DoesNotExists); });
    // Gives a premature answer the chance to show before the count is checked: two parts have
    // failed by now and one is still open.
    settle();
    a.run([&] { EXPECT_EQ(outcome->answers, 0) << "the chat still has to answer"; });
    // The last open part, with a third code of its own. The expected answer is sl_TimeOut from the
    // notes, which failed first, and not the code that arrives last.
    a.run([&] { HeldChats::pending()[0].failure(hx::hx_WrongName); });
    ASSERT_TRUE(a.eventually([outcome] { return outcome->answers > 0; }));
    // A second answer would come in here and raise the count to 2.
    settle();
    EXPECT_EQ(outcome->answers, 1);
    EXPECT_EQ(outcome->error, hx::sl_TimeOut);
    a.run([&] {
        // The waiting requests hold callbacks of the failed case, so they are dropped on the
        // worker; the plain factory then has to be back before the next case is made.
        HeldChats::pending().clear();
        a.objects->localRepository().creator().registerType<application::service::ChatFactory>();
    });

    const OutcomePtr next = make(withoutSession());
    ASSERT_EQ(next->error, hx::NoError);
    a.run([&] { EXPECT_EQ(next->inquiry->id(), 2u) << "number 1 went with the failed case"; });
}

TEST_F(ConnectionServerInquiryFactory, ACaseWhoseSessionDoesNotStartIsNotListed)
{
    // Both roads below ask for a session and so meet the refusal; no later step of this test needs
    // a real one.
    a.run([&] { a.objects->localRepository().creator().registerType<RefusedSessions>(); });
    for (const Road& road : {withSession(), forRemoteHost()}) {
        const OutcomePtr made = make(road);
        EXPECT_EQ(made->error, RefusedSessions::cRefusal);
        EXPECT_FALSE(made->inquiry);
    }
    settle();
    // Each of the two failed cases drew a number, 1 and 2, which leaves 3 as the next.
    EXPECT_EQ(stored("Inquiries~" + company, cCounter), "[3]");
    // Looks at A's own copy of the list, after settle() has let a late entry come in.
    a.run([&] { EXPECT_TRUE(list->inquiryTreatments().empty()); });
}

TEST_F(ConnectionServerInquiryFactory, ACompanyWithoutAccountFailsWithTheSearchsCode)
{
    // SetUp made the records under the old name. The road builds its company identity when it
    // runs, so it asks for "CompanyAccountName~" plus the longer name, for which this test has
    // made no record.
    company += "-unknown";
    const OutcomePtr made = make(byCustomer({}, {"", "", "", "", ""}));
    EXPECT_NE(made->error, hx::NoError);
    EXPECT_FALSE(made->inquiry);
}
