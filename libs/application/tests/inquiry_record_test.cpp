// The support-case record: its explicit state with the "lastmodified" stamp, the writers that
// change only a changed value, the value texts and the readers' defaults for absent and
// unreadable keys, the copy of its persistent values for the archive, and the four supporter
// roles with their caches, taken over, reserved, lost and given up by real supporters.
#include "domainmodel/inquiry/Inquiry.h"

#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/user/Supporter.h"
#include "support/InquiryDouble.h"
#include "support/UserDoubles.h"
#include "support/WrittenKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace application::dm;
using test_support::InquiryDouble;

namespace {

using TestSupporter = test_support::Configured<Supporter>;
using Values = ServerDO::Values;

// The full text of every key, read on the worker.
Values recordOf(const Inquiry& inquiry)
{
    // The result is a detached copy, so a test can erase a key from it and pass the rest to
    // fromServer() without touching the live record in between.
    Values values;
    for (const std::string& key : inquiry.get())
        values[key] = inquiry.get(key);
    return values;
}

// Every access to the record goes through run(). The helpers written(), roles(), roleOwner() and
// fromServer() enter run() themselves, so the tests call them from outside a run() block and keep
// direct reads of the record inside one.
class InquiryRecord : public ::testing::Test, protected test_support::UserFixture {
protected:
    InquiryRecord()
    {
        run([this] {
            // The supporter type is registered before the record is created, so the repository
            // knows it before a test makes supporters or reads a role back.
            repository().creator().registerType<TestSupporter>();
            inquiry = new InquiryDouble;
        });
    }
    ~InquiryRecord() override
    {
        // The record is released on the worker, where it was made. Left to the member's own
        // destructor, the release would happen outside run(), after this body has finished.
        run([this] { inquiry.reset(); });
    }

    // The record as the server sent it (no key carries a lifecycle of this process).
    void fromServer(const Values& values)
    {
        // Transactions are cleared first, then the values are combined in the same block. A key
        // missing from the values is gone afterwards: the lost-assignment test hands in a record
        // without "cAssignedTo" and then finds the case unassigned.
        run([&] {
            inquiry->clearTransactions(inquiry->currentTransaction());
            inquiry->combine(values, "1.0");
        });
    }
    // The keys a step changed or erased, "lastmodified" among them when it stamped.
    std::vector<std::string> written(const std::function<void(Inquiry&)>& step)
    {
        // The step runs inside writtenKeys(), so only its own changes are counted, not the setup
        // before it. The tests compare the list in order, and expected lists are in byte order
        // with capitals before small letters: "ExplicitState" stands before "cLastAssignedTo", and
        // "lastmodified" comes last.
        std::vector<std::string> keys;
        run([&] { keys = test_support::writtenKeys(*inquiry, [&] { step(*inquiry); }); });
        return keys;
    }
    // A supporter of his own company (supporters of one company with one account name are
    // the same person).
    SmartPtr<TestSupporter> supporter(const std::string& company)
    {
        // The company becomes part of the identity: supporter("anna") owns "CompanyAccount~anna",
        // which is the text roles() returns for her.
        const auto made = create<TestSupporter>();
        run([&] { made->companyAccountIdentity(CompanyAccountIdentity("CompanyAccount~" + company)); });
        return made;
    }
    // Reads the owner out of the role's text and returns the company identity. If readValue()
    // rejects the text, the company stays "", so an absent key and an unreadable one look the same
    // here; tests that must tell them apart look at the key itself.
    std::string roleOwner(const char* key)
    {
        std::string company;
        run([&] {
            OwnerOfInquiryDescription owner;
            if (ServerDO::readValue(inquiry->get(key), &owner))
                company = owner.companyAccountIdentity();
        });
        return company;
    }
    // The companies of the supporters in the roles assigned, last assigned, very first and
    // reserving, as the record holds them ("" for an absent key).
    std::vector<std::string> roles()
    {
        // The order is fixed, and the expected lists rely on it. When ben takes a case over from
        // anna, the result is ben, ben, anna, ben: only the third place, the very first supporter,
        // keeps the older name.
        return {roleOwner("cAssignedTo"), roleOwner("cLastAssignedTo"), roleOwner("cFormerSupporter"),
                roleOwner("cReservedBy")};
    }

    // Created, replaced and released only inside run(). Tests that need an untouched record midway
    // assign a new double here.
    SmartPtr<InquiryDouble> inquiry;
};

using Keys = std::vector<std::string>;

// Each row puts one stored state in place, runs one step and checks both the written keys and the
// resulting text. Two rows are easy to get wrong: closing an erased case leaves it erased, and
// reopening an open case keeps "[0]" but still stamps.
TEST_F(InquiryRecord, TheExplicitStateMovesAndStampsOnlyWhenItChanges)
{
    struct Move {
        const char* name;
        const char* stored; // "" for no key
        std::function<void(Inquiry&)> step;
        const char* after;
        bool stamped;
    };
    const auto close = [](Inquiry& i) { i.close(); };
    const auto reOpen = [](Inquiry& i) { i.reOpen(); };
    const auto erase = [](Inquiry& i) { i.erase(); };
    for (const Move& m : {Move{"close without a state", "", close, "[1]", true},
                          Move{"close of an open case", "[0]", close, "[1]", true},
                          Move{"close twice", "[1]", close, "[1]", false},
                          Move{"close of an erased case", "[2]", close, "[2]", false},
                          Move{"reOpen of an open case", "[0]", reOpen, "[0]", true},
                          Move{"reOpen of a closed case", "[1]", reOpen, "[0]", true},
                          Move{"reOpen of an erased case", "[2]", reOpen, "[0]", true},
                          Move{"erase of an open case", "", erase, "[2]", true},
                          Move{"erase of a closed case", "[1]", erase, "[2]", true},
                          Move{"erase twice", "[2]", erase, "[2]", false}}) {
        SCOPED_TRACE(m.name);
        // All rows share one record, so the state left by the previous row is erased first; an
        // empty text then leaves the key absent. This happens before written() so that the setup
        // does not show up among the step's keys.
        run([&] {
            inquiry->eraseKey("ExplicitState");
            if (*m.stored)
                inquiry->setPersistantKey("ExplicitState", m.stored);
        });
        const Keys keys = written(m.step);
        // Stamping and changing the state are separate questions. From "" to "[1]" both keys are
        // expected, from "[0]" to "[0]" by reOpen only "lastmodified", and from "[2]" to "[2]" by
        // close none. The std::string makes this a comparison of texts; two const char pointers
        // would compare addresses.
        const bool changesState = std::string(m.stored) != m.after;
        EXPECT_EQ(keys, m.stamped ? (changesState ? Keys{"ExplicitState", "lastmodified"} : Keys{"lastmodified"})
                                  : Keys{});
        run([&] { EXPECT_EQ(inquiry->get("ExplicitState"), m.after); });
    }
}

// Only a number in brackets that names another state moves a case away from open. A bare word, an
// empty list and the quoted "2" all read as open, so a damaged value never makes a case look
// closed or erased.
TEST_F(InquiryRecord, TheStateReadsOpenUnlessAKnownOtherStateIsStored)
{
    struct Reading {
        const char* stored;
        ExplicitInquiryState state;
        // Two flags are needed because a closed case is neither open nor erased.
        bool open, erased;
    };
    for (const Reading& r : {Reading{"", OpenInquiry, true, false}, Reading{"[0]", OpenInquiry, true, false},
                             Reading{"[1]", ClosedInquiry, false, false}, Reading{"[2]", ErasedInquiry, false, true},
                             Reading{"closed", OpenInquiry, true, false}, Reading{"[\"2\"]", OpenInquiry, true, false},
                             Reading{"[]", OpenInquiry, true, false}})
        run([&] {
            inquiry->eraseKey("ExplicitState");
            if (*r.stored)
                inquiry->setPersistantKey("ExplicitState", r.stored);
            EXPECT_EQ(inquiry->explicitState(), r.state) << r.stored;
            EXPECT_EQ(inquiry->isOpen(), r.open) << r.stored;
            EXPECT_EQ(inquiry->isErased(), r.erased) << r.stored;
        });
}

// The rows run in sequence on one record and depend on it: each "the same" row repeats the value
// written just before it and must write nothing. Reordering or removing a row breaks its
// successor.
TEST_F(InquiryRecord, WritersOfCreationDataAndTitleStampOnlyAChange)
{
    // Declared outside the block because two rows capture it by reference. It is bound to an
    // identity, and that identity is what the record is later expected to return.
    SmartPtr<InquiryDescription> description;
    run([&] {
        description = new InquiryDescription;
        description->bind(nullptr, nullptr, "InquiryDescription~7");
    });
    struct Write {
        const char* name;
        std::function<void(Inquiry&)> step;
        Keys keys;
    };
    // set() picks the key by argument type, hence 42u for the number and an explicit std::string
    // for the title. The company given as "acme" and as "CompanyAccountName~acme" counts as the
    // same value. A null description writes nothing, and the creation time is written without a
    // stamp.
    for (const Write& w : {
             Write{"number 42", [](Inquiry& i) { i.set(42u); }, {"InquiryId", "lastmodified"}},
             Write{"the same number", [](Inquiry& i) { i.set(42u); }, {}},
             Write{"title", [](Inquiry& i) { i.set(std::string("Drucker~2")); }, {"DescriptionTitle", "lastmodified"}},
             Write{"the same title", [](Inquiry& i) { i.descriptionTitle("Drucker~2"); }, {}},
             Write{"company", [](Inquiry& i) { i.set(CompanyAccountNameIdentity("acme")); },
                   {"CompanyNameIdentity", "lastmodified"}},
             Write{"the same company", [](Inquiry& i) { i.set(CompanyAccountNameIdentity("CompanyAccountName~acme")); },
                   {}},
             Write{"reason", [](Inquiry& i) { i.set(SupporterCreatedSupportCase); },
                   {"ReasonOfCreation", "lastmodified"}},
             Write{"the same reason", [](Inquiry& i) { i.changeReasonOfCreation(SupporterCreatedSupportCase); }, {}},
             Write{"description", [&](Inquiry& i) { i.set(description); }, {"Description", "lastmodified"}},
             Write{"the same description", [&](Inquiry& i) { i.set(description); }, {}},
             Write{"no description", [](Inquiry& i) { i.set(SmartPtr<InquiryDescription>()); }, {}},
             Write{"creation time", [](Inquiry& i) { i.creationTime(DateTime(1765000000, 250)); }, {"CreationTime"}},
         })
        EXPECT_EQ(written(w.step), w.keys) << w.name;

    // Read after all rows, so this also shows that the rows without a change left the values
    // alone: the null description, for one, did not remove "InquiryDescription~7".
    run([&] {
        EXPECT_EQ(inquiry->get("InquiryId"), "[42]");
        EXPECT_EQ(inquiry->id(), 42u);
        EXPECT_EQ(inquiry->get("DescriptionTitle"), "Drucker~2") << "values are stored raw, never escaped";
        EXPECT_EQ(inquiry->descriptionTitle(), "Drucker~2");
        EXPECT_EQ(inquiry->get("CompanyNameIdentity"), "CompanyAccountName~acme");
        EXPECT_EQ(inquiry->companyNameIdentity(), "CompanyAccountName~acme");
        EXPECT_EQ(inquiry->get("ReasonOfCreation"), "[2]");
        EXPECT_TRUE(inquiry->reasonOfCreationIsAnSupportCase());
        EXPECT_EQ(inquiry->descriptionIdentity(), "InquiryDescription~7");
        EXPECT_EQ(inquiry->creationTime(), DateTime(1765000000, 250));
    });

    // A fresh case: number 0 is no change.
    run([&] { inquiry = new InquiryDouble; });
    // An absent number reads as 0, so setting 0 finds no difference and writes neither "InquiryId"
    // nor the stamp.
    EXPECT_EQ(written([](Inquiry& i) { i.set(0u); }), Keys{});
}

// A case created by a client is also a support case, while support cases and sessions exclude each
// other. The unknown reason and the value cast from 6 belong to no group, so code that branches on
// these checks needs a path for "none of them".
TEST_F(InquiryRecord, ReasonsOfCreationSortIntoSupportCasesAndBareSessions)
{
    struct Kind {
        ReasonOfInquiryCreation reason;
        bool supportCase, byClient, session;
    };
    for (const Kind& k : {Kind{Unknown_Reason, false, false, false}, Kind{ClientCreatedSupportCase, true, true, false},
                          Kind{SupporterCreatedSupportCase, true, false, false},
                          Kind{SupporterCreatedSupportCaseFromSession, true, false, false},
                          Kind{EmptySessionForRemoteAccess_Or_Presentation, false, false, true},
                          Kind{SessionForRemoteHostAccess, false, false, true}, Kind{ReasonOfInquiryCreation(6), false, false, false}}) {
        // The checks are static and need only the reason, so they are called without a record and
        // outside run().
        EXPECT_EQ(Inquiry::reasonOfCreationIsAnSupportCase(k.reason), k.supportCase) << k.reason;
        EXPECT_EQ(Inquiry::reasonOfCreationIsA_SupportCaseByClient(k.reason), k.byClient) << k.reason;
        EXPECT_EQ(Inquiry::reasonOfCreationIsA_Session(k.reason), k.session) << k.reason;
    }
}

// Being alive on the server and being in sync are different conditions: state 1 is alive but not
// in sync, state 2 is neither, state 3 is both. State 7 contains the bits of 3 and is still not in
// sync, so testing those two bits alone would not be enough.
TEST_F(InquiryRecord, ACaseIsInSyncOnlyWhenFoundOnTheServerAndConnected)
{
    struct Sync {
        ServerDO::SyncState state;
        bool inSync, alive;
    };
    for (const Sync& s : {Sync{0, false, false}, Sync{1, false, true}, Sync{2, false, false}, Sync{3, true, true},
                          Sync{7, false, true}})
        run([&] {
            inquiry->setSyncState(s.state);
            EXPECT_EQ(inquiry->isInSync(), s.inSync) << s.state;
            EXPECT_EQ(inquiry->isAliveOnServer(), s.alive) << s.state;
        });
}

TEST_F(InquiryRecord, AbsentAndUnreadableKeysReadAsTheDefaults)
{
    // The texts cover an empty value, broken brackets, and well-formed values of the wrong type or
    // range. One text goes into all eight keys at once, so each reader has to fall back on its own
    // and none may pass a partial result on.
    for (const char* bad : {"", "x", "[", "[\"x\"]", "[[]]", "{}", "[-1.5]", "[true]"}) {
        fromServer({{"InquiryId", bad}, {"ReasonOfCreation", bad}, {"CreationTime", bad}, {"lastmodified", bad},
                    {"cAssignedTo", bad}, {"cLastAssignedTo", bad}, {"cFormerSupporter", bad}, {"cReservedBy", bad}});
        run([&] {
            EXPECT_EQ(inquiry->id(), 0u) << bad;
            EXPECT_EQ(inquiry->reasonOfCreation(), Unknown_Reason) << bad;
            EXPECT_TRUE(inquiry->creationTime().empty()) << bad;
            EXPECT_TRUE(inquiry->lastModified().empty()) << bad;
            EXPECT_FALSE(inquiry->assignedSupporter()) << bad;
            EXPECT_FALSE(inquiry->lastAssignedSupporter()) << bad;
            EXPECT_FALSE(inquiry->veryFirstSupporter()) << bad;
            EXPECT_FALSE(inquiry->reserver()) << bad;
            // Role keys are present here but hold no readable supporter, and the case still counts
            // as new and unclaimed. The mere presence of a key therefore does not claim a case.
            EXPECT_TRUE(inquiry->isNew() && inquiry->isUnclaimed()) << bad;
        });
    }
    // Here the keys are truly absent, unlike the empty text in the loop above. The times read as
    // zero and the identities as empty texts.
    fromServer({});
    run([&] {
        EXPECT_EQ(inquiry->lastModified(), DateTime(0, 0));
        EXPECT_EQ(inquiry->chatIdentity(), "");
        EXPECT_EQ(inquiry->assignedSession(), "");
    });
}

TEST_F(InquiryRecord, TheStampIsTheServersLocalTimeAndEveryDateTimeFormReadsBack)
{
    // The clock is read on both sides of the write to bracket the stamp. The bounds compare whole
    // seconds because the stamp has no fraction: with a start at 100.9 s, a stamp of 100 is still
    // valid, but would fail against the full start time.
    const hx::time::DateTime before = hx::time::DateTime::Current();
    run([&] { inquiry->writeLastModified(); });
    const hx::time::DateTime after = hx::time::DateTime::Current();
    run([&] {
        const std::string stamp = inquiry->get("lastmodified");
        // Local time with its zone offset, whole seconds.
        EXPECT_EQ(stamp, ServerDO::valueText(hx::time::DateTime{inquiry->lastModified().seconds, 0}));
        EXPECT_GE(inquiry->lastModified().seconds, before.seconds);
        EXPECT_LE(inquiry->lastModified().seconds, after.seconds);
    });

    // The stamp's form and the UTC form with milliseconds name the instant; the message's local
    // form carries no zone, so it names the instant only to within a day.
    const int64_t at = 1765887906;
    // Breaks the instant down in the machine's own zone, which gives the third form below its
    // text. localtime_r() fills a caller's buffer instead of a shared static one.
    tm local{};
    const time_t seconds = static_cast<time_t>(at);
    localtime_r(&seconds, &local);
    // The tolerance is in seconds: 0 demands the exact instant, 86400 allows a day.
    struct Form {
        std::string text;
        int64_t tolerance;
    };
    for (const Form& form : {Form{ServerDO::valueText(hx::time::DateTime{at, 0}), 0},
                             Form{ServerDO::valueText(DateTime(at, 0)), 0}, Form{ServerDO::valueText(local), 86400}}) {
        // Both keys get the same text, because the readers of the stamp and of the creation time
        // must each accept all three forms.
        fromServer({{"lastmodified", form.text}, {"CreationTime", form.text}});
        run([&] {
            EXPECT_LE(std::abs(inquiry->lastModified().seconds - at), form.tolerance) << form.text;
            EXPECT_LE(std::abs(inquiry->creationTime().seconds - at), form.tolerance) << form.text;
        });
    }
}

TEST_F(InquiryRecord, TheArchiveCopyLeavesOutIdentitiesAndEveryExpiringKeyAndARestoreNeverWritesThem)
{
    // "Description" holds an identity and is left out, while "DescriptionTitle" is kept, so a
    // match on the beginning of that name would drop too much. In the same way "cAssignedTo" goes
    // and "cLastAssignedTo" stays.
    fromServer({{"AssignedChat", "Chat~1"},
                {"AssignedHistory", "Chat~2"},
                {"SupportNotes", "Chat~3"},
                {"Description", "InquiryDescription~9"},
                {"DescriptionTitle", "Drucker"},
                {"ExplicitState", "[1]"},
                // Presence, assignment and session link, from a writer that did not mark them.
                {"UserIdentity~abcdefghijklmno", "H/LoggedOnUser~1"},
                {"UserIdentity~x{TILDE}y", "H/LoggedOnUser~2"},
                {"cAssignedTo", "[[\"1.0\"]]"},
                {"AssignedRemoteAccess", "H/Session~1"},
                {"cLastAssignedTo", "[[\"1.0\"]]"}});
    // The keys from fromServer() carry no lifecycle and have to be recognised by name. This one
    // has an unremarkable name and is left out because it is marked as expiring, so both ways of
    // exclusion are covered.
    run([&] { inquiry->setExpiringKey("mine", "here"); });
    Values copy;
    run([&] { copy = inquiry->getPersistantValuesExceptIdentities(); });
    EXPECT_EQ(copy, (Values{{"DescriptionTitle", "Drucker"}, {"ExplicitState", "[1]"}, {"cLastAssignedTo", "[[\"1.0\"]]"}}));

    // Expiring keys are added back to the input on purpose: setPersistantValues() has to drop them
    // itself and may not rely on the copy having been filtered.
    Values restored = copy;
    restored.insert({{"UserIdentity~abcdefghijklmno", "H/LoggedOnUser~1"},
                     {"cAssignedTo", "[[\"1.0\"]]"},
                     {"AssignedRemoteAccess", "H/Session~1"}});
    // An empty record makes each restored key show up as a change.
    run([&] { inquiry = new InquiryDouble; });
    const Keys keys = written([&](Inquiry& i) { i.setPersistantValues(restored); });
    EXPECT_EQ(keys, (Keys{"DescriptionTitle", "ExplicitState", "cLastAssignedTo"})) << "no stamp, no expiring key";
    run([&] {
        for (const std::string& key : keys)
            EXPECT_EQ(inquiry->lifecycles().at(key), ServerDO::cPersistent) << key;
    });
}

// The first takeover fills all four roles. A later one by another supporter replaces three of them
// and leaves the very first supporter as he was.
TEST_F(InquiryRecord, ASupporterTakesOverAnUnclaimedCaseOnceAndASecondOneTakesItFromHim)
{
    const auto anna = supporter("anna"), ben = supporter("ben");
    run([&] {
        EXPECT_TRUE(inquiry->isNew());
        EXPECT_TRUE(inquiry->isUnclaimed());
    });
    EXPECT_EQ(written([&](Inquiry& i) { i.overtakeInquiryBySupporter(anna); }),
              (Keys{"cAssignedTo", "cFormerSupporter", "cLastAssignedTo", "cReservedBy", "lastmodified"}));
    EXPECT_EQ(roles(), (std::vector<std::string>(4, "CompanyAccount~anna")));
    run([&] {
        // The two lifecycles differ on purpose of the roles: the current assignment can vanish
        // with its holder, while the last assigned supporter remains. That difference is what lets
        // a lost assignment be noticed later.
        EXPECT_EQ(inquiry->lifecycles().at("cAssignedTo"), ServerDO::cExpiring);
        EXPECT_EQ(inquiry->lifecycles().at("cLastAssignedTo"), ServerDO::cPersistent);
        EXPECT_TRUE(inquiry->isAssigned() && inquiry->isReserved() && inquiry->wasOrIsAssigned());
        EXPECT_FALSE(inquiry->isNew() || inquiry->isUnclaimed());
        EXPECT_TRUE(inquiry->isAssignedTo(anna) && inquiry->isReservedFor(anna));
        EXPECT_FALSE(inquiry->isAssignedTo(ben));
        EXPECT_EQ(inquiry->assignedSupporter().get(), inquiry->assignedSupporter().get()) << "the cache is shared";
    });

    // Neither a repeated takeover nor a null supporter writes anything, not even a stamp.
    EXPECT_EQ(written([&](Inquiry& i) { i.overtakeInquiryBySupporter(anna); }), Keys{}) << "assigned already";
    EXPECT_EQ(written([&](Inquiry& i) { i.overtakeInquiryBySupporter(SmartPtr<Supporter>()); }), Keys{});

    // Only the effect matters here, so the returned keys are ignored.
    written([&](Inquiry& i) { i.overtakeInquiryBySupporter(ben); });
    EXPECT_EQ(roles(), (std::vector<std::string>{"CompanyAccount~ben", "CompanyAccount~ben", "CompanyAccount~anna",
                                                 "CompanyAccount~ben"}));
    run([&] { EXPECT_TRUE(inquiry->isReservedFor(ben) && !inquiry->isReservedFor(anna)); });
}

// Follows one case through loss, recovery, unassigning and unreserving. A lost assignment means
// that "cAssignedTo" is gone while "cLastAssignedTo" still names someone.
TEST_F(InquiryRecord, ALostAssignmentIsTakenBackByTheSameSupporterAndGivenUpByUnassigning)
{
    const auto anna = supporter("anna");
    run([&] { inquiry->overtakeInquiryBySupporter(anna); });
    Values gone;
    // Takes the full record and removes the one key, so the later differences come from the
    // missing assignment alone.
    run([&] {
        gone = recordOf(*inquiry);
        gone.erase("cAssignedTo");
    });
    fromServer(gone); // the server removed the expiring key when anna's client logged off
    run([&] {
        EXPECT_FALSE(inquiry->isAssigned());
        EXPECT_TRUE(inquiry->lostAssignedSupporter());
        EXPECT_TRUE(inquiry->hasLastAssignedSupporter());
    });

    EXPECT_EQ(written([&](Inquiry& i) { i.overtakeInquiryBySupporter(anna); }),
              (Keys{"cAssignedTo", "cLastAssignedTo", "lastmodified"}))
        << "the reservation stays untouched";
    run([&] { EXPECT_FALSE(inquiry->lostAssignedSupporter()); });

    // Unassigning removes both assignment keys. If the last assigned supporter stayed behind, a
    // case given up deliberately would look like one whose supporter was lost.
    EXPECT_EQ(written([](Inquiry& i) { i.unassignSupporter(); }), (Keys{"cAssignedTo", "cLastAssignedTo", "lastmodified"}));
    run([&] {
        EXPECT_FALSE(inquiry->lostAssignedSupporter()) << "the last assigned supporter is gone as well";
        EXPECT_TRUE(inquiry->isReserved());
    });
    EXPECT_EQ(written([](Inquiry& i) { i.unreserveSupporter(); }), (Keys{"cReservedBy", "lastmodified"}));
    EXPECT_EQ(roles(), (std::vector<std::string>{"", "", "CompanyAccount~anna", ""}));
    // Unclaimed and new part ways here: nobody holds or reserves the case any more, but the very
    // first supporter is still recorded, so it does not become new again.
    run([&] {
        EXPECT_TRUE(inquiry->isUnclaimed());
        EXPECT_FALSE(inquiry->isNew());
    });
}

TEST_F(InquiryRecord, AReservationKeepsItsHoldersAssignmentAndAnotherReservationDropsIt)
{
    const auto anna = supporter("anna"), ben = supporter("ben");
    run([&] { inquiry->overtakeInquiryBySupporter(anna); });
    // Anna already holds the reservation from her takeover, so reserving for her again writes
    // nothing and her assignment stays.
    EXPECT_EQ(written([&](Inquiry& i) { i.reserveForSupporter(anna); }), Keys{});
    // This overload takes the name, the account name and the company identity instead of a
    // supporter object. Reserving for someone else removes both of anna's assignment keys, but ben
    // is only reserved, not assigned.
    EXPECT_EQ(written([&](Inquiry& i) {
                  i.reserveForSupporter("Ben", "ben@acme", CompanyAccountIdentity("CompanyAccount~ben"));
              }),
              (Keys{"cAssignedTo", "cLastAssignedTo", "cReservedBy", "lastmodified"}));
    EXPECT_EQ(roles(), (std::vector<std::string>{"", "", "CompanyAccount~anna", "CompanyAccount~ben"}));
    run([&] {
        EXPECT_TRUE(inquiry->isReservedFor(std::string("ben@acme")));
        EXPECT_FALSE(inquiry->isReservedFor(std::string("Ben@acme"))) << "account names compare byte for byte";
        // The supporter object has the same company identity as the reservation, so a matching
        // company alone is not enough.
        EXPECT_FALSE(inquiry->isReservedFor(ben)) << "another account name";
    });
}

// The state table above closes cases without roles and sees only the state and the stamp change.
// With roles present, close() also clears the assigned, last assigned and reserving supporter.
TEST_F(InquiryRecord, ClosingAnAssignedCaseLeavesOnlyTheVeryFirstSupporter)
{
    const auto anna = supporter("anna");
    run([&] { inquiry->overtakeInquiryBySupporter(anna); });
    run([&] { inquiry->close(); });
    EXPECT_EQ(roles(), (std::vector<std::string>{"", "", "CompanyAccount~anna", ""}));
    run([&] {
        EXPECT_EQ(inquiry->get("ExplicitState"), "[1]");
        EXPECT_TRUE(inquiry->isUnclaimed());
    });
}

TEST_F(InquiryRecord, UpdatingTheAssignedSupporterRewritesEveryRoleWithoutComparing)
{
    const auto anna = supporter("anna"), ben = supporter("ben");
    // A reservation is enough to record the very first supporter: anna is never assigned here, yet
    // the third role names her afterwards.
    run([&] { inquiry->reserveForSupporter(anna); });
    // The update goes through although the case is reserved for anna, and moves the reservation to
    // ben along with both assignment keys. The very first supporter is not among the written keys.
    EXPECT_EQ(written([&](Inquiry& i) { i.updateAssignedSupporter(ben); }),
              (Keys{"cAssignedTo", "cLastAssignedTo", "cReservedBy", "lastmodified"}));
    EXPECT_EQ(roles(), (std::vector<std::string>{"CompanyAccount~ben", "CompanyAccount~ben", "CompanyAccount~anna",
                                                 "CompanyAccount~ben"}));
    run([&] {
        // Assignment and reservation hold the identical text, so both were written from the same
        // description of ben.
        EXPECT_EQ(inquiry->get("cAssignedTo"), inquiry->get("cReservedBy"));
        EXPECT_EQ(inquiry->lifecycles().at("cAssignedTo"), ServerDO::cExpiring);
    });
}

} // namespace
