// The archiving run over a company's support cases: its rules as a table (the workmates' logon
// thresholds, the hour a copy needs, a case without stamp, the reasons of creation), and whole
// runs made by the repository over a real list and archive, whose cases the test's store
// answers. The read models the copies need come from a factory double that refuses the cases
// the test names; sessions are reopened by a double of the supporter's creation service; the
// store's answers to the archive's pushes are given by the test.
#include "domainmodel/inquiry/InquiriesAndArchiveUpdaterService.h"

#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/inquiry/CreateAndAddInquiryBySupporterService.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/user/Supporter.h"
#include "service/ServerDO_Repository.h"
#include "service/private/InquiryRdModelProjectionFactory.h"
#include "support/DistributedFixture.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace application::dm;

namespace {

using Service = InquiriesAndArchiveUpdaterService;
using Ids = std::vector<std::string>;

// The server's time of every test: 2026-03-02T10:00:00.000 UTC, the clock standing still.
const DateTime cNow(1772445600, 0);

DateTime before(int64_t ms)
{
    DateTime time = cNow;
    time.substractMs(static_cast<long>(ms));
    return time;
}

// Makes the read models the copies are made from: none (a copy of the case's own values), or
// the refusal the test set for the case.
class ReadModelFactoryDouble : public application::service::InquiryRdModelProjectionFactory {
public:
    static std::map<std::string, hx::ErrorID>& refusals()
    {
        static std::map<std::string, hx::ErrorID> codes;
        return codes;
    }
    void create(const InquiryIdentity&, const Found&, const Failure& failure) override { failure(hx::melko_NotImplemented); }
    void create(const SmartPtr<InquiryArchived>&, const Found&, const Failure& failure) override
    {
        failure(hx::melko_NotImplemented);
    }
    void create(const SmartPtr<Inquiry>& inquiry, const Found& success, const Failure& failure) override
    {
        const auto refused = refusals().find(inquiry->getIdentity());
        const hx::ErrorID code = refused == refusals().end() ? hx::melko_Success : refused->second;
        hx::threading::post2current(
            hx::delegate::makeFunctorBox([=] { code ? failure(code) : success(SmartPtr<DomainObject>()); }));
    }
};

// The supporter's creation service: it notes for whom and which case it was made and holds
// the callbacks of its session job until the test answers.
class CreationDouble : public CreateAndAddInquiryBySupporterService {
public:
    static std::vector<SmartPtr<CreationDouble>>& made()
    {
        static std::vector<SmartPtr<CreationDouble>> all;
        return all;
    }
    void set(const SmartPtr<Supporter>& supporter) override { mSupporter = supporter; }
    void set(const SmartPtr<Inquiry>& inquiry) override { mInquiry = inquiry; }
    void set(const SmartPtr<InquiriesRdModelProjection>&) override {}
    void set(const SmartPtr<InquiryRdModelProjection>&) override {}
    void createAndAddInquiry(const Success&, const Failure& failure) override { failure(hx::melko_NotImplemented); }
    void createAndAddInquiryWithRemoteAccess(const Configuration&, const Success&, const Failure& failure) override
    {
        failure(hx::melko_NotImplemented);
    }
    void createAndAddInquiryForRH_Access(const Configuration&, const Success&, const Failure& failure) override
    {
        failure(hx::melko_NotImplemented);
    }
    void createSessionForInquiry(const Configuration& configuration, const Success& success,
                                 const Failure& failure) override
    {
        withoutConfiguration = !configuration;
        answered = success;
        refused = failure;
        made().push_back(SmartPtr<CreationDouble>(this));
    }
    SmartPtr<Inquiry> inquiry() const override { return mInquiry; }

    SmartPtr<Supporter> mSupporter;
    SmartPtr<Inquiry> mInquiry;
    bool withoutConfiguration = false;
    Success answered;
    Failure refused;
};

// The store's answer to a subscription of the case's record: its keys as the case holds them.
std::string recordOf(const Inquiry& inquiry)
{
    std::string fields = R"(["$type","Inquiry"],["$version","1.0"])";
    for (const auto& [key, value] : inquiry.values())
        fields += ",[" + test_support::jsonString(key) + "," + test_support::jsonString(value) + "]";
    return "[[" + fields + "]]";
}

// The store's answer to a subscription of a workmate's entry: his state as his process wrote it.
std::string entryOf(const Supporter& workmate)
{
    return R"([[["$home","HOME_ONLINE"],["$type","Supporter"],["$version",)" + test_support::jsonString(workmate.getVersion()) +
           R"(],["$value",)" + test_support::jsonString(workmate.asJsonString()) + "]]]";
}

class ArchivingFixture : public ::testing::Test, protected test_support::DistributedFixture {
protected:
    ArchivingFixture()
    {
        hx::time::test_clock::freeze(true);
        run([this] {
            auto& local = objects->localRepository().creator();
            local.registerType<Service>();
            local.registerType<ReadModelFactoryDouble>();
            local.registerType<CreationDouble>();
            objects->serverObjects()->creator()->registerType<Inquiry>();
            repository().creator().registerType<Supporter>();
            rpc->answerServerTime(cNow);
            me = supporter("me", false);
            list = new InquiriesImpl;
            list->bind(services, objects, "Inquiries~acme");
            archive = new InquiriesArchive;
            archive->bind(services, objects, "InquiriesArchive~acme");
            account = new CompanyAccount;
            account->bind(services, objects, "CompanyAccount~acme");
        });
    }
    ~ArchivingFixture() override
    {
        run([this] {
            ReadModelFactoryDouble::refusals().clear();
            CreationDouble::made().clear();
            cases.clear();
            service.reset();
            me.reset();
            list.reset();
            archive.reset();
            account.reset();
        });
        hx::time::test_clock::freeze(false);
    }

    // A supporter signed on under the logon name; a workmate is another process's copy.
    SmartPtr<Supporter> supporter(const std::string& name, bool workmate)
    {
        SmartPtr<Supporter> made(new Supporter);
        made->bind(services, objects, "Supporter~" + name);
        made->logonName(name);
        // Supporters count as the same person by company account and account name.
        made->companyAccountIdentity(CompanyAccountIdentity("CompanyAccount~" + name));
        if (workmate)
            made->setAddress(service::middleware::Addr("W/Supporter~" + name), true);
        return made;
    }
    // A case of the test's store, shaped by prepare; its record answers the run's look-up.
    SmartPtr<Inquiry> newCase(const std::string& identity, const std::function<void(Inquiry&)>& prepare)
    {
        SmartPtr<Inquiry> inquiry(new Inquiry);
        inquiry->bind(services, objects, identity);
        prepare(*inquiry);
        cases[identity] = inquiry;
        return inquiry;
    }
    Service::Objects objectsOf(const std::vector<SmartPtr<Supporter>>& supporters)
    {
        Service::Objects list(new SyncDO_Callbacks::ObjectList);
        for (const auto& one : supporters)
            list->push_back(one);
        return list;
    }

    SmartPtr<Supporter> me;
    SmartPtr<InquiriesImpl> list;
    SmartPtr<InquiriesArchive> archive;
    SmartPtr<CompanyAccount> account;
    std::map<std::string, SmartPtr<Inquiry>> cases;
    SmartPtr<Service> service;
};

// Shapes of cases ------------------------------------------------------------------------------

void closedCase(Inquiry& i, ReasonOfInquiryCreation reason = SupporterCreatedSupportCase)
{
    i.set(reason);
    i.close();
}

void stamped(Inquiry& i, const DateTime& modified)
{
    i.setPersistantKeyAsValue("lastmodified", hx::time::DateTime(modified));
}

void withSessionArchive(Inquiry& i)
{
    i.setPersistantKey("cHasRemoteAccessOpen", "[true]");
    i.setPersistantKey("SessionArchive", R"([["1.0","SessionName~9","Chat~2","lock"]])");
}

// The rules -------------------------------------------------------------------------------------

class ArchivingRules : public ArchivingFixture {
protected:
    // A service that has not run, with the workmates' logons taken from the supporters.
    void judgeWith(const std::vector<SmartPtr<Supporter>>& supporters)
    {
        run([&] {
            service = new Service;
            service->bind(services, objects, Service::type());
            service->set(archive);
            service->set(me);
            service->setAvailableSupporter(objectsOf(supporters));
        });
    }
    SmartPtr<Supporter> workmate(const std::string& name, const DateTime& logon)
    {
        SmartPtr<Supporter> made;
        run([&] {
            made = supporter(name, true);
            made->logonTime(logon);
        });
        return made;
    }
};

TEST_F(ArchivingRules, TheWorkmatesLogonsExcludeThisProcesssSupporterAndDefaultToAnHourAheadAndZero)
{
    run([&] { me->logonTime(before(3600000 * 5)); });
    judgeWith({me});
    DateTime hourAhead = cNow;
    hourAhead.addMs(3600000);
    run([&] {
        EXPECT_EQ(service->earliestLogon(), hourAhead);
        EXPECT_EQ(service->latestLogon(), DateTime(0, 0));
    });
    judgeWith({workmate("ann", before(7200000)), me, workmate("bo", before(900000))});
    run([&] {
        EXPECT_EQ(service->earliestLogon(), before(7200000));
        EXPECT_EQ(service->latestLogon(), before(900000));
    });
}

TEST_F(ArchivingRules, ACaseIsArchivedDeletedAndTakenOffTheListAsItsStateReasonStampAndTheWorkmatesLogonsSay)
{
    struct Row {
        const char* name;
        std::function<void(Inquiry&)> prepare;
        std::vector<int64_t> workmatesLoggedOnMsAgo; // none: only this process's supporter
        bool archived;
        bool deleted;
        bool leavesTheList;
    };
    const auto closedAt = [](int64_t msAgo, ReasonOfInquiryCreation reason = SupporterCreatedSupportCase) {
        return [=](Inquiry& i) {
            closedCase(i, reason);
            stamped(i, before(msAgo));
        };
    };
    const auto bare = [](ReasonOfInquiryCreation reason, const std::function<void(Inquiry&)>& more) {
        return [=](Inquiry& i) {
            i.set(reason);
            more(i);
        };
    };
    const auto nothing = [](Inquiry&) {};
    const SmartPtr<Supporter> customer = workmate("customer", cNow);
    const auto withClient = [customer](Inquiry& i) {
        const auto entry = ClientInInquiryDescription::createByUser(customer);
        i.setPersistantKey("ClientInInquiryDescription~" + entry->uuid(), ServerDO::valueText(*entry));
        i.notifyChange();
    };
    // The copy needs an hour before the earliest workmate logon; the latest workmate logon
    // must lie at least 600000 ms back. The stamp has whole seconds, logons milliseconds.
    const std::vector<Row> rows{
        {"closed an hour before the only workmate's logon ten minutes ago", closedAt(4200000), {600000}, true, false, true},
        {"the latest workmate logged on 599999 ms ago", closedAt(4200000), {4200000 - 3600000, 599999}, true, false, false},
        {"a workmate's logon later than the server's time", closedAt(7200000), {600000, -1}, true, false, false},
        {"closed 3599999 ms before the earliest logon", closedAt(4200000), {600001}, true, false, false},
        {"without a stamp: modified at time 0", [](Inquiry& i) { closedCase(i); i.eraseKey("lastmodified"); }, {600000}, true, false, true},
        {"no workmate: an hour ahead and 0", closedAt(0), {}, true, false, true},
        {"closed by the customer's case", closedAt(4200000, ClientCreatedSupportCase), {600000}, true, false, true},
        {"closed from a session", closedAt(4200000, SupporterCreatedSupportCaseFromSession), {600000}, true, false, true},
        {"an open support case", [](Inquiry& i) { i.set(SupporterCreatedSupportCase); }, {}, false, false, false},
        {"an erased support case", [](Inquiry& i) { i.set(SupporterCreatedSupportCase); i.erase(); }, {}, false, true, true},
        {"an erased bare session", [](Inquiry& i) { i.erase(); }, {}, false, true, true},
        {"a finished bare session (reason 0)", nothing, {}, false, true, true},
        {"a finished remote-access session (4)", bare(EmptySessionForRemoteAccess_Or_Presentation, nothing), {}, false, true, true},
        {"a finished remote-host session (5) with a client within", bare(SessionForRemoteHostAccess, withClient), {}, false, false, false},
        {"tagged, but without session archive", bare(SessionForRemoteHostAccess, [](Inquiry& i) { i.setPersistantKey("cHasRemoteAccessOpen", "[true]"); }), {}, false, true, true},
        {"tagged with a session archive", bare(EmptySessionForRemoteAccess_Or_Presentation, withSessionArchive), {}, false, false, false},
        {"with an assigned session", bare(Unknown_Reason, [](Inquiry& i) { i.setExpiringKey("AssignedRemoteAccess", "H/Session~1"); }), {}, false, false, false},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<SmartPtr<Supporter>> supporters{me};
        for (const int64_t ago : row.workmatesLoggedOnMsAgo)
            supporters.push_back(workmate("w" + std::to_string(supporters.size()), before(ago)));
        judgeWith(supporters);
        run([&] {
            const SmartPtr<Inquiry> inquiry = newCase("Inquiry~" + std::to_string(++n), row.prepare);
            EXPECT_EQ(service->shouldBeArchived(inquiry), row.archived);
            EXPECT_EQ(service->canBeDeleted(inquiry), row.deleted);
            EXPECT_EQ(service->canBeRemovedFromActiveInquiryList(inquiry), row.leavesTheList);
        });
    }
}

TEST_F(ArchivingRules, ACaseIsReopenedWhenTheArchiveHoldsItsEntry)
{
    judgeWith({me});
    run([&] {
        const SmartPtr<Inquiry> inquiry = newCase("Inquiry~r", [](Inquiry& i) { closedCase(i); });
        EXPECT_FALSE(service->isReopened(inquiry));
        archive->syncInquiry(InquiryArchived::createArchive({}, inquiry));
        EXPECT_TRUE(service->isReopened(inquiry));
    });
}

// The archive's answer to a stored entry --------------------------------------------------------

class ArchiveStore : public ArchivingFixture {
protected:
    // Stores the case's entry, noting the answer: "stored" or the failure's code, and how many
    // answers there were when the call returned.
    void store(const std::string& identity)
    {
        run([&] {
            const auto noteAtReturn = [this] { atReturn = answers.size(); };
            const SmartPtr<Inquiry> inquiry = newCase(identity, [](Inquiry& i) { closedCase(i); });
            archive->syncInquiry(
                InquiryArchived::createArchive({}, inquiry), [this, identity] { answers.push_back(identity + " stored"); },
                [this, identity](hx::ErrorID code) { answers.push_back(identity + " " + std::to_string(code)); });
            noteAtReturn();
        });
    }
    void acknowledge()
    {
        run([&] {
            archive->clearTransactions(archive->currentTransaction());
            archive->onPushAnswered(hx::NoError);
        });
    }
    Ids answers;
    size_t atReturn = 0;
};

TEST_F(ArchiveStore, AnEntryIsAnsweredOnceAPushCarryingItIsAcknowledgedOrFailsOrTheArchiveEnds)
{
    store("Inquiry~a");
    run([&] { archive->onPushAnswered(hx::NoError); });
    EXPECT_EQ(answers, Ids{}) << "an answer to an earlier push leaves the entry pending";
    acknowledge();
    EXPECT_EQ(answers, Ids{"Inquiry~a stored"});

    store("Inquiry~a");
    EXPECT_EQ(atReturn, 1u) << "an unchanged entry held by the store is answered on a later turn";
    settle();
    EXPECT_EQ(answers, (Ids{"Inquiry~a stored", "Inquiry~a stored"}));

    answers.clear();
    store("Inquiry~b");
    run([&] { archive->onPushAnswered(hx::sl_NotConnectedToServer); });
    store("Inquiry~c");
    run([&] { archive->onShutdownBegin(); });
    acknowledge();
    settle();
    EXPECT_EQ(answers, (Ids{"Inquiry~b " + std::to_string(hx::sl_NotConnectedToServer),
                            "Inquiry~c " + std::to_string(hx::sl_ObjectIsFinishing)}));
}

// Whole runs ------------------------------------------------------------------------------------

class ArchivingRun : public ArchivingFixture {
protected:
    struct Outcome {
        std::vector<hx::ErrorID> codes;
        SmartPtr<Service> reported;
    };

    // Lists the cases, starts the run and answers its look-ups: those of the cases first, or
    // those of the workmates.
    void start(bool workmatesFirst = false)
    {
        run([&] {
            for (const auto& [identity, inquiry] : cases)
                list->setPersistantKey(InquiriesImpl::keyOf(Identity(identity)), identity);
            service = objects->createInquiriesAndArchiveUpdaterService(
                list, archive, account, me, [this](hx::ErrorID code, SmartPtr<Service> reported) {
                    outcome.codes.push_back(code);
                    outcome.reported = reported;
                });
            ASSERT_TRUE(service);
        });
        settle();
        if (workmatesFirst)
            answerWorkmates();
        answerCases();
        if (!workmatesFirst)
            answerWorkmates();
    }
    void answerCases()
    {
        for (const auto& [identity, inquiry] : cases)
            answerLookup(identity, recordOf(*inquiry));
    }
    void answerWorkmates()
    {
        for (const auto& [address, workmate] : workmates)
            answerLookup(address, entryOf(*workmate));
        for (const auto& [address, error] : failing)
            if (!cases.count(address) && !workmates.count(address))
                answerLookup(address, {});
    }
    // Answers the subscriptions of the address with the record, or with its code of failing.
    // The answers travel through the store's client, the repository and both joiners.
    void answerLookup(const std::string& address, const std::string& record)
    {
        run([&] {
            for (const auto& call : rpc->calls)
                if (call.method == "kvs::subscribe" && call.params == "[\"" + address + "\"]")
                    failing.count(address) ? call.failure(failing.at(address)) : call.success(record);
        });
        for (int round = 0; round < 4; ++round)
            settle();
    }
    // The store acknowledges the archive's push (or refuses it with the code).
    void storeAnswers(hx::ErrorID code)
    {
        run([&] {
            if (!code)
                archive->clearTransactions(archive->currentTransaction());
            archive->onPushAnswered(code);
        });
        settle();
    }
    Ids listed()
    {
        Ids identities;
        run([&] {
            for (const Identity& identity : list->inquiryTreatments())
                identities.push_back(identity);
        });
        return identities;
    }
    Ids archivedPending()
    {
        Ids keys;
        run([&] { keys.assign(archive->pendingSetKeys().begin(), archive->pendingSetKeys().end()); });
        return keys;
    }
    // The run's own copy of a case, as found in the store.
    SmartPtr<Inquiry> found(const std::string& identity)
    {
        SmartPtr<Inquiry> inquiry;
        run([&] {
            for (const auto& object : *service->activeInquiries())
                if (object->getIdentity() == identity)
                    inquiry = SmartPtr<Inquiry>(dynamic_cast<Inquiry*>(object.get()));
        });
        return inquiry;
    }

    ~ArchivingRun() override
    {
        run([this] { workmates.clear(); });
    }
    Outcome outcome;
    // The cases and workmates' addresses whose lookup the store fails, each with its code.
    std::map<std::string, hx::ErrorID> failing;
    // The workmates whose entries the store holds, by address.
    std::map<std::string, SmartPtr<Supporter>> workmates;
};

TEST_F(ArchivingRun, AnEmptyListAnswersNoErrorExactlyOnceOnALaterTurn)
{
    start();
    EXPECT_EQ(outcome.codes, std::vector<hx::ErrorID>{hx::NoError});
    EXPECT_EQ(outcome.reported.get(), service.get());
    settle();
    EXPECT_EQ(outcome.codes.size(), 1u);
}

TEST_F(ArchivingRun, ACaseLeavesTheListOnlyOnceItsEntryIsStoredAndAFailedCopyDoesNotStopTheOthers)
{
    for (const char* identity : {"Inquiry~a", "Inquiry~b", "Inquiry~c"})
        run([&] { newCase(identity, [](Inquiry& i) { closedCase(i); }); });
    run([] { ReadModelFactoryDouble::refusals()["Inquiry~b"] = hx::sl_TimeOut; });
    start();
    EXPECT_EQ(archivedPending(), (Ids{"Inquiry{TILDE}a", "Inquiry{TILDE}c"}));
    EXPECT_EQ(listed(), (Ids{"Inquiry~a", "Inquiry~b", "Inquiry~c"})) << "nothing leaves before the store answers";
    EXPECT_TRUE(outcome.codes.empty());

    storeAnswers(hx::NoError);
    EXPECT_EQ(listed(), Ids{"Inquiry~b"}) << "the case whose copy failed keeps its place";
    EXPECT_EQ(outcome.codes, std::vector<hx::ErrorID>{hx::sl_TimeOut});
}

// The store that was slow to send a case or a workmate leaves the run without all it judges by:
// the run says so, and without a workmate's logon it cannot tell that he has his copy. A
// workmate the store holds no record of (his entry expired after he crashed) is not logged on.
struct UnansweredLookup {
    const char* name;
    bool withWorkmate;
    std::map<std::string, hx::ErrorID> failing;
    Ids archived;
    Ids listedAfter;
    hx::ErrorID result;
    // The store answers the workmates before the cases; a later answer must not hide a failure.
    bool workmatesFirst = false;
};

void PrintTo(const UnansweredLookup& row, std::ostream* out)
{
    *out << row.name;
}

class ArchivingRunLookups : public ArchivingRun, public ::testing::WithParamInterface<UnansweredLookup> {};

TEST_P(ArchivingRunLookups, ACaseOrWorkmateNotSentFailsTheRunAndAnUnknownWorkmateKeepsClosedCasesListed)
{
    const UnansweredLookup& row = GetParam();
    SmartPtr<Supporter> ann;
    run([&] {
        for (const char* identity : {"Inquiry~a", "Inquiry~b"})
            newCase(identity, [](Inquiry& i) {
                closedCase(i);
                stamped(i, before(2 * Service::cCopyDelayMs));
            });
        ann = supporter("ann", true);
        // Logged on over an hour after the cases' last change and over ten minutes ago: she
        // holds copies of both.
        ann->logonTime(before(Service::cArchivingWindowMs));
        if (row.withWorkmate) {
            account->addAvailableSupporter(ann);
            workmates[ann->getAddr()] = ann;
        }
    });
    failing = row.failing;
    start(row.workmatesFirst);
    EXPECT_EQ(archivedPending(), row.archived) << "what was found is archived all the same";
    EXPECT_TRUE(outcome.codes.empty()) << "the run answers once its entries are stored";
    storeAnswers(hx::NoError);
    EXPECT_EQ(listed(), row.listedAfter);
    EXPECT_EQ(outcome.codes, std::vector<hx::ErrorID>{row.result});
    run([&] { ann.reset(); });
}

INSTANTIATE_TEST_SUITE_P(
    StoreAnswers, ArchivingRunLookups,
    ::testing::Values(UnansweredLookup{"AllAnswered", false, {}, {"Inquiry{TILDE}a", "Inquiry{TILDE}b"}, {},
                                       hx::NoError},
                      UnansweredLookup{"ACaseTimedOut", false, {{"Inquiry~b", hx::sl_TimeOut}}, {"Inquiry{TILDE}a"},
                                       {"Inquiry~b"}, hx::sl_TimeOut},
                      UnansweredLookup{"AWorkmateTimedOut", true, {{"W/Supporter~ann", hx::sl_TimeOut}},
                                       {"Inquiry{TILDE}a", "Inquiry{TILDE}b"}, {"Inquiry~a", "Inquiry~b"},
                                       hx::sl_TimeOut},
                      UnansweredLookup{"AWorkmateGone", true, {{"W/Supporter~ann", hx::dl_KeyRemoved}},
                                       {"Inquiry{TILDE}a", "Inquiry{TILDE}b"}, {}, hx::NoError},
                      UnansweredLookup{"ACaseTimedOutBeforeTheWorkmateAnswered", true, {{"Inquiry~b", hx::sl_TimeOut}},
                                       {"Inquiry{TILDE}a"}, {"Inquiry~b"}, hx::sl_TimeOut},
                      UnansweredLookup{"AWorkmateTimedOutBeforeTheCasesAnswered", true,
                                       {{"W/Supporter~ann", hx::sl_TimeOut}}, {"Inquiry{TILDE}a", "Inquiry{TILDE}b"},
                                       {"Inquiry~a", "Inquiry~b"}, hx::sl_TimeOut, true}),
    [](const ::testing::TestParamInfo<UnansweredLookup>& info) { return std::string(info.param.name); });

TEST_F(ArchivingRun, AFailedPushKeepsTheCaseAndItsEntryWaitsForTheNextPush)
{
    run([&] { newCase("Inquiry~a", [](Inquiry& i) { closedCase(i); }); });
    start();
    storeAnswers(hx::sl_NotConnectedToServer);
    EXPECT_EQ(listed(), Ids{"Inquiry~a"});
    EXPECT_EQ(archivedPending(), Ids{"Inquiry{TILDE}a"});
    EXPECT_EQ(outcome.codes, std::vector<hx::ErrorID>{hx::sl_NotConnectedToServer});
}

TEST_F(ArchivingRun, ErasedCasesAndFinishedBareSessionsLeaveListAndArchiveOpenAndOccupiedOnesStay)
{
    run([&] {
        newCase("Inquiry~erased", [](Inquiry& i) { i.set(ClientCreatedSupportCase); i.erase(); });
        newCase("Inquiry~bare", [](Inquiry& i) { i.set(EmptySessionForRemoteAccess_Or_Presentation); });
        newCase("Inquiry~open", [](Inquiry& i) { i.set(SupporterCreatedSupportCase); });
        archive->syncInquiry(InquiryArchived::createArchive({}, cases["Inquiry~erased"]));
        archive->clearTransactions(archive->currentTransaction());
    });
    start();
    EXPECT_EQ(listed(), Ids{"Inquiry~open"});
    run([&] {
        EXPECT_EQ(archive->pendingEraseKeys(), std::set<std::string>{"Inquiry{TILDE}erased"});
        EXPECT_EQ(archive->pendingEraseKeys().count("Inquiry{TILDE}bare"), 0u);
    });
    EXPECT_EQ(outcome.codes, std::vector<hx::ErrorID>{hx::NoError}) << "deletions answer nothing";
}

TEST_F(ArchivingRun, OnlyThisSupportersCasesWithoutTheirSessionAreTakenOverAndGetANewOne)
{
    SmartPtr<Supporter> other;
    run([&] {
        other = supporter("other", true);
        newCase("Inquiry~mine", [this](Inquiry& i) {
            closedCase(i);
            i.reserveForSupporter(me);
            withSessionArchive(i);
        });
        newCase("Inquiry~theirs", [other](Inquiry& i) {
            i.set(SupporterCreatedSupportCase);
            i.reserveForSupporter(other);
            withSessionArchive(i);
        });
    });
    start();
    run([&] {
        ASSERT_EQ(CreationDouble::made().size(), 1u);
        const auto& creation = CreationDouble::made().front();
        EXPECT_EQ(creation->mInquiry->getIdentity(), "Inquiry~mine");
        EXPECT_EQ(creation->mSupporter.get(), me.get());
        EXPECT_TRUE(creation->withoutConfiguration);
    });
    SmartPtr<Inquiry> mine = found("Inquiry~mine");
    ASSERT_TRUE(mine);
    run([&] { EXPECT_TRUE(mine->isAssignedTo(me)); });
    EXPECT_EQ(archivedPending(), Ids{"Inquiry{TILDE}mine"}) << "a closed case of this kind is archived too";
    storeAnswers(hx::NoError);
    EXPECT_TRUE(outcome.codes.empty()) << "the run waits for the new session";

    run([&] { CreationDouble::made().front()->refused(hx::hx_DoesNotExists); });
    settle();
    EXPECT_EQ(outcome.codes, std::vector<hx::ErrorID>{hx::hx_DoesNotExists});
    run([&] {
        other.reset();
        mine.reset();
    });
}

TEST_F(ArchivingRun, TheRepositoryRefusesARunWithoutItsReferencesOrWithoutItsCreator)
{
    run([&] {
        EXPECT_FALSE(objects->createInquiriesAndArchiveUpdaterService(
            list, SmartPtr<InquiriesArchive>(), account, me,
            [this](hx::ErrorID code, SmartPtr<Service> reported) {
                outcome.codes.push_back(code);
                EXPECT_FALSE(reported);
            }));
        objects->localRepository().creator().creators.erase(Service::type());
        EXPECT_FALSE(objects->createInquiriesAndArchiveUpdaterService(
            list, archive, account, me, [this](hx::ErrorID code, SmartPtr<Service>) { outcome.codes.push_back(code); }));
        EXPECT_TRUE(outcome.codes.empty()) << "answered on a later turn";
    });
    settle();
    EXPECT_EQ(outcome.codes, (std::vector<hx::ErrorID>{hx::hx_WrongParameter, hx::melko_NotImplemented}));
}

} // namespace
