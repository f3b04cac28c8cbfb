// The read model of a company's support cases with 1,000 listed and 1,000 archived cases:
// one change of the list that adds one case, from the list's change to the new model stored
// (the synchronisation, the request and the answer), beside the work it cannot avoid, one map
// insert plus one read-model creation through the repository, in the same run; the goal is at
// most twice that. And getAllInquiryIdentities over the 2,000 cases beside building their
// identity set once. The read models come from a factory double that answers on the next
// turn, so the figures hold the projection's own work; everything runs on one call-queue
// thread, whose queue each step drains.
#include "domainmodel/InquiriesArchive.h"
#include "domainmodel/InquiriesImpl.h"
#include "domainmodel/InquiriesRdModelProjection.h"
#include "domainmodel/InquiryArchived.h"
#include "service/private/InquiryRdModelProjectionFactory.h"
#include "support/ArchivedCases.h"
#include "support/DistributedFixture.h"
#include "support/InquiryRdModelProjectionDouble.h"
#include "threading/Threads.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace {

using namespace application::dm;
using Factory = application::service::InquiryRdModelProjectionFactory;

// Answers every request with a new model of the identity, on the next turn.
class AnsweringFactory : public Factory {
public:
    void create(const InquiryIdentity& identity, const Found& success, const Failure&) override
    {
        answer(identity, success);
    }
    void create(const SmartPtr<Inquiry>&, const Found&, const Failure& failure) override
    {
        failure(hx::melko_NotImplemented);
    }
    void create(const SmartPtr<InquiryArchived>& archived, const Found& success, const Failure&) override
    {
        answer(archived->inquiryIdentity(), success);
    }

private:
    static void answer(const std::string& identity, const Found& success)
    {
        SmartPtr<test_support::InquiryRdModelProjectionDouble> model(new test_support::InquiryRdModelProjectionDouble);
        model->answers.identity = identity;
        hx::threading::post2current(
            hx::delegate::makeFunctorBox([success, model] { success(SmartPtr<DomainObject>(model.get())); }));
    }
};

// A case identity of the usual length: type word, "~" and 36 characters.
std::string caseIdentity(const char* kind, int number)
{
    char text[64];
    std::snprintf(text, sizeof text, "Inquiry~%s%08d-0000-4000-8000-000000000000", kind, number);
    return text;
}

void drain()
{
    hx::threading::ThreadObj& self = *hx::threading::ThreadObj::currentThreadObj();
    while (!self.hasEmptyQueue())
        self.WaitEx(0);
}

// A repository on a worker with the projection over 1,000 listed and 1,000 archived cases,
// every model in place.
class CompanyCases : public test_support::DistributedFixture {
public:
    CompanyCases()
    {
        run([this] {
            objects->localRepository().creator().registerType<AnsweringFactory>();
            objects->localRepository().creator().registerType<InquiriesRdModelProjection>();
            list = new InquiriesImpl;
            archive = new InquiriesArchive;
            for (int n = 0; n < 1000; ++n) {
                const std::string live = caseIdentity("l", n);
                list->setPersistantKey(InquiriesImpl::keyOf(Identity(live)), live);
                archive->syncInquiry(test_support::archivedCase(caseIdentity("a", n), "Printer"));
            }
            projection = objects->createInquiriesRdModelProjection(list, archive);
            drain();
        });
    }
    ~CompanyCases()
    {
        run([this] {
            projection->onShutdownBegin();
            projection.reset();
            list.reset();
            archive.reset();
        });
    }

    SmartPtr<InquiriesImpl> list;
    SmartPtr<InquiriesArchive> archive;
    SmartPtr<InquiriesRdModelProjection> projection;
};

void BM_ListChangeAddsOneCase(benchmark::State& state)
{
    CompanyCases cases;
    cases.run([&] {
        const std::string added = caseIdentity("n", 0);
        const std::string key = InquiriesImpl::keyOf(Identity(added));
        for (auto _ : state) {
            cases.list->setPersistantKey(key, added);
            drain();
            state.PauseTiming();
            if (cases.projection->numOfActiveInquiryModels() != 1001)
                state.SkipWithError("the added case got no model");
            cases.list->eraseKey(key);
            drain();
            state.ResumeTiming();
        }
    });
}
BENCHMARK(BM_ListChangeAddsOneCase)->UseRealTime()->Unit(benchmark::kMicrosecond);

// What one added case cannot do without: its model made through the repository and put into
// a map of 1,000 models.
void BM_MapInsertAndModelCreation(benchmark::State& state)
{
    CompanyCases cases;
    cases.run([&] {
        InquiriesRdModelProjection::Models models = cases.projection->activeModels();
        const InquiryIdentity added(caseIdentity("n", 0));
        for (auto _ : state) {
            cases.objects->createInquiryRdModelProjection(
                added,
                [&models, &added](const SmartPtr<DomainObject>& model) {
                    models.emplace(added, SmartPtr<InquiryRdModelProjection>(
                                              dynamic_cast<InquiryRdModelProjection*>(model.get())));
                },
                {});
            drain();
            state.PauseTiming();
            models.erase(added);
            state.ResumeTiming();
        }
    });
}
BENCHMARK(BM_MapInsertAndModelCreation)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_AllIdentitiesOf2000Cases(benchmark::State& state)
{
    CompanyCases cases;
    cases.run([&] {
        for (auto _ : state)
            benchmark::DoNotOptimize(cases.projection->getAllInquiryIdentities());
    });
}
BENCHMARK(BM_AllIdentitiesOf2000Cases)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same identities, read from both records into one ordered set.
void BM_IdentitySetOf2000CasesOnce(benchmark::State& state)
{
    CompanyCases cases;
    cases.run([&] {
        for (auto _ : state) {
            std::set<Identity> all;
            for (const Identity& identity : cases.list->inquiryTreatments())
                all.insert(identity);
            for (const Identity& identity : cases.archive->inquiryIdentities())
                all.insert(identity);
            benchmark::DoNotOptimize(all);
        }
    });
}
BENCHMARK(BM_IdentitySetOf2000CasesOnce)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
