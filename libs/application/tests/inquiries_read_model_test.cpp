// The read model of a company's support cases over its list and its archive, made by the
// repository with both records; the read models it asks for come from a factory double that
// holds every request until the test answers it. Upkeep of the live and the archived models
// (requests, answers out of date, failures, removals, a case archived or listed again), the
// merged identities, handing out and restoring a live model, shutdown, and the queries over
// both model sets with the closing of a supporter's sessions.
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"

#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiriesDearchiveService.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "service/private/InquiryRdModelProjectionFactory.h"
#include "support/ArchivedCases.h"
#include "support/DistributedFixture.h"
#include "support/InquiryDouble.h"
#include "support/InquiryRdModelProjectionDouble.h"
#include "time/RetryBackOff.h"
#include "time/TestClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace application::dm;
using test_support::InquiryRdModelProjectionDouble;

namespace {

using Factory = application::service::InquiryRdModelProjectionFactory;
using Ids = std::vector<std::string>;

// One request that reached the read-model factory: "live" for a listed case's identity,
// "archived" for an archive entry, "case" for a case object.
struct Request {
    std::string kind;
    std::string identity;
    Factory::Found success;
    Factory::Failure failure;
};

class FactoryDouble : public Factory {
public:
    static std::deque<Request>& requests()
    {
        static std::deque<Request> held;
        return held;
    }
    void create(const InquiryIdentity& identity, const Found& success, const Failure& failure) override
    {
        requests().push_back({"live", identity, success, failure});
    }
    void create(const SmartPtr<Inquiry>& inquiry, const Found& success, const Failure& failure) override
    {
        requests().push_back({"case", inquiry->getIdentity(), success, failure});
    }
    void create(const SmartPtr<InquiryArchived>& archived, const Found& success, const Failure& failure) override
    {
        requests().push_back({"archived", archived->inquiryIdentity(), success, failure});
    }
};

// A session of this process: its participants are the test's, and it counts the calls that
// stop it waiting for comments.
class SessionDouble : public Session {
public:
    void serialize(sl::Message&) const override {}
    bool isSessionParticipant(const SmartPtr<User>& user) const override { return participants.count(user.get()) != 0; }
    void ignoreRemainingComments() override { ++ignored; }

    std::set<const User*> participants;
    int ignored = 0;
};

// The restoring service: it notes what it was made with and answers as the test says.
class DearchiverDouble : public InquiriesDearchiveService {
public:
    static std::vector<SmartPtr<DearchiverDouble>>& made()
    {
        static std::vector<SmartPtr<DearchiverDouble>> all;
        return all;
    }
    void set(const SmartPtr<Inquiries>& list) override { inquiries = list; }
    void set(const SmartPtr<InquiriesArchive>& records) override { archive = records; }
    void startDearchiving(const InquiryIdentity& identity, const Restored& done, const Failure& failed) override
    {
        started = identity;
        restored = done;
        failure = failed;
        made().push_back(SmartPtr<DearchiverDouble>(this));
    }

    SmartPtr<Inquiries> inquiries;
    SmartPtr<InquiriesArchive> archive;
    std::string started;
    Restored restored;
    Failure failure;
};

struct Announcements : hx::delegate::CallBack {
    void onChange() { ++count; }
    int count = 0;
};

class CaseListReadModel : public ::testing::Test, protected test_support::DistributedFixture {
protected:
    using Configure = std::function<void(InquiryRdModelProjectionDouble&)>;

    // The clock moves only when a test moves it, so no retry pause ends by itself.
    CaseListReadModel()
    {
        hx::time::test_clock::freeze(true);
        run([this] {
            FactoryDouble::requests().clear();
            objects->localRepository().creator().registerType<FactoryDouble>();
            objects->localRepository().creator().registerType<InquiriesRdModelProjection>();
            repository().creator().registerType<Supporter>();
            list = new InquiriesImpl;
            archive = new InquiriesArchive;
        });
    }
    ~CaseListReadModel() override
    {
        run([this] {
            FactoryDouble::requests().clear();
            DearchiverDouble::made().clear();
            if (projection)
                projection->disconnect_all();
            projection.reset();
            list.reset();
            archive.reset();
        });
        hx::time::test_clock::freeze(false);
    }

    // The projection over both records, after its first synchronisation.
    void start()
    {
        run([this] {
            projection = objects->createInquiriesRdModelProjection(list, archive);
            ASSERT_TRUE(projection);
            projection->getChangeEvent().connect(&announcements, &Announcements::onChange, worker.info());
        });
        settle();
    }
    void listCase(const std::string& identity)
    {
        run([&] { list->setPersistantKey(InquiriesImpl::keyOf(Identity(identity)), identity); });
    }
    void unlistCase(const std::string& identity)
    {
        run([&] { list->eraseFromList(InquiryIdentity(identity)); });
    }
    void archiveCase(const std::string& identity)
    {
        run([&] { archive->syncInquiry(test_support::archivedCase(identity, "Printer")); });
    }
    // The identities of the requests of the kind still unanswered, in the order they came.
    Ids pending(const std::string& kind)
    {
        Ids identities;
        run([&] {
            for (const Request& request : FactoryDouble::requests())
                if (request.kind == kind)
                    identities.push_back(request.identity);
        });
        return identities;
    }
    // Answers the first request of that kind and identity with a model of it; archived models
    // are not active.
    SmartPtr<InquiryRdModelProjectionDouble> answer(const std::string& kind, const std::string& identity,
                                                    const Configure& configure = {})
    {
        const SmartPtr<InquiryRdModelProjectionDouble> model = modelOf(kind, identity, configure);
        run([&] { take(kind, identity).success(SmartPtr<DomainObject>(model.get())); });
        settle();
        return model;
    }
    // Answers the live requests of the cases within one turn.
    void answerTogether(const Ids& identities)
    {
        std::vector<SmartPtr<InquiryRdModelProjectionDouble>> models;
        for (const std::string& identity : identities)
            models.push_back(modelOf("live", identity, {}));
        run([&] {
            for (const auto& model : models)
                take("live", model->answers.identity).success(SmartPtr<DomainObject>(model.get()));
        });
    }
    void fail(const std::string& kind, const std::string& identity, hx::ErrorID error)
    {
        run([&] { take(kind, identity).failure(error); });
        settle();
    }
    // The keys of a model map, read on the worker.
    Ids keysOf(const InquiriesRdModelProjection::Models& (InquiriesRdModelProjection::*map)() const)
    {
        Ids keys;
        run([&] {
            for (const auto& entry : (projection.get()->*map)())
                keys.push_back(entry.first);
        });
        return keys;
    }
    Ids active() { return keysOf(&InquiriesRdModelProjection::activeModels); }
    Ids archived() { return keysOf(&InquiriesRdModelProjection::archivedModels); }
    // The announcements heard since the last call.
    int heard()
    {
        settle();
        int count = 0;
        run([&] { count = std::exchange(announcements.count, 0); });
        return count;
    }

    SmartPtr<InquiriesImpl> list;
    SmartPtr<InquiriesArchive> archive;
    SmartPtr<InquiriesRdModelProjection> projection;
    Announcements announcements;

private:
    static SmartPtr<InquiryRdModelProjectionDouble> modelOf(const std::string& kind, const std::string& identity,
                                                            const Configure& configure)
    {
        SmartPtr<InquiryRdModelProjectionDouble> model(new InquiryRdModelProjectionDouble);
        model->answers.identity = identity;
        model->answers.active = kind != "archived";
        if (configure)
            configure(*model);
        return model;
    }
    Request take(const std::string& kind, const std::string& identity)
    {
        auto& requests = FactoryDouble::requests();
        for (auto at = requests.begin(); at != requests.end(); ++at)
            if (at->kind == kind && at->identity == identity) {
                Request request = *at;
                requests.erase(at);
                return request;
            }
        ADD_FAILURE() << "no " << kind << " request for " << identity;
        return {kind, identity, [](const SmartPtr<DomainObject>&) {}, [](hx::ErrorID) {}};
    }
};

TEST_F(CaseListReadModel, EachListedCaseIsRequestedOnceAndObserversHearWhenItsModelArrives)
{
    listCase("Inquiry~a1");
    listCase("Inquiry~b2");
    // A second key naming a listed case, as a damaged list may.
    run([&] { list->setPersistantKey("Inquiry~again", "Inquiry~b2"); });
    start();
    EXPECT_EQ(pending("live"), (Ids{"Inquiry~a1", "Inquiry~b2"})) << "the first synchronisation runs twice";
    EXPECT_EQ(heard(), 0) << "a request announces nothing";

    listCase("Inquiry~c3");
    settle();
    EXPECT_EQ(pending("live"), (Ids{"Inquiry~a1", "Inquiry~b2", "Inquiry~c3"})) << "cases under way are not asked again";

    answer("live", "Inquiry~b2");
    EXPECT_EQ(active(), (Ids{"Inquiry~b2"}));
    EXPECT_EQ(heard(), 1);
    answerTogether({"Inquiry~a1", "Inquiry~c3"});
    EXPECT_EQ(active(), (Ids{"Inquiry~a1", "Inquiry~b2", "Inquiry~c3"}));
    EXPECT_EQ(heard(), 1) << "announcements waiting together reach observers as one";
    run([&] {
        EXPECT_TRUE(projection->activeModelsInCreation().empty());
        EXPECT_TRUE(projection->has(InquiryIdentity("Inquiry~a1")));
        EXPECT_EQ(projection->numOfActiveInquiryModels(), 3u);
    });

    // A change a model announces reaches the projection's observers.
    run([&] { projection->inquiryModelByIdentity(InquiryIdentity("Inquiry~a1"))->notifyChange(); });
    EXPECT_EQ(heard(), 1);

    run([&] {
        list->eraseFromList(InquiryIdentity("Inquiry~a1"));
        list->eraseFromList(InquiryIdentity("Inquiry~c3"));
        list->eraseKey("Inquiry~again");
    });
    EXPECT_EQ(active(), (Ids{"Inquiry~b2"}));
    EXPECT_EQ(heard(), 1) << "cases without an archived model leave at once, with one emission for all";
    EXPECT_TRUE(pending("live").empty());
}

TEST_F(CaseListReadModel, ModelsFollowEachRewrittenKeyAndChangesTooManyToRemember)
{
    listCase("Inquiry~a1");
    run([&] { list->setPersistantKey("Inquiry~again", "Inquiry~a1"); });
    start();
    answer("live", "Inquiry~a1");

    unlistCase("Inquiry~a1");
    settle();
    EXPECT_EQ(active(), (Ids{"Inquiry~a1"})) << "still named under its second key";
    run([&] { list->setPersistantKey("Inquiry~again", "Inquiry~b2"); });
    settle();
    EXPECT_EQ(active(), Ids{}) << "its last key names another case now";
    EXPECT_EQ(pending("live"), (Ids{"Inquiry~b2"}));
    answer("live", "Inquiry~b2");

    // More changes within one turn than the list remembers: it is read whole.
    Ids many;
    run([&] {
        for (int n = 10; n < 60; ++n) {
            many.push_back("Inquiry~c" + std::to_string(n));
            list->setPersistantKey(InquiriesImpl::keyOf(Identity(many.back())), many.back());
        }
        list->eraseKey("Inquiry~again");
    });
    settle();
    EXPECT_EQ(pending("live"), many);
    EXPECT_EQ(active(), Ids{});
}

TEST_F(CaseListReadModel, FailedCreationsAreAskedAgainUnlessTheCaseIsGoneAndLateAnswersAreSortedOut)
{
    listCase("Inquiry~gone");
    listCase("Inquiry~slow");
    start();
    fail("live", "Inquiry~gone", hx::hx_DoesNotExists);
    fail("live", "Inquiry~slow", hx::sl_TimeOut);
    EXPECT_EQ(heard(), 0) << "a failure announces nothing";
    run([&] {
        EXPECT_EQ(list->inquiryTreatments(), (std::deque<Identity>{Identity("Inquiry~slow")}))
            << "a case that is no longer on the server leaves the list";
        EXPECT_TRUE(projection->activeModelsInCreation().empty());
    });
    EXPECT_EQ(pending("live"), Ids{}) << "the list's own change asks nothing again: the failed case stays listed";

    listCase("Inquiry~new");
    settle();
    EXPECT_EQ(pending("live"), (Ids{"Inquiry~new", "Inquiry~slow"})) << "any change asks again for the failed one";

    // A case that leaves the list while its model is under way keeps its mark: the model is
    // stored when it arrives, and goes at the next synchronisation.
    unlistCase("Inquiry~new");
    answer("live", "Inquiry~new");
    EXPECT_EQ(active(), (Ids{"Inquiry~new"}));
    answer("live", "Inquiry~slow");
    EXPECT_EQ(active(), (Ids{"Inquiry~new", "Inquiry~slow"}));
    listCase("Inquiry~next");
    settle();
    EXPECT_EQ(active(), (Ids{"Inquiry~slow"}));

    // An answer whose mark a removal cleared meanwhile is dropped and not followed.
    run([&] {
        projection->addInquiryModel(InquiryIdentity("Inquiry~slow"));
        projection->removeInquiryModel(InquiryIdentity("Inquiry~slow"));
    });
    heard();
    const auto late = answer("live", "Inquiry~slow");
    EXPECT_EQ(active(), Ids{});
    EXPECT_EQ(heard(), 0);
    run([&] { late->notifyChange(); });
    EXPECT_EQ(heard(), 0) << "a dropped model is not relayed";
}

// A company's list may stay as it is for hours while the supporter works: a case whose model
// the store was slow to send must not wait for the list's next change.
class CaseListModelRetry : public CaseListReadModel, public ::testing::WithParamInterface<std::pair<hx::ErrorID, bool>> {
protected:
    // Lets the pause pass; the identities asked for within half a second after, as the retry
    // starts on the timer's own thread.
    Ids pendingAfterPause(int pauseMs)
    {
        hx::time::test_clock::advance(uint64_t(pauseMs) * 1000);
        Ids asked;
        for (int turn = 0; turn < 50 && asked.empty(); ++turn) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            settle();
            asked = pending("live");
        }
        return asked;
    }
};

TEST_P(CaseListModelRetry, AModelTheStoreMayStillSendIsAskedForAgainAfterAPause)
{
    const auto [error, askedAgain] = GetParam();
    listCase("Inquiry~slow");
    start();
    fail("live", "Inquiry~slow", error);
    EXPECT_EQ(pending("live"), Ids{}) << "not at once";
    EXPECT_EQ(pendingAfterPause(hx::time::RetryBackOff::cFirstPauseMs),
              askedAgain ? Ids{"Inquiry~slow"} : Ids{});
    if (!askedAgain)
        return;
    fail("live", "Inquiry~slow", error);
    EXPECT_EQ(pendingAfterPause(hx::time::RetryBackOff::cFirstPauseMs), Ids{}) << "the pause doubles";
    EXPECT_EQ(pendingAfterPause(hx::time::RetryBackOff::cFirstPauseMs), Ids{"Inquiry~slow"});
    answer("live", "Inquiry~slow");
    EXPECT_EQ(active(), Ids{"Inquiry~slow"});
    EXPECT_EQ(heard(), 1);

    // A model that came starts the pause anew, though no record changed since.
    listCase("Inquiry~next");
    listCase("Inquiry~other");
    settle();
    fail("live", "Inquiry~next", error);
    fail("live", "Inquiry~other", error);
    EXPECT_EQ(pendingAfterPause(hx::time::RetryBackOff::cFirstPauseMs), (Ids{"Inquiry~next", "Inquiry~other"}));
    answer("live", "Inquiry~next");
    fail("live", "Inquiry~other", error);
    EXPECT_EQ(pendingAfterPause(hx::time::RetryBackOff::cFirstPauseMs), Ids{"Inquiry~other"})
        << "after the first pause again";
}

INSTANTIATE_TEST_SUITE_P(StoreAnswers, CaseListModelRetry,
                         ::testing::Values(std::make_pair(hx::sl_TimeOut, true),
                                           std::make_pair(hx::sl_DataContentError, true),
                                           std::make_pair(hx::sl_NotConnectedToServer, false)));

// A change of the list asks for the missing model itself, and the pause starts anew.
TEST_F(CaseListModelRetry, AChangeOfTheListAsksAtOnceAndStartsThePauseAnew)
{
    listCase("Inquiry~a1");
    listCase("Inquiry~b2");
    start();
    answer("live", "Inquiry~b2");
    fail("live", "Inquiry~a1", hx::sl_TimeOut);
    EXPECT_EQ(pendingAfterPause(hx::time::RetryBackOff::cFirstPauseMs), Ids{"Inquiry~a1"});
    fail("live", "Inquiry~a1", hx::sl_TimeOut);
    unlistCase("Inquiry~b2");
    settle();
    EXPECT_EQ(pending("live"), Ids{"Inquiry~a1"}) << "asked by the change";
    fail("live", "Inquiry~a1", hx::sl_TimeOut);
    EXPECT_EQ(pendingAfterPause(hx::time::RetryBackOff::cFirstPauseMs), Ids{"Inquiry~a1"})
        << "after the first pause again";
    answer("live", "Inquiry~a1");
    EXPECT_EQ(active(), Ids{"Inquiry~a1"});
}

TEST_F(CaseListReadModel, ArchivedCasesGetModelsThatGoAtOnceWhenTheCaseIsListedAgain)
{
    archiveCase("Inquiry~a1");
    archiveCase("Inquiry~b2");
    start();
    EXPECT_EQ(pending("archived"), (Ids{"Inquiry~a1", "Inquiry~b2"}));
    answer("archived", "Inquiry~a1");
    answer("archived", "Inquiry~b2");
    EXPECT_EQ(archived(), (Ids{"Inquiry~a1", "Inquiry~b2"}));
    heard();

    listCase("Inquiry~a1");
    settle();
    EXPECT_EQ(archived(), (Ids{"Inquiry~b2"})) << "dropped before its live model arrives";
    EXPECT_EQ(heard(), 0) << "without announcement";
    answer("live", "Inquiry~a1");
    EXPECT_EQ(active(), (Ids{"Inquiry~a1"}));
    EXPECT_EQ(heard(), 1);
    run([&] {
        EXPECT_EQ(projection->getAllInquiryIdentities(),
                  (InquiriesRdModelProjection::Identities{Identity("Inquiry~a1"), Identity("Inquiry~b2")}))
            << "a case listed and archived is named once";
    });

    run([&] { archive->removeInquiry(InquiryIdentity("Inquiry~b2")); });
    settle();
    EXPECT_EQ(archived(), Ids{});
    EXPECT_EQ(heard(), 1);
}

TEST_F(CaseListReadModel, ACaseThatLeavesTheListWhileArchivedGetsItsEntryAgainUntilItCanBeMade)
{
    listCase("Inquiry~a1");
    start();
    SmartPtr<test_support::InquiryDouble> inquiry;
    run([&] {
        inquiry = new test_support::InquiryDouble;
        inquiry->bind(services, objects, "Inquiry~a1");
    });
    answer("live", "Inquiry~a1", [&](InquiryRdModelProjectionDouble& model) { model.mInquiry = inquiry; });
    // A supporter archives the case while it is still listed.
    archiveCase("Inquiry~a1");
    settle();
    answer("archived", "Inquiry~a1");
    EXPECT_EQ(active(), (Ids{"Inquiry~a1"}));
    EXPECT_EQ(archived(), (Ids{"Inquiry~a1"}));
    heard();

    unlistCase("Inquiry~a1");
    settle();
    EXPECT_EQ(active(), Ids{}) << "the live model goes at once";
    EXPECT_EQ(heard(), 0) << "observers hear of it with the renewed archived model";
    EXPECT_EQ(pending("case"), (Ids{"Inquiry~a1"})) << "the entry is made from the live case's model";

    fail("case", "Inquiry~a1", hx::sl_TimeOut);
    EXPECT_EQ(heard(), 1) << "a failed entry is announced";
    EXPECT_EQ(pending("case"), Ids{});
    listCase("Inquiry~other");
    settle();
    EXPECT_EQ(pending("case"), (Ids{"Inquiry~a1"})) << "and asked for again at the next synchronisation";

    answer("case", "Inquiry~a1");
    EXPECT_EQ(pending("archived"), (Ids{"Inquiry~a1"}));
    heard();
    answer("archived", "Inquiry~a1");
    EXPECT_EQ(archived(), (Ids{"Inquiry~a1"}));
    EXPECT_EQ(heard(), 1);
    run([&] { inquiry.reset(); });
}

// Another client stored a listed case's entry under another case's key of the archive.
TEST_F(CaseListReadModel, AnArchiveEntryForAnotherCaseThanItsKeyGetsNoModelAndDisturbsNoOther)
{
    listCase("Inquiry~a1");
    run([&] {
        SmartPtr<InquiriesArchive> scratch(new InquiriesArchive);
        scratch->syncInquiry(test_support::archivedCase("Inquiry~a1", "Printer"));
        ServerDO::Values misfiled;
        for (const auto& [key, value] : scratch->values())
            misfiled[std::string(key).replace(key.rfind("a1"), 2, "x9")] = value;
        archive->combine(misfiled, "1.0");
        ASSERT_EQ(archive->inquiryIdentities(), std::deque<Identity>{Identity("Inquiry~x9")});
    });
    start();
    EXPECT_EQ(pending("archived"), Ids{});
    answer("live", "Inquiry~a1");

    listCase("Inquiry~b2");
    settle();
    EXPECT_EQ(pending("live"), (Ids{"Inquiry~b2"})) << "the listed case's model is not asked for again";
    EXPECT_EQ(pending("archived"), Ids{});
    EXPECT_EQ(active(), (Ids{"Inquiry~a1"}));
    EXPECT_EQ(archived(), Ids{});
}

TEST_F(CaseListReadModel, AllIdentitiesMergeListAndArchiveInOrderEachOnce)
{
    struct Case {
        std::string name;
        Ids listed;
        Ids archivedCases;
        Ids all;
    };
    for (const Case& c : {Case{"nothing", {}, {}, {}},
                          Case{"interleaved", {"Inquiry~a", "Inquiry~c"}, {"Inquiry~b", "Inquiry~d"},
                               {"Inquiry~a", "Inquiry~b", "Inquiry~c", "Inquiry~d"}},
                          Case{"in both", {"Inquiry~a", "Inquiry~b"}, {"Inquiry~b"}, {"Inquiry~a", "Inquiry~b"}},
                          Case{"a prefix first", {"Inquiry~ab"}, {"Inquiry~a"}, {"Inquiry~a", "Inquiry~ab"}}}) {
        SCOPED_TRACE(c.name);
        run([&] {
            list = new InquiriesImpl;
            archive = new InquiriesArchive;
        });
        for (const std::string& identity : c.listed)
            listCase(identity);
        for (const std::string& identity : c.archivedCases)
            archiveCase(identity);
        start();
        Ids all;
        run([&] {
            for (const Identity& identity : projection->getAllInquiryIdentities())
                all.push_back(identity);
            projection->onShutdownBegin();
        });
        EXPECT_EQ(all, c.all);
    }

    // A damaged list names a case under another case's key: the answer stays ordered and unique.
    run([&] {
        list->setPersistantKey("Inquiry~0", "Inquiry~z");
        list->setPersistantKey("Inquiry~zz", "Inquiry~z");
        Ids all;
        for (const Identity& identity : projection->getAllInquiryIdentities())
            all.push_back(identity);
        EXPECT_EQ(all, (Ids{"Inquiry~a", "Inquiry~ab", "Inquiry~z"}));
    });
}

TEST_F(CaseListReadModel, ALiveModelIsHandedOutLaterAndAnyOtherCaseIsRestoredFirst)
{
    listCase("Inquiry~live");
    start();
    const auto model = answer("live", "Inquiry~live");
    struct Outcome {
        SmartPtr<InquiryRdModelProjection> model;
        hx::ErrorID error = hx::melko_Success;
        int answers = 0;
    };
    const auto ask = [&](const std::string& identity, Outcome& outcome) {
        run([&] {
            projection->findOrCreateActiveInquiry(
                InquiryIdentity(identity),
                [&outcome](const SmartPtr<InquiryRdModelProjection>& found) {
                    outcome.model = found;
                    ++outcome.answers;
                },
                [&outcome](hx::ErrorID error) {
                    outcome.error = error;
                    ++outcome.answers;
                });
            EXPECT_EQ(outcome.answers, 0) << "never inside the call";
        });
        settle();
    };

    Outcome held;
    ask("Inquiry~live", held);
    EXPECT_EQ(held.answers, 1);
    EXPECT_EQ(held.model.get(), model.get());

    Outcome unserved;
    ask("Inquiry~old", unserved);
    EXPECT_EQ(unserved.answers, 1);
    EXPECT_EQ(unserved.error, hx::melko_NotImplemented) << "no restoring service in this program";

    run([&] { objects->localRepository().creator().registerType<DearchiverDouble>(); });
    Outcome restored, refused;
    ask("Inquiry~old", restored);
    ask("Inquiry~older", refused);
    SmartPtr<test_support::InquiryDouble> inquiry;
    run([&] {
        ASSERT_EQ(DearchiverDouble::made().size(), 2u);
        const DearchiverDouble& first = *DearchiverDouble::made()[0];
        EXPECT_EQ(first.getIdentity(), "Dearchiver~for~Inquiry~old");
        EXPECT_EQ(first.started, "Inquiry~old");
        EXPECT_EQ(first.inquiries.get(), list.get());
        EXPECT_EQ(first.archive.get(), archive.get());
        inquiry = new test_support::InquiryDouble;
        inquiry->bind(services, objects, "Inquiry~old");
        first.restored(SmartPtr<DomainObject>(inquiry.get()));
        DearchiverDouble::made()[1]->failure(hx::hx_DoesNotExists);
    });
    settle();
    EXPECT_EQ(refused.answers, 1);
    EXPECT_EQ(refused.error, hx::hx_DoesNotExists) << "a failed restoring reaches its caller";
    EXPECT_EQ(restored.answers, 0) << "the restored case's model is still being made";
    const auto made = answer("case", "Inquiry~old");
    EXPECT_EQ(restored.answers, 1);
    EXPECT_EQ(restored.model.get(), made.get());
    EXPECT_EQ(active(), (Ids{"Inquiry~live"})) << "the handed-out model is not the projection's own";
    run([&] { inquiry.reset(); });
}

TEST_F(CaseListReadModel, AfterShutdownNothingReachesTheMapsOrTheObservers)
{
    listCase("Inquiry~a1");
    start();
    run([&] { projection->onShutdownBegin(); });
    listCase("Inquiry~b2");
    settle();
    EXPECT_EQ(pending("live"), (Ids{"Inquiry~a1"}));
    answer("live", "Inquiry~a1");
    EXPECT_EQ(active(), Ids{});
    run([&] { EXPECT_EQ(projection->activeModelsInCreation().size(), 1u) << "the maps keep what they hold"; });
    EXPECT_EQ(heard(), 0);
}

// Supporters S and T; five cases: a1 reserved for S, assigned to T, in session 1 with S
// taking part; a2 assigned to S in session 2; a3 live and archived, reserved for nobody; a4
// archived only, reserved for S; a5 not valid, reserved for S, also naming session 2.
class CaseListQueries : public CaseListReadModel {
protected:
    void SetUp() override
    {
        run([&] {
            s = objects->createDistributed<Supporter>();
            t = objects->createDistributed<Supporter>();
            sessions = {new SessionDouble, new SessionDouble};
            sessions[0]->participants.insert(s.get());
        });
        for (const char* identity : {"Inquiry~a1", "Inquiry~a2", "Inquiry~a3", "Inquiry~a5"})
            listCase(identity);
        for (const char* identity : {"Inquiry~a3", "Inquiry~a4"})
            archiveCase(identity);
        start();
        answer("live", "Inquiry~a1", [&](InquiryRdModelProjectionDouble& m) {
            m.answers.reservedSupporter = true;
            m.mAssignedSupporter = t;
            m.mAssignedSession = sessions[0];
            m.answers.assignedSessionIdentity = "H/Session~1";
        });
        answer("live", "Inquiry~a2", [&](InquiryRdModelProjectionDouble& m) {
            m.mAssignedSupporter = s;
            m.mAssignedSession = sessions[1];
            m.answers.assignedSessionIdentity = "H/Session~2";
        });
        answer("live", "Inquiry~a3");
        answer("live", "Inquiry~a5", [&](InquiryRdModelProjectionDouble& m) {
            m.answers.valid = false;
            m.answers.reservedSupporter = true;
            m.mAssignedSupporter = s;
            m.mAssignedSession = sessions[1];
            m.answers.assignedSessionIdentity = "H/Session~2";
        });
        // a3's archived model is asked for in the same synchronisation as its live one.
        answer("archived", "Inquiry~a3");
        answer("archived", "Inquiry~a4", [](InquiryRdModelProjectionDouble& m) { m.answers.reservedSupporter = true; });
    }
    void TearDown() override
    {
        run([&] {
            s.reset();
            t.reset();
            sessions.clear();
        });
    }
    static Ids keys(const InquiriesRdModelProjection::Models& models)
    {
        Ids identities;
        for (const auto& entry : models)
            identities.push_back(entry.first);
        return identities;
    }

    SmartPtr<Supporter> s, t;
    std::vector<SmartPtr<SessionDouble>> sessions;
};

TEST_F(CaseListQueries, SelectBySupporterSessionAndParticipationOverBothModelSetsOnce)
{
    run([&] {
        const InquiriesRdModelProjection& p = *projection;
        ASSERT_EQ(keys(p.archivedModels()), (Ids{"Inquiry~a3", "Inquiry~a4"}));
        const auto all = p.inquiryModels();
        EXPECT_EQ(keys(all), (Ids{"Inquiry~a1", "Inquiry~a2", "Inquiry~a3", "Inquiry~a4", "Inquiry~a5"}));
        EXPECT_EQ(all.at(InquiryIdentity("Inquiry~a3")).get(), p.activeModels().at(InquiryIdentity("Inquiry~a3")).get())
            << "a case with both models is seen through its live one";
        EXPECT_EQ(p.numOfInquiriesWithSession(), 2u);

        using Sessions = std::vector<std::string>;
        EXPECT_EQ(p.sessionIdentitiesOwnedBySupporter(s), Sessions{"H/Session~1"}) << "by reservation";
        EXPECT_EQ(p.numOfSessionsBySupporter(s), 1u);
        EXPECT_EQ(p.sessionIdentitiesOwnedBySupporterInstance(s), Sessions{"H/Session~2"}) << "by assignment";
        EXPECT_EQ(p.sessionIdentitiesOwnedBySupporterInstance(t), Sessions{"H/Session~1"});
        EXPECT_EQ(p.sessionIdentitiesParticipatedBySupporter(s), Sessions{"H/Session~1"})
            << "leaves out the case assigned to the supporter";
        EXPECT_EQ(keys(p.inquiryModelsWithSessionParticipatedBySupporter(s)), Ids{"Inquiry~a2"})
            << "includes it, and asks the case, not the session, about anybody else";
        EXPECT_EQ(keys(p.inquiryModelsFromOfThisSupporter(s)), (Ids{"Inquiry~a1", "Inquiry~a4"}));
        EXPECT_EQ(keys(p.inquiryModelsExceptOfThisSupporter(s)), (Ids{"Inquiry~a1", "Inquiry~a3", "Inquiry~a4"}));
    });
}

TEST_F(CaseListQueries, LookupsPreferLiveModelsAndFindASessionByItsSmallestCase)
{
    run([&] {
        const InquiriesRdModelProjection& p = *projection;
        EXPECT_FALSE(p.has(InquiryIdentity("Inquiry~a4")));
        EXPECT_EQ(p.inquiryModelByIdentity(InquiryIdentity("Inquiry~a4")).get(),
                  p.archivedModels().at(InquiryIdentity("Inquiry~a4")).get());
        EXPECT_EQ(p.inquiryModelByIdentity(InquiryIdentity("Inquiry~a3")).get(),
                  p.activeModels().at(InquiryIdentity("Inquiry~a3")).get());
        EXPECT_FALSE(p.inquiryModelByIdentity(InquiryIdentity("Inquiry~none")));
        EXPECT_EQ(p.inquiryModelBySessionIdentity(SessionIdentity("H/Session~2"))->identity(), "Inquiry~a2");
        EXPECT_FALSE(p.inquiryModelBySessionIdentity(SessionIdentity("H/Session~9")));
        EXPECT_EQ(p.numOfActiveInquiryModels(), 4u);
    });
    listCase("Inquiry~b1");
    settle();
    run([&] { EXPECT_FALSE(projection->has(InquiryIdentity("Inquiry~b1"))) << "a model under way does not count"; });
}

TEST_F(CaseListQueries, ClosingASupportersSessionsEndsEachOfHisCasesAndAnswersOnceAllHave)
{
    struct Outcome {
        int successes = 0;
        std::vector<hx::ErrorID> failures;
    };
    const auto closeAll = [&](const SmartPtr<Supporter>& supporter, Outcome& outcome) {
        run([&] {
            projection->closeAllSessionsOfSupporter(
                supporter, [&outcome] { ++outcome.successes; },
                [&outcome](hx::ErrorID error) { outcome.failures.push_back(error); });
            EXPECT_EQ(outcome.successes + outcome.failures.size(), 0u) << "never inside the call";
        });
        settle();
    };

    Outcome nothing;
    SmartPtr<Supporter> nobody;
    run([&] { nobody = objects->createDistributed<Supporter>(); });
    closeAll(nobody, nothing);
    EXPECT_EQ(nothing.successes, 1) << "a supporter without sessions";
    EXPECT_TRUE(nothing.failures.empty());
    run([&] { nobody.reset(); });

    // S's one case: its record names no session any more, which ends it at once.
    SmartPtr<test_support::InquiryDouble> inquiry;
    run([&] {
        inquiry = new test_support::InquiryDouble;
        inquiry->set(ClientCreatedSupportCase);
        dynamic_cast<InquiryRdModelProjectionDouble&>(*projection->activeModels().at(InquiryIdentity("Inquiry~a2")))
            .mInquiry = inquiry;
    });
    Outcome mine;
    closeAll(s, mine);
    EXPECT_EQ(mine.successes, 1);
    EXPECT_EQ(sessions[1]->ignored, 1) << "the session stops waiting for comments";
    EXPECT_EQ(sessions[0]->ignored, 0) << "a session S only takes part in stays";

    // A case noting a session it cannot reach fails, after every case has answered.
    run([&] { inquiry->setExpiringKey("AssignedRemoteAccess", "H/Session~2"); });
    Outcome failed;
    closeAll(s, failed);
    EXPECT_EQ(failed.successes, 0);
    EXPECT_EQ(failed.failures, std::vector<hx::ErrorID>{hx::sl_ObjectIsFinishing});
    run([&] { inquiry.reset(); });
}

// Any program of the company can write a case record, so T's case a0 may name S's session 2;
// and S's case a6 has just left the list, its model still held until the next synchronisation.
// Closing S's sessions ends a2 alone, through a2 itself.
TEST_F(CaseListQueries, ClosingASupportersSessionsReachesOnlyHisOwnListedCases)
{
    std::vector<SmartPtr<test_support::InquiryDouble>> cases;
    run([&] {
        sessions.push_back(new SessionDouble);
        sessions.push_back(new SessionDouble);
        for (int i = 0; i < 3; ++i) {
            cases.push_back(new test_support::InquiryDouble);
            cases.back()->set(ClientCreatedSupportCase);
        }
        dynamic_cast<InquiryRdModelProjectionDouble&>(*projection->activeModels().at(InquiryIdentity("Inquiry~a2")))
            .mInquiry = cases[0];
    });
    listCase("Inquiry~a0");
    listCase("Inquiry~a6");
    settle();
    answer("live", "Inquiry~a0", [&](InquiryRdModelProjectionDouble& m) {
        m.mInquiry = cases[1];
        m.mAssignedSupporter = t;
        m.mAssignedSession = sessions[2];
        m.answers.assignedSessionIdentity = "H/Session~2";
    });
    answer("live", "Inquiry~a6", [&](InquiryRdModelProjectionDouble& m) {
        m.mInquiry = cases[2];
        m.mAssignedSupporter = s;
        m.mAssignedSession = sessions[3];
        m.answers.assignedSessionIdentity = "H/Session~6";
    });
    int successes = 0;
    run([&] {
        list->eraseFromList(InquiryIdentity("Inquiry~a6"));
        ASSERT_EQ(projection->activeModels().count(InquiryIdentity("Inquiry~a6")), 1u);
        projection->closeAllSessionsOfSupporter(s, [&successes] { ++successes; },
                                                [](hx::ErrorID error) { ADD_FAILURE() << error; });
    });
    settle();
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(sessions[1]->ignored, 1) << "S's case a2";
    EXPECT_EQ(sessions[2]->ignored, 0) << "T's case a0, which names the same session";
    EXPECT_EQ(sessions[3]->ignored, 0) << "a6, no longer listed";
    run([&] { cases.clear(); });
}

} // namespace
