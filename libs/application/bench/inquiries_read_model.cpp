// The read model of a company's support cases with 1,000 listed and 1,000 archived cases:
// one change of the list that adds one case, from the list's change to the new model stored
// (the synchronisation, the request and the answer), beside the work it cannot avoid, one map
// insert plus one read-model creation through the repository, in the same run; the goal is at
// most twice that. And getAllInquiryIdentities over the 2,000 cases beside building their
// identity set once. Each benchmark times both in every iteration and reports the comparison's
// time per iteration and the ratio of the two ("ratio"). The read models come from a factory
// double that answers on the next turn, so the figures hold the projection's own work;
// everything runs on one call-queue thread, whose queue each step drains.
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "service/private/InquiryRdModelProjectionFactory.h"
#include "support/ArchivedCases.h"
#include "support/DistributedFixture.h"
#include "support/InquiryRdModelProjectionDouble.h"
#include "threading/Threads.h"

#include <benchmark/benchmark.h>

#include <chrono>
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

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reports the measured step per iteration, the comparison beside it, and how many times the
// comparison the step takes, over all iterations.
void report(benchmark::State& state, double measured, double comparison)
{
    state.counters["comparison_us"] = benchmark::Counter(comparison * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = comparison > 0 ? measured / comparison : 0;
}

// Each iteration: the list gains one case and the projection synchronises until the new model
// is stored (the iteration's time); then, untimed, the case leaves again; then the comparison,
// one read model made through the repository and put into a map of 1,000 models.
void BM_ListChangeAddsOneCase(benchmark::State& state)
{
    CompanyCases cases;
    cases.run([&] {
        const std::string added = caseIdentity("n", 0);
        const std::string key = InquiriesImpl::keyOf(Identity(added));
        InquiriesRdModelProjection::Models models = cases.projection->activeModels();
        const InquiryIdentity addedIdentity(added);
        double measured = 0, comparison = 0;
        for (auto _ : state) {
            Clock::time_point start = Clock::now();
            cases.list->setPersistantKey(key, added);
            drain();
            const double change = secondsSince(start);
            if (cases.projection->numOfActiveInquiryModels() != 1001)
                state.SkipWithError("the added case got no model");
            cases.list->eraseKey(key);
            drain();

            start = Clock::now();
            cases.objects->createInquiryRdModelProjection(
                addedIdentity,
                [&models, &addedIdentity](const SmartPtr<DomainObject>& model) {
                    models.emplace(addedIdentity, SmartPtr<InquiryRdModelProjection>(
                                                      dynamic_cast<InquiryRdModelProjection*>(model.get())));
                },
                {});
            drain();
            comparison += secondsSince(start);
            models.erase(addedIdentity);

            measured += change;
            state.SetIterationTime(change);
        }
        report(state, measured, comparison);
    });
}
BENCHMARK(BM_ListChangeAddsOneCase)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Each iteration: getAllInquiryIdentities over the 2,000 cases (the iteration's time), then the
// comparison, the same identities read from both records into one ordered set.
void BM_AllIdentitiesOf2000Cases(benchmark::State& state)
{
    CompanyCases cases;
    cases.run([&] {
        double measured = 0, comparison = 0;
        for (auto _ : state) {
            Clock::time_point start = Clock::now();
            benchmark::DoNotOptimize(cases.projection->getAllInquiryIdentities());
            const double merged = secondsSince(start);

            start = Clock::now();
            std::set<Identity> all;
            for (const Identity& identity : cases.list->inquiryTreatments())
                all.insert(identity);
            for (const Identity& identity : cases.archive->inquiryIdentities())
                all.insert(identity);
            benchmark::DoNotOptimize(all);
            comparison += secondsSince(start);

            measured += merged;
            state.SetIterationTime(merged);
        }
        report(state, measured, comparison);
    });
}
BENCHMARK(BM_AllIdentitiesOf2000Cases)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
