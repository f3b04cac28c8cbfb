// The customers of a support case: the participant and presence keys a join writes, the
// computer's case list kept in step before the answer, the leave family with its reasons, the
// refusals for unknown users, supporters' entries that never touch a list, the choice of the
// case's customer, and the customer information and password keys.
#include "domainmodel/inquiry/Inquiry.h"

#include "domainmodel/computer/ComputerInquiries.h"
#include "domainmodel/user/Supporter.h"
#include "support/UserDoubles.h"
#include "support/WrittenKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace application::dm;

namespace {

using TestSupporter = test_support::Configured<Supporter>;
using Keys = std::vector<std::string>;
using Entry = Inquiry::Entry;

// A computer's case list that records what the case did to it.
class ListDouble : public ComputerInquiries {
public:
    std::deque<Identity> inquiryTreatments() const override { return {}; }
    int addInquiryPersistant(const SmartPtr<Inquiry>& inquiry) override
    {
        // The entry is made of the action and the case's identity, for example `add Inquiry~7`, so
        // one comparison of `calls` shows what was done, in which order and for which case.
        calls.push_back("add " + inquiry->getIdentity());
        return 0;
    }
    void eraseFromList(const InquiryIdentity& inquiry) override { calls.push_back("erase " + inquiry); }

    std::vector<std::string> calls;
};

// A real case whose list look-up answers on a later turn with the list double, or with the
// refusal the test set.
class CustomersCase : public Inquiry {
public:
    void findComputerInquiries(const ComputerIdentity& computer, const FoundList& found,
                               const Failure& failure) override
    {
        // The computer is noted before the outcome is decided, so a look-up that is going to be
        // refused is counted too. An empty `askedFor` therefore proves that the case never asked
        // for a list.
        askedFor.push_back(computer);
        // List and refusal are copied into locals so that the posted box captures these and the
        // two callbacks, but not the case itself. It also fixes the answer at the time of asking:
        // a refusal set later affects only later look-ups.
        const SmartPtr<ComputerInquiries> answer(list.get());
        const hx::ErrorID error = refusal;
        hx::threading::post2current(hx::delegate::makeFunctorBox([=] {
            if (error)
                failure(error);
            else
                found(answer);
        }));
    }

    SmartPtr<ListDouble> list{new ListDouble};
    hx::ErrorID refusal = hx::melko_Success;
    std::vector<std::string> askedFor;
};

// What an operation answered, and what the list held when the success came.
struct Outcome {
    // The answers are counted rather than flagged, so a success reported twice, or a success
    // together with an error, is noticed. `listAtDone` is a snapshot: reading the list after the
    // test has settled could not show whether it was changed before or after the success.
    int done = 0;
    std::vector<hx::ErrorID> errors;
    std::vector<std::string> listAtDone;
};

class InquiryCustomers : public ::testing::Test, protected test_support::UserFixture {
protected:
    InquiryCustomers()
    {
        run([this] {
            repository().creator().registerType<TestSupporter>();
            inquiry = new CustomersCase;
            // The case is bound with neither services nor repository. It can still work with lists
            // because the overridden look-up above takes their place; a plain `Inquiry` bound like
            // this answers with `sl_ObjectIsFinishing`, as a test further down shows.
            inquiry->bind(nullptr, nullptr, "Inquiry~7");
        });
    }
    ~InquiryCustomers() override
    {
        run([this] { inquiry.reset(); });
    }

    // Runs the operation, checks that it did not answer inside the call, and lets the answer come.
    Outcome call(const std::function<void(Inquiry&, const Inquiry::Done&, const Inquiry::Failure&)>& operation)
    {
        Outcome outcome;
        run([&] {
            operation(
                *inquiry,
                [&] {
                    ++outcome.done;
                    outcome.listAtDone = inquiry->list->calls;
                },
                [&](hx::ErrorID error) { outcome.errors.push_back(error); });
            // No answer of either kind may have come before the operation returns, so the sum must
            // still be zero at this point.
            EXPECT_EQ(outcome.done + outcome.errors.size(), 0u) << "answered inside the call";
        });
        // The callbacks refer to `outcome` on this stack frame. The posted answers must therefore
        // have run before the function returns, and settling here takes care of that.
        settle();
        return outcome;
    }
    Outcome join(const SmartPtr<User>& user)
    {
        return call([&](Inquiry& i, auto done, auto failure) { i.attendVeryFirstTime(user, done, failure); });
    }
    Keys written(const std::function<void(Inquiry&)>& step)
    {
        Keys keys;
        // Only the keys written during the call itself are collected. Nothing settles here, so a
        // caller that goes on with another operation has to settle first to let the list's answer
        // come.
        run([&] { keys = test_support::writtenKeys(*inquiry, [&] { step(*inquiry); }); });
        return keys;
    }
    Entry entryOf(const SmartPtr<User>& user)
    {
        Entry entry;
        run([&] { entry = inquiry->find(user); });
        return entry;
    }

    SmartPtr<CustomersCase> inquiry;
};

TEST_F(InquiryCustomers, AFirstJoinWritesBothKeysOfOneUuidStampsAndListsTheCaseBeforeAnswering)
{
    const auto anna = create<test_support::TestLoggedOnUser>();
    // An old stamp is put in place so that the join's new one can be told from it without knowing
    // the current time.
    run([&] { inquiry->setPersistantKey("lastmodified", R"(["2001-02-03T04:05:06+00:00"])"); });
    const Outcome outcome = join(anna);

    EXPECT_EQ(outcome.done, 1);
    EXPECT_TRUE(outcome.errors.empty());
    EXPECT_EQ(outcome.listAtDone, std::vector<std::string>{"add Inquiry~7"});
    EXPECT_EQ(inquiry->askedFor, std::vector<std::string>{"Computer~ABC"});
    run([&] {
        const Entry entry = inquiry->find(anna);
        ASSERT_TRUE(entry);
        // One uuid ties the two keys together: `UserIdentity~` with it holds the user's address
        // and expires, `ClientInInquiryDescription~` with it holds the participant as JSON. The
        // stored text must equal that of the cached entry, so cache and keys are in step after the
        // join.
        const std::string uuid = entry->uuid();
        EXPECT_EQ(uuid.size(), 15u);
        EXPECT_EQ(inquiry->get("UserIdentity~" + uuid), anna->getAddr());
        EXPECT_EQ(inquiry->lifecycles().at("UserIdentity~" + uuid), ServerDO::cExpiring);
        EXPECT_EQ(inquiry->get("ClientInInquiryDescription~" + uuid), ServerDO::valueText(*entry));
        EXPECT_NE(inquiry->get("lastmodified"), R"(["2001-02-03T04:05:06+00:00"])");
        EXPECT_EQ(entry->joinReason(), JoinByClientVeryFirstTime);
        EXPECT_TRUE(entry->isAvailable());
        EXPECT_TRUE(inquiry->isClientOfInquiry(anna));
        EXPECT_EQ(inquiry->assignedClient(), anna->getAddr());
    });
}

TEST_F(InquiryCustomers, TheLeaveFamilySetsItsReasonAndKeepsTheListInStep)
{
    struct Step {
        const char* name;
        std::function<void(Inquiry&, const SmartPtr<User>&, Inquiry::Done, Inquiry::Failure)> operation;
        LeaveInquiryReason reason;
        const char* listCall;
    };
    // Leaving, being kicked and giving way to the console take the case off the computer's list,
    // while a pause puts it on the list even when its reason is `LeavedByUser`. The list call thus
    // follows from the operation and not from the reason.
    for (const Step& s : {
             Step{"leave by himself", [](Inquiry& i, auto u, auto d, auto f) { i.leaveByClientItself(u, d, f); },
                  LeavedByUser, "erase Inquiry~7"},
             Step{"kicked", [](Inquiry& i, auto u, auto d, auto f) { i.kickedBySupporter(i.find(u), d, f); },
                  KickedBySupporter, "erase Inquiry~7"},
             Step{"console", [](Inquiry& i, auto u, auto d, auto f) { i.hasToLeaveBecauseOfConsole(u, d, f); },
                  SomebodyLoggedInLocally, "erase Inquiry~7"},
             Step{"pause as left", [](Inquiry& i, auto u, auto d, auto f) { i.pauseAttendance(u, LeavedByUser, d, f); },
                  LeavedByUser, "add Inquiry~7"},
         }) {
        SCOPED_TRACE(s.name);
        const auto anna = create<test_support::TestLoggedOnUser>();
        ASSERT_EQ(join(anna).done, 1);
        // The join has already recorded its own `add`, which has to go so that only the call of
        // the step under examination is compared.
        run([&] { inquiry->list->calls.clear(); });
        const Outcome outcome = call([&](Inquiry& i, auto done, auto failure) { s.operation(i, anna, done, failure); });
        EXPECT_EQ(outcome.done, 1);
        EXPECT_EQ(outcome.listAtDone, std::vector<std::string>{s.listCall});
        run([&] {
            const Entry entry = inquiry->find(anna);
            EXPECT_EQ(entry->leaveReason(), s.reason);
            EXPECT_FALSE(inquiry->isClientOfInquiry(anna));
            // He stays a participant and, until his client logs off, available.
            EXPECT_TRUE(entry->isAvailable());
            // The one participant more is the user who has just left: still known to the case but
            // no longer within it. The difference stays at one in each round although the rounds
            // share a case, so a later user takes up the entry of the one before instead of adding
            // a new one.
            EXPECT_EQ(inquiry->getClients().size(), inquiry->clientsWithinInquiry().entries().size() + 1);
        });
    }
}

TEST_F(InquiryCustomers, ALeaveWritesOnlyTheParticipantKeyAndARenewalTakesTheUserBack)
{
    const auto anna = create<test_support::TestLoggedOnUser>();
    ASSERT_EQ(join(anna).done, 1);
    const Entry joined = entryOf(anna);
    const std::string participant = "ClientInInquiryDescription~" + joined->uuid();
    // A leave changes neither the presence key nor `lastmodified`, while the renewal below does
    // stamp the case. The empty callbacks show that a caller may do without an answer.
    EXPECT_EQ(written([&](Inquiry& i) { i.leaveByClientItself(anna, {}, {}); }), Keys{participant});
    settle();
    EXPECT_EQ(written([&](Inquiry& i) { i.renewAttendance(anna, {}, {}); }), (Keys{participant, "lastmodified"}));
    settle();
    run([&] {
        const Entry entry = inquiry->find(anna);
        EXPECT_EQ(entry->joinReason(), JoinByClientAgain);
        EXPECT_EQ(entry->leaveReason(), UnknownLeaveReason);
        // A renewal keeps the time of the first join, unlike a repeated first join, which sets a
        // new one. The choice of the customer depends on that time, so a user who only renews
        // keeps his rank.
        EXPECT_EQ(entry->initialJoinDateTime(), joined->initialJoinDateTime());
        EXPECT_TRUE(inquiry->isClientOfInquiry(anna));
    });
}

TEST_F(InquiryCustomers, ARebuildReplacesEntriesThatACallerChangedWithoutWriting)
{
    const auto anna = create<test_support::TestLoggedOnUser>();
    ASSERT_EQ(join(anna).done, 1);
    run([&] {
        // `find` hands out the cached entry itself, so the two changes below alter the cache but
        // not the keys. The rebuild reads the keys again and makes new entries; the caller's old
        // pointer stays valid and keeps its changes, but no longer belongs to the cache.
        const Entry changed = inquiry->find(anna);
        changed->leaveReason(KickedBySupporter);
        changed->userIdentity(UserIdentity("H/LoggedOnUser~elsewhere"));
        inquiry->updateClientCache();
        const Entry fresh = inquiry->find(anna);
        EXPECT_NE(fresh.get(), changed.get());
        EXPECT_EQ(fresh->leaveReason(), UnknownLeaveReason);
        EXPECT_EQ(fresh->userIdentity(), anna->getAddr());
        EXPECT_EQ(changed->userIdentity(), "H/LoggedOnUser~elsewhere");
    });
}

TEST_F(InquiryCustomers, AUserWithoutEntryIsRefusedLaterAndNothingIsWritten)
{
    const auto stranger = create<test_support::TestLoggedOnUser>();
    using Operation = std::function<void(Inquiry&, Inquiry::Done, Inquiry::Failure)>;
    for (const Operation& operation : std::vector<Operation>{
             [&](Inquiry& i, auto d, auto f) { i.renewAttendance(stranger, d, f); },
             [&](Inquiry& i, auto d, auto f) { i.pauseAttendance(stranger, LeavedByUser, d, f); },
             [&](Inquiry& i, auto d, auto f) { i.leaveByClientItself(stranger, d, f); },
             [&](Inquiry& i, auto d, auto f) { i.hasToLeaveBecauseOfConsole(stranger, d, f); },
             [&](Inquiry& i, auto d, auto f) { i.kickedBySupporter(Entry(), d, f); },
         }) {
        Keys keys;
        const Outcome outcome = call([&](Inquiry& i, auto done, auto failure) {
            // The comparison covers the complete key values, `lastmodified` included, and is made
            // before the answer arrives. So the refusal is already decided inside the call, and
            // only its delivery is put off.
            const ServerDO::Values before = i.values();
            operation(i, done, failure);
            EXPECT_EQ(i.values(), before);
        });
        EXPECT_EQ(outcome.done, 0);
        EXPECT_EQ(outcome.errors, std::vector<hx::ErrorID>{hx::hx_DoesNotExists});
    }
    EXPECT_TRUE(inquiry->askedFor.empty());
}

TEST_F(InquiryCustomers, AMissingComputerListReachesTheFailureAndTheKeysStayWritten)
{
    const auto anna = create<test_support::TestLoggedOnUser>();
    run([&] { inquiry->refusal = hx::hx_DoesNotExists; });
    const Outcome outcome = join(anna);
    EXPECT_EQ(outcome.done, 0);
    EXPECT_EQ(outcome.errors, std::vector<hx::ErrorID>{hx::hx_DoesNotExists});
    run([&] {
        // The keys are written before the list is looked up and are not taken back when that
        // fails. After a failure the user therefore is a participant and available, although no
        // list has the case; the failure doesn't mean that nothing happened.
        const Entry entry = inquiry->find(anna);
        ASSERT_TRUE(entry);
        EXPECT_TRUE(inquiry->isAvailable(entry));
        EXPECT_TRUE(inquiry->list->calls.empty());
    });
}

TEST_F(InquiryCustomers, ACaseWithoutItsRepositoryStillAnswersAJoinAndALeave)
{
    const auto anna = create<test_support::TestLoggedOnUser>();
    SmartPtr<Inquiry> orphan;
    std::vector<hx::ErrorID> errors;
    run([&] {
        // A plain `Inquiry` is used so that its own look-up runs and finds no repository. The
        // leave follows the join without settling in between: the join has written its entry
        // within the call, otherwise the leave would be refused with `hx_DoesNotExists` instead.
        orphan = new Inquiry;
        orphan->bind(nullptr, nullptr, "Inquiry~8");
        const auto failed = [&](hx::ErrorID error) { errors.push_back(error); };
        orphan->attendVeryFirstTime(anna, [] {}, failed);
        orphan->leaveByClientItself(anna, [] {}, failed);
        EXPECT_TRUE(errors.empty()) << "answered inside the call";
    });
    settle();
    EXPECT_EQ(errors, (std::vector<hx::ErrorID>{hx::sl_ObjectIsFinishing, hx::sl_ObjectIsFinishing}));
    run([&] { orphan.reset(); });
}

TEST_F(InquiryCustomers, ASupportersEntryJoinsAndLeavesWithoutAnyList)
{
    const auto supporter = create<TestSupporter>();
    EXPECT_EQ(join(supporter).done, 1);
    const Outcome left =
        call([&](Inquiry& i, auto done, auto failure) { i.leaveByClientItself(supporter, done, failure); });
    EXPECT_EQ(left.done, 1);
    // Join and leave both succeed without a look-up, so success here doesn't depend on any
    // computer's list. The entry itself is kept after the leave, as it is for a customer.
    EXPECT_TRUE(inquiry->askedFor.empty());
    run([&] {
        ASSERT_TRUE(inquiry->find(supporter));
        EXPECT_TRUE(inquiry->find(supporter)->isSupporter());
    });
}

TEST_F(InquiryCustomers, TheCustomerIsTheOldestParticipantOnlyWhileHeIsAvailable)
{
    const auto anna = create<test_support::TestLoggedOnUser>();
    const auto bert = create<test_support::TestLoggedOnUser>();
    // Another computer makes Bert a participant distinct from Anna; the steps below count on two
    // separate entries.
    run([&] { bert->set(ComputerIdentity("Computer~XYZ")); });
    ASSERT_EQ(join(anna).done, 1);
    ASSERT_EQ(join(bert).done, 1);
    run([&] {
        // The cache follows the key order, not the order of joining.
        Keys cached, stored;
        for (const Entry& entry : inquiry->getClients())
            cached.push_back(entry->uuid());
        // 27 is the length of the prefix `ClientInInquiryDescription~`, so what remains of the key
        // is the uuid. Keys of other kinds are skipped, and the two lists must agree in content
        // and in order.
        for (const std::string& key : inquiry->get())
            if (key.rfind("ClientInInquiryDescription~", 0) == 0)
                stored.push_back(key.substr(27));
        EXPECT_EQ(cached, stored);
        EXPECT_TRUE(std::is_sorted(cached.begin(), cached.end()));

        // Equal join times: the entry whose key sorts last.
        for (const Entry& entry : inquiry->getClients()) {
            // Both entries get the same time, so only the tie rule is left to decide. The changed
            // entry is written back to its key, since a change to the cached object alone would be
            // lost at the next rebuild.
            entry->initialJoinDateTime(DateTime(1765000000, 250));
            inquiry->updateUserDescription(entry);
        }
        const Entry last = inquiry->getClients().back();
        EXPECT_EQ(inquiry->assignedClient(), last->userIdentity());

        // Its client is gone: nobody, though the other customer is available.
        inquiry->eraseUserIdentity(last);
        // The customer is chosen first and his presence checked afterwards. When the oldest has
        // gone, the answer is an empty identity; the role doesn't pass to the next participant.
        EXPECT_EQ(inquiry->assignedClient(), UserIdentity());
        EXPECT_TRUE(inquiry->getClients().front()->isAvailable());
    });
    // The oldest comes back through a first join: same key, a new time, now the youngest; the
    // other one is the customer.
    Entry last;
    run([&] { last = inquiry->getClients().back(); });
    // Which of the two users owns the last entry depends on how their uuids sort, which differs
    // from run to run, so the owner has to be asked for. Both arms convert to the base pointer to
    // give the conditional one type.
    const SmartPtr<User> returning = last->isSameUser(SmartPtr<User>(anna.get())) ? SmartPtr<User>(anna.get())
                                                                                   : SmartPtr<User>(bert.get());
    ASSERT_EQ(join(returning).done, 1);
    run([&] {
        ASSERT_EQ(inquiry->getClients().size(), 2u);
        const Entry back = inquiry->getClients().back();
        // The same uuid keeps him last in key order, while his new join time makes him the
        // youngest. Order in the cache and age thus differ, and the customer is chosen by age. The
        // other entry still has the time 1765000000 set above, so the comparison counts on a clock
        // that is past it.
        EXPECT_EQ(back->uuid(), last->uuid());
        EXPECT_EQ(back->leaveReason(), UnknownLeaveReason);
        EXPECT_LT(inquiry->getClients().front()->initialJoinDateTime(), back->initialJoinDateTime());
        EXPECT_EQ(inquiry->assignedClient(), inquiry->getClients().front()->userIdentity());

        // An entry without identity loses its presence key.
        const Entry first = inquiry->getClients().front();
        first->userIdentity(UserIdentity());
        // With an empty identity the update removes the presence key instead of storing an empty
        // value. This entry is the oldest now, so again there is no customer, even though the one
        // who returned is available.
        inquiry->updateUserIdentity(first);
        EXPECT_FALSE(inquiry->isAvailable(first));
        EXPECT_EQ(inquiry->assignedClient(), UserIdentity());
    });
}

TEST_F(InquiryCustomers, CustomerInformationAndPasswordKeepTheirTextsAndOnlyTheInformationStamps)
{
    run([&] {
        EXPECT_FALSE(inquiry->clientInformation());
        EXPECT_EQ(inquiry->descriptionClientCompanyName() + inquiry->descriptionClientId(), "");
        EXPECT_EQ(inquiry->password(), "");
    });
    const auto information = Inquiry::InquiryClientInformation::create("Acme", "Anna", "0301234", "K-9");
    // The information changes `lastmodified` and the password below doesn't, so the exact lists of
    // keys matter here: one key more or less would be a change of behaviour.
    EXPECT_EQ(written([&](Inquiry& i) { i.clientInformation(information); }),
              (Keys{"cClientInformation", "lastmodified"}));
    EXPECT_EQ(written([&](Inquiry& i) { i.password("a~7 x"); }), Keys{"cPswd"});
    run([&] {
        // The information is stored as a versioned JSON record in the order company, name, phone,
        // id, the order of the arguments of `create`. The password's key, by contrast, holds the
        // bare text without brackets or quotes, so the two must not be read in the same way.
        EXPECT_EQ(inquiry->get("cClientInformation"), R"([["1.0","Acme","Anna","0301234","K-9"]])");
        EXPECT_EQ(inquiry->descriptionClientCompanyName(), "Acme");
        EXPECT_EQ(inquiry->descriptionClientName(), "Anna");
        EXPECT_EQ(inquiry->descriptionClientPhone(), "0301234");
        EXPECT_EQ(inquiry->descriptionClientId(), "K-9");
        EXPECT_EQ(inquiry->get("cPswd"), "a~7 x");
        EXPECT_EQ(inquiry->password(), "a~7 x");
    });
    std::string success;
    // The callback is called before `notifySuccess` returns, unlike the answers of the operations
    // above, so its text can be compared without settling. Its argument is the JSON of an empty
    // list.
    Inquiry::notifySuccess([&](const std::string& text) { success = text; });
    EXPECT_EQ(success, "[]");
}

} // namespace
